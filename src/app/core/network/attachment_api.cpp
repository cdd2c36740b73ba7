/*
 * Wraps the attachment and picture endpoints: each request method builds a JSON payload or raw
 * body where one is needed, awaits the ApiClient and parses what it needs from the reply. An
 * upload starts with mint, which yields an attachment id and upload addresses; remintParts asks
 * for addresses of chosen parts, commit sends the collected part tags, and abandon gives the id
 * up. Downloads go through the grant calls, which trade storage keys for addresses. Picture calls
 * share one path table for reading and for icons, and fetchPicture treats two non-success statuses
 * as results.
 */
#include "core/network/attachment_api.h"

#include "core/network/resource_support.h"

namespace ravok::network {

using namespace json;

MintedBlob MintedBlob::fromJson(const QJsonObject& o) {
  MintedBlob b;
  b.storageKey = text(o, QStringLiteral("storage_key"));
  b.uploadUrl = optText(o, QStringLiteral("upload_url"));
  b.uploadId = optText(o, QStringLiteral("upload_id"));
  // A reply without a part size leaves 0 here, so check it before dividing a file by it.
  b.partSize = optNumber(o, QStringLiteral("part_size"), 0);
  for (const QJsonObject& p : objects(o, QStringLiteral("parts"))) {
    b.parts.append(MintedPart{number(p, QStringLiteral("part_number")), text(p, QStringLiteral("url"))});
  }
  return b;
}

MintedAttachment MintedAttachment::fromJson(const QJsonObject& o) {
  MintedAttachment a;
  a.attachmentId = text(o, QStringLiteral("attachment_id"));
  a.expiresAt = isoOptional(o, QStringLiteral("expires_at"));
  a.original = MintedBlob::fromJson(object(o.value(QStringLiteral("original")), "\"original\""));
  const QJsonValue thumb = o.value(QStringLiteral("thumbnail"));
  // A missing field and an explicit null both mean no thumbnail; anything else is parsed the same
  // way as the original.
  if (!thumb.isUndefined() && !thumb.isNull()) a.thumbnail = MintedBlob::fromJson(object(thumb, "\"thumbnail\""));
  return a;
}

QJsonObject UploadedPart::toJson() const {
  return QJsonObject{{QStringLiteral("part_number"), partNumber}, {QStringLiteral("etag"), etag}};
}

GrantedBlob GrantedBlob::fromJson(const QJsonObject& o) {
  GrantedBlob g{text(o, QStringLiteral("storage_key")), text(o, QStringLiteral("url"))};
  // The expiry is read but not kept, so a GrantedBlob does not tell its holder when the address
  // lapses.
  isoStrict(o, QStringLiteral("expires_at"));
  return g;
}

ChannelGrantedBlob ChannelGrantedBlob::fromJson(const QJsonObject& o) {
  ChannelGrantedBlob g;
  g.url = text(o, QStringLiteral("url"));
  g.key = base64(o, QStringLiteral("key"));
  // Neither the storage key nor the expiry is kept; the result carries just the address and the
  // decoded key.
  text(o, QStringLiteral("storage_key"));
  isoStrict(o, QStringLiteral("expires_at"));
  return g;
}

CopiedAttachment CopiedAttachment::fromJson(const QJsonObject& o) {
  CopiedAttachment c;
  c.expiresAt = isoStrict(o, QStringLiteral("expires_at"));
  c.storageKey = text(o, QStringLiteral("storage_key"));
  c.thumbStorageKey = optText(o, QStringLiteral("thumb_storage_key"));
  // An empty key is folded into none, so callers test one condition for a copy without a
  // thumbnail.
  if (c.thumbStorageKey && c.thumbStorageKey->isEmpty()) c.thumbStorageKey.reset();
  text(o, QStringLiteral("attachment_id"));
  return c;
}

namespace {
QString attachmentPath(const QString& id) { return QStringLiteral("/v1/attachments/") + seg(id); }
}  // namespace

QCoro::Task<MintedAttachment> AttachmentApi::mint(QString kind, std::optional<QString> serverId, qint64 size,
                                                  QString surface, qint64 thumbSize) {
  QJsonObject payload{{QStringLiteral("surface"), surface},
                      {QStringLiteral("kind"), kind},
                      {QStringLiteral("size"), size},
                      {QStringLiteral("thumb_size"), thumbSize}};
  // Left out entirely, rather than sent as null, when there is no server.
  if (serverId) payload.insert(QStringLiteral("server_id"), *serverId);
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/attachments/mint"), payload);
  co_return MintedAttachment::fromJson(replyObject(reply));
}

QCoro::Task<MintedBlob> AttachmentApi::remintParts(QString attachmentId, QList<qint64> partNumbers) {
  const QJsonObject payload{{QStringLiteral("parts"), jsonArray(partNumbers)}};
  const ApiReply reply = co_await api_.call("POST", attachmentPath(attachmentId) + QStringLiteral("/parts"), payload);
  // The reply is a single blob, not a whole attachment; the fresh addresses are in its parts list.
  co_return MintedBlob::fromJson(replyObject(reply));
}

QCoro::Task<QDateTime> AttachmentApi::commit(QString attachmentId, QList<UploadedPart> parts) {
  QJsonArray list;
  // Parts go out in the order given; nothing here sorts them or looks for gaps or duplicates.
  for (const UploadedPart& p : parts) list.append(p.toJson());
  const QJsonObject payload{{QStringLiteral("parts"), list}};
  const ApiReply reply = co_await api_.call("POST", attachmentPath(attachmentId) + QStringLiteral("/commit"), payload);
  co_return isoStrict(replyObject(reply), QStringLiteral("expires_at"));
}

QCoro::Task<void> AttachmentApi::abandon(QString attachmentId) {
  co_await api_.call("POST", attachmentPath(attachmentId) + QStringLiteral("/abandon"));
}

QCoro::Task<QList<GrantedBlob>> AttachmentApi::grant(QStringList storageKeys) {
  const QJsonObject payload{{QStringLiteral("storage_keys"), jsonArray(storageKeys)}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/attachments/grant"), payload);
  co_return listOf<GrantedBlob>(replyObject(reply), QStringLiteral("blobs"), &GrantedBlob::fromJson,
                                ListRule{.required = true});
}

QCoro::Task<CopiedAttachment> AttachmentApi::copy(QString sourceKey, QString sourceThumbKey) {
  // Both keys are sent as given, so an empty thumbnail key goes out as an empty string, unlike
  // mint's optional server id.
  const QJsonObject payload{{QStringLiteral("source_key"), sourceKey},
                            {QStringLiteral("source_thumb_key"), sourceThumbKey}};
  const ApiReply reply = co_await api_.call("POST", QStringLiteral("/v1/attachments/copy"), payload);
  co_return CopiedAttachment::fromJson(replyObject(reply));
}

QCoro::Task<QList<ChannelGrantedBlob>> ChannelAttachmentApi::grant(QString channelId, QStringList storageKeys) {
  const QJsonObject payload{{QStringLiteral("storage_keys"), jsonArray(storageKeys)}};
  const ApiReply reply = co_await api_.call(
      "POST", QStringLiteral("/v1/channels/") + seg(channelId) + QStringLiteral("/attachments/grant"), payload);
  // Unlike AttachmentApi::grant, this does not mark the list as required, so the default ListRule
  // decides what a reply without "blobs" gives.
  co_return listOf<ChannelGrantedBlob>(replyObject(reply), QStringLiteral("blobs"), &ChannelGrantedBlob::fromJson);
}

// Group pictures live under conversations, so a group with the id g1 gives
// "/v1/conversations/g1/icon".
QString AvatarApi::pathFor(FaceKind kind, const QString& id) {
  switch (kind) {
    case FaceKind::user:
      return QStringLiteral("/v1/users/") + seg(id) + QStringLiteral("/avatar");
    case FaceKind::group:
      return QStringLiteral("/v1/conversations/") + seg(id) + QStringLiteral("/icon");
    case FaceKind::server:
      return QStringLiteral("/v1/servers/") + seg(id) + QStringLiteral("/icon");
  }
  // Reached only by a value outside the enumerators. The switch has no default, which lets a
  // compiler warn when a new kind is added without a path.
  return {};
}

QString AvatarApi::iconPathFor(FaceKind kind, const QString& id) {
  if (kind == FaceKind::user) throw std::invalid_argument("a user's picture is an avatar, not an icon");
  return pathFor(kind, id);
}

QCoro::Task<AvatarFetch> AvatarApi::fetchPicture(FaceKind kind, QString id, std::optional<QString> stamp) {
  ApiRequest request;
  request.path = pathFor(kind, id);
  // HTTP entity tags are quoted, so the stamp abc is sent as "abc", quotes included. Without a
  // stamp, or with an empty one, no header goes out and the request is unconditional.
  if (stamp && !stamp->isEmpty()) request.setHeader("If-None-Match", ('"' + *stamp + '"').toUtf8());
  // 304 and 404 are listed so that they come back as replies for the checks below instead of as
  // exceptions.
  request.acceptedStatuses = {200, 304, 404};
  const ApiReply reply = co_await api_.send(std::move(request));
  if (reply.status == 304) co_return AvatarFetch{AvatarFetchStatus::notModified, {}};
  if (reply.status == 404) co_return AvatarFetch{AvatarFetchStatus::notFound, {}};
  co_return AvatarFetch{AvatarFetchStatus::found, reply.body};
}

namespace {
ApiRequest jpegUpload(QString path, QByteArray jpeg) {
  ApiRequest request;
  request.method = "PUT";
  request.path = std::move(path);
  request.setHeader("content-type", "image/jpeg");
  // Taken before the move below, which would leave no bytes to measure.
  request.setHeader("content-length", QByteArray::number(jpeg.size()));
  request.rawBody = std::move(jpeg);
  return request;
}
}  // namespace

QCoro::Task<void> AvatarApi::uploadAvatar(QByteArray jpeg) {
  co_await api_.send(jpegUpload(QStringLiteral("/v1/users/me/avatar"), std::move(jpeg)));
}

QCoro::Task<void> AvatarApi::deleteAvatar() { co_await api_.call("DELETE", QStringLiteral("/v1/users/me/avatar")); }

QCoro::Task<void> AvatarApi::uploadIcon(FaceKind kind, QString id, QByteArray jpeg) {
  // Built first, so a user kind throws before any request is made. Inside a coroutine the
  // exception reaches the caller when it awaits the task.
  const QString path = iconPathFor(kind, id);
  co_await api_.send(jpegUpload(path, std::move(jpeg)));
}

QCoro::Task<void> AvatarApi::deleteIcon(FaceKind kind, QString id) {
  const QString path = iconPathFor(kind, id);
  co_await api_.call("DELETE", path);
}

}  // namespace ravok::network
