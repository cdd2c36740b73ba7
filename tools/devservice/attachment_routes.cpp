// Attachments of the loopback service: minting single and multipart uploads at signed URLs of the
// blob store, fresh part URLs, commits that check every part's ETag and join the parts, abandons,
// copies for forwarding and download grants; and the pictures of users, groups and servers.
//
// Any signed-in user who names a committed blob's storage key may have it granted or copied: keys
// are random and blobs are end-to-end encrypted. Minting, parts, commits and abandons belong to
// the user who minted.

#include <sodium.h>
#include <QJsonArray>
#include <QUuid>

#include "blob_store.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr qint64 kMintLifetimeMs = 24LL * 60 * 60 * 1000;
// One tebibyte, 1,099,511,627,776 bytes. The LL matters: shifting a 32-bit int by 40 would be
// undefined.
constexpr qint64 kLargestBlob = 1LL << 40;
constexpr int kMostKeys = 100;

// An unknown key, an expired blob and a blob whose file is gone are all answered with this same
// error, so a caller cannot tell them apart.
ApiError unavailable() {
  return ApiError{404, QStringLiteral("ATTACHMENT_UNAVAILABLE"), QStringLiteral("that file is no longer available")};
}

// Covers an id that does not exist, an upload minted by another user and an upload in the wrong
// state, so the answer does not reveal that someone else's id exists.
ApiError notFound() { return ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such upload")}; }

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The "storage_keys" of a grant: 1 to 100 of them.
QJsonArray askedKeys(const QJsonObject& asked) {
  // A missing field or one that is not an array reads as an empty array, so the check below
  // refuses it too. The type of each element is not checked here.
  const QJsonArray keys = asked.value("storage_keys").toArray();
  if (keys.isEmpty() || keys.size() > kMostKeys) {
    throw body::invalid(QStringLiteral("storage_keys"), QStringLiteral("1 to 100 keys"));
  }
  return keys;
}

// Twelve random bytes become 24 hex digits, so "a-" gives a name of 26 characters. The digits hold
// no dot, which lets storedObject find the ".p" of a part without ambiguity, and the result fits
// the names BlobStore accepts in a URL.
QString objectName(const char* prefix) {
  QByteArray raw(12, Qt::Uninitialized);
  randombytes_buf(raw.data(), static_cast<size_t>(raw.size()));
  return QString::fromLatin1(prefix) + QString::fromLatin1(raw.toHex());
}

// Part 3 of "a-12ab" is stored as "a-12ab.p3". Minting, fresh URLs, commit, abandon and
// storedObject all depend on this form, so change it in step with them.
QString partObject(const QString& object, qint64 n) { return object + QStringLiteral(".p%1").arg(n); }

// A client may send the ETag as the header had it, with quotes, or bare; blob_objects holds it
// bare. The length check keeps a lone quote, which both starts and ends with a quote, from being
// cut.
QString unquoted(const QString& etag) {
  return etag.size() >= 2 && etag.startsWith(u'"') && etag.endsWith(u'"') ? etag.mid(1, etag.size() - 2) : etag;
}

// One row of the attachments table, as loadUpload reads it. The storage key is what clients and
// messages name, while the object is the name of the bytes in the blob store.
struct Upload {
  QString ownerUser;
  QString surface;
  qint64 size = 0;
  QString storageKey;
  QString object;
  // Set when the upload was minted as multipart; the routes test this, not the size, to choose
  // between the two ways of uploading.
  std::optional<QString> uploadId;
  qint64 partSize = 0;
  std::optional<QString> thumbStorageKey;
  std::optional<QString> thumbObject;
  // One of "minted", "committed" or "abandoned".
  QString state;
  // The part numbers of the accepted commit, such as "1,2,3", or "whole" for a single upload. It
  // lets a repeated commit be recognised.
  QString committedParts;
  qint64 committedExpiresAt = 0;

  // Rounds up, so that a short last part counts: size 10 with parts of 4 gives (10 + 3) / 4 = 3,
  // and size 8 gives 11 / 4 = 2. A single upload has part size 0 and gives 0, so loops from 1 to
  // partCount() do nothing for it.
  qint64 partCount() const { return partSize > 0 ? (size + partSize - 1) / partSize : 0; }
};

// Reads the upload and checks its owner in one place, so a route that starts here needs no
// ownership check of its own. It throws notFound() and never returns a half-filled Upload.
Upload loadUpload(SqliteDb& db, const QString& id, const QString& caller) {
  auto q = db.prepare(
      "SELECT owner_user, surface, size, storage_key, object, upload_id, part_size, thumb_storage_key, thumb_object, "
      "state, committed_parts, committed_expires_at FROM attachments WHERE id = ?");
  if (!q.bind(1, id).next()) throw notFound();
  Upload u;
  u.ownerUser = q.text(0);
  if (u.ownerUser != caller) throw notFound();
  u.surface = q.text(1);
  u.size = q.integer(2);
  u.storageKey = q.text(3);
  u.object = q.text(4);
  // NULL columns become empty optionals, so "not multipart" and "no thumbnail" stay distinct from
  // a stored text.
  if (!q.isNull(5)) u.uploadId = q.text(5);
  u.partSize = q.integer(6);
  if (!q.isNull(7)) u.thumbStorageKey = q.text(7);
  if (!q.isNull(8)) u.thumbObject = q.text(8);
  u.state = q.text(9);
  u.committedParts = q.isNull(10) ? QString() : q.text(10);
  u.committedExpiresAt = q.isNull(11) ? 0 : q.integer(11);
  return u;
}

}  // namespace

// Must run before any route that signs, checks or removes blobs, as those use blobs_ without
// testing it. The callback captures this, so the store must not finish an upload once the service
// is gone. It also replaces any onStored handler set earlier.
void ServiceCore::setBlobStore(BlobStore* store) {
  blobs_ = store;
  blobs_->onStored = [this](const QString& object, const QString& etag, qint64 size) {
    storedObject(object, etag, size);
  };
}

void ServiceCore::storedObject(const QString& object, const QString& etag, qint64 size) {
  // This row is what commitAttachment compares a part's ETag with. A part that is put again gets a
  // new ETag from the store, and the commit must then name the newer one.
  auto q = db_->prepare("INSERT OR REPLACE INTO blob_objects (object, etag, size) VALUES (?, ?, ?)");
  q.bind(1, object).bind(2, etag).bind(3, size).run();
  // Which upload the object belongs to, for the log.
  const qsizetype dot = object.indexOf(QLatin1String(".p"));
  // For "a-12ab.p3" the base is "a-12ab", the name the attachments row holds; a whole object or a
  // thumbnail has no ".p" and is looked up as it is.
  const QString base = dot > 0 ? object.left(dot) : object;
  auto owner = db_->prepare("SELECT id, object FROM attachments WHERE object = ? OR thumb_object = ?");
  // The object's ETag is already recorded at this point; an object that no upload claims is just
  // left out of the log.
  if (!owner.bind(1, base).bind(2, base).next()) return;
  const QString id = owner.text(0);
  // The row matched on either column, so if its main object is a different name, the match was the
  // thumbnail.
  if (owner.text(1) != base) {
    attachmentLog_ << QStringLiteral("thumb %1").arg(id);
  } else if (dot > 0) {
    // Skips the two characters of ".p", which leaves the part number.
    attachmentLog_ << QStringLiteral("part %1 %2").arg(id, object.mid(dot + 2));
  } else {
    attachmentLog_ << QStringLiteral("whole %1").arg(id);
  }
  // The process's log too: a test in another process reads which parts arrived.
  if (options_.printMail) qInfo("attachment: %s", qPrintable(attachmentLog_.last()));
}

// Checks the request before anything is signed or written, then picks object names and signs PUT
// URLs for them, and stores the names under the new id. The later routes find everything through
// that id, so a client never has to send an object name back.
ApiReply ServiceCore::mintAttachment(const Request& r) {
  const QString surface = body::requiredString(r.body, QStringLiteral("surface"));
  if (surface != QLatin1String("dm") && surface != QLatin1String("com")) {
    throw body::invalid(QStringLiteral("surface"), QStringLiteral("dm or com"));
  }
  const QString kind = body::requiredString(r.body, QStringLiteral("kind"));
  if (kind != QLatin1String("image") && kind != QLatin1String("video") && kind != QLatin1String("file")) {
    throw body::invalid(QStringLiteral("kind"), QStringLiteral("image, video or file"));
  }
  const qint64 size = body::requiredInteger(r.body, QStringLiteral("size"), 1, kLargestBlob);
  // The number only decides whether a thumbnail is minted; it is not stored, which is why no later
  // step compares a thumbnail's size.
  const qint64 thumbSize = body::optionalInteger(r.body, QStringLiteral("thumb_size"), 0, kLargestBlob).value_or(0);
  const std::optional<QString> serverId = body::optionalString(r.body, QStringLiteral("server_id"));

  const QString id = uuid();
  const QString object = objectName("a-");
  const QString storageKey = surface + u'/' + uuid();
  // A size equal to the limit still goes up as a single PUT; one byte more makes it multipart.
  const bool multipart = size > options_.multipartAbove;
  // At least 1, because the part count divides by it. Zero marks a single upload in the row.
  const qint64 partSize = multipart ? std::max<qint64>(1, options_.partSize) : 0;
  QJsonObject original{{"storage_key", storageKey}};
  std::optional<QString> uploadId;
  if (multipart) {
    uploadId = objectName("u-");
    original.insert("upload_id", *uploadId);
    original.insert("part_size", partSize);
    QJsonArray parts;
    // Parts count from 1, and the bound must agree with Upload::partCount(), by which the commit
    // judges the list. Size 10 with parts of 4 gives three URLs, the last for 2 bytes.
    for (qint64 n = 1; n <= (size + partSize - 1) / partSize; ++n) {
      parts.append(QJsonObject{{"part_number", n},
                               {"url", blobs_->signedUrl("PUT", partObject(object, n), options_.blobUrlTtlMs)}});
    }
    original.insert("parts", parts);
  } else {
    original.insert("upload_url", blobs_->signedUrl("PUT", object, options_.blobUrlTtlMs));
  }
  QJsonObject answer{
      {"attachment_id", id}, {"expires_at", isoTime(clock_.nowMs() + kMintLifetimeMs)}, {"original", original}};
  std::optional<QString> thumbKey;
  std::optional<QString> thumbObject;
  if (thumbSize > 0) {
    thumbKey = surface + u'/' + uuid();
    thumbObject = objectName("t-");
    answer.insert("thumbnail",
                  QJsonObject{{"storage_key", *thumbKey},
                              {"upload_url", blobs_->signedUrl("PUT", *thumbObject, options_.blobUrlTtlMs)}});
  }
  auto q = db_->prepare(
      "INSERT INTO attachments (id, owner_user, surface, server_id, kind, size, storage_key, object, upload_id, "
      "part_size, thumb_storage_key, thumb_object, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'minted')");
  q.bind(1, id).bind(2, r.caller->userId).bind(3, surface).bind(4, serverId).bind(5, kind).bind(6, size);
  q.bind(7, storageKey).bind(8, object).bind(9, uploadId).bind(10, partSize).bind(11, thumbKey).bind(12, thumbObject);
  q.run();
  attachmentLog_ << QStringLiteral("mint %1").arg(id);
  return ApiReply{200, answer};
}

// Signs new URLs for the same part objects, for when the first ones have run out. Parts that are
// already stored keep their names and ETags, so a client can ask for just the ones it still lacks.
ApiReply ServiceCore::remintParts(const Request& r) {
  const Upload u = loadUpload(*db_, r.params[0], r.caller->userId);
  // A single upload has no parts to sign, and once an upload is committed or abandoned its parts
  // may no longer be written through fresh URLs.
  if (!u.uploadId || u.state != QLatin1String("minted")) throw notFound();
  QJsonArray parts;
  for (const QJsonValue& value : r.body.value("parts").toArray()) {
    // Anything that is not an integer reads as 0 and is refused by the range check, as part
    // numbers start at 1.
    const qint64 n = value.toInteger(0);
    if (n < 1 || n > u.partCount()) throw body::invalid(QStringLiteral("parts"), QStringLiteral("no such part"));
    parts.append(QJsonObject{{"part_number", n},
                             {"url", blobs_->signedUrl("PUT", partObject(u.object, n), options_.blobUrlTtlMs)}});
  }
  return ApiReply{
      200, QJsonObject{
               {"storage_key", u.storageKey}, {"upload_id", *u.uploadId}, {"part_size", u.partSize}, {"parts", parts}}};
}

// Proves that what was announced has arrived, then makes its keys grantable by writing rows in
// blobs. Each check comes before the transaction, so a refused commit leaves the upload "minted"
// and the client can repair it and try again.
ApiReply ServiceCore::commitAttachment(const Request& r) {
  const QString id = r.params[0];
  const Upload u = loadUpload(*db_, id, r.caller->userId);
  const QJsonArray listed = r.body.value("parts").toArray();
  QStringList numbers;
  for (const QJsonValue& value : listed) numbers << QString::number(value.toObject().value("part_number").toInteger());
  // Built before the state is looked at, because a repeated commit is recognised by this text.
  const QString partsText = u.uploadId ? numbers.join(u',') : QStringLiteral("whole");
  if (u.state == QLatin1String("committed") && u.committedParts == partsText) {
    // The same commit again (its answer was lost): the same answer.
    return ApiReply{200, QJsonObject{{"expires_at", isoTime(u.committedExpiresAt)}}};
  }
  // Reached by an abandoned upload and by a committed one whose commit now lists different parts.
  if (u.state != QLatin1String("minted")) throw notFound();
  const ApiError incomplete{400, QStringLiteral("UPLOAD_INCOMPLETE"), QStringLiteral("the upload is not complete")};

  if (u.uploadId) {
    // Together with the order check in the loop, this means each part is listed exactly once: for
    // three parts, 1,2,2 has the right count but fails at the third place, where 3 is expected.
    if (listed.size() != u.partCount()) throw incomplete;
    QStringList objects;
    for (qsizetype i = 0; i < listed.size(); ++i) {
      const QJsonObject part = listed[i].toObject();
      const qint64 n = part.value("part_number").toInteger();
      if (n != i + 1) throw incomplete;  // every part, in order
      auto stored = db_->prepare("SELECT etag FROM blob_objects WHERE object = ?");
      // A part that never arrived and a part with another ETag get the same answer, which names
      // the part to send again.
      if (!stored.bind(1, partObject(u.object, n)).next() ||
          stored.text(0) != unquoted(part.value("etag").toString())) {
        throw ApiError{400, QStringLiteral("ETAG_MISMATCH"), QStringLiteral("part %1 is not what was stored").arg(n)};
      }
      objects << partObject(u.object, n);
    }
    // Comes after the loop, so nothing is joined until every ETag has matched.
    blobs_->join(objects, u.object);
  } else if (!listed.isEmpty()) {
    // A list of parts for a single upload means the client and the service disagree about how it
    // was uploaded.
    throw incomplete;
  }
  // For a joined object sizeOf adds up the parts, so this one check covers both ways of uploading.
  // Three parts of 4, 4 and 1 bytes fail here if 10 were announced.
  if (!blobs_->exists(u.object) || blobs_->sizeOf(u.object) != u.size) throw incomplete;

  const qint64 expires = clock_.nowMs() + options_.blobLifetimeMs;
  // The blobs rows and the new state go in together; otherwise a failure between them could leave
  // a key that can be granted while the upload still counts as minted.
  db_->transaction([&] {
    auto blob = db_->prepare("INSERT OR REPLACE INTO blobs (storage_key, object, expires_at) VALUES (?, ?, ?)");
    blob.bind(1, u.storageKey).bind(2, u.object).bind(3, expires).run();
    // A thumbnail that never arrived does not stop the commit. Its key gets no row in blobs, so
    // asking for it later answers unavailable.
    if (u.thumbObject && blobs_->exists(*u.thumbObject)) {
      auto thumb = db_->prepare("INSERT OR REPLACE INTO blobs (storage_key, object, expires_at) VALUES (?, ?, ?)");
      thumb.bind(1, *u.thumbStorageKey).bind(2, *u.thumbObject).bind(3, expires).run();
    }
    auto done = db_->prepare(
        "UPDATE attachments SET state = 'committed', committed_parts = ?, committed_expires_at = ? WHERE id = ?");
    // The expiry is kept so that a repeated commit answers with the same time and not a later one.
    done.bind(1, partsText).bind(2, expires).bind(3, id).run();
  });
  attachmentLog_ << QStringLiteral("commit %1 %2").arg(id, partsText);
  return ApiReply{200, QJsonObject{{"expires_at", isoTime(expires)}}};
}

// Works in any state, so it also takes back a committed upload, and calling it twice is harmless:
// removing an object that is not there does nothing.
ApiReply ServiceCore::abandonAttachment(const Request& r) {
  const QString id = r.params[0];
  const Upload u = loadUpload(*db_, id, r.caller->userId);
  blobs_->remove(u.object);  // with the parts it was joined from
  // Parts that were never joined are not reachable through the main object and must be removed by
  // name. After a join they are already gone and this has no effect.
  for (qint64 n = 1; n <= u.partCount(); ++n) blobs_->remove(partObject(u.object, n));
  if (u.thumbObject) blobs_->remove(*u.thumbObject);
  auto drop = db_->prepare("DELETE FROM blobs WHERE storage_key = ? OR storage_key = ?");
  drop.bind(1, u.storageKey).bind(2, u.thumbStorageKey.value_or(QString())).run();
  auto state = db_->prepare("UPDATE attachments SET state = 'abandoned' WHERE id = ?");
  state.bind(1, id).run();
  attachmentLog_ << QStringLiteral("abandon %1").arg(id);
  return ApiReply{200, QJsonObject{}};
}

namespace {
// The object of a blob that may still be handed out, or none.
std::optional<QString> liveObject(SqliteDb& db, BlobStore& blobs, const QString& storageKey, qint64 now) {
  auto q = db.prepare("SELECT object, expires_at FROM blobs WHERE storage_key = ?");
  // A blob is gone from the very millisecond of its expiry. The file is checked as well, because a
  // row can outlive its bytes.
  if (!q.bind(1, storageKey).next() || q.integer(1) <= now || !blobs.exists(q.text(0))) return std::nullopt;
  return q.text(0);
}
}  // namespace

// Gives the copy its own bytes, key and full lifetime, so it stays available when the source
// expires or is abandoned.
ApiReply ServiceCore::copyAttachment(const Request& r) {
  const QString sourceKey = body::requiredString(r.body, QStringLiteral("source_key"));
  const QString sourceThumbKey = body::optionalString(r.body, QStringLiteral("source_thumb_key")).value_or(QString());
  const std::optional<QString> source = liveObject(*db_, *blobs_, sourceKey, clock_.nowMs());
  if (!source) throw unavailable();
  // "dm/1234" gives "dm". The copies, thumbnail included, stay on the surface of the source file.
  const QString surface = sourceKey.section(u'/', 0, 0);
  const qint64 expires = clock_.nowMs() + options_.blobLifetimeMs;
  const auto copyOne = [&](const QString& from) {
    const QString object = objectName("c-");
    const QString key = surface + u'/' + uuid();
    // The bytes are copied before the row is written: copy throws on failure, so no key is left
    // pointing at an object that was not written.
    blobs_->copy(from, object);
    auto q = db_->prepare("INSERT INTO blobs (storage_key, object, expires_at) VALUES (?, ?, ?)");
    q.bind(1, key).bind(2, object).bind(3, expires).run();
    return key;
  };
  const QString storageKey = copyOne(*source);
  QString thumbKey;
  if (!sourceThumbKey.isEmpty()) {
    // A thumbnail that is gone does not fail the copy; its key is answered as an empty string.
    if (const auto thumb = liveObject(*db_, *blobs_, sourceThumbKey, clock_.nowMs())) thumbKey = copyOne(*thumb);
  }
  // The attachment id is fresh and has no row in attachments, so the routes for parts, commit and
  // abandon answer NOT_FOUND for it.
  return ApiReply{200, QJsonObject{{"attachment_id", uuid()},
                                   {"expires_at", isoTime(expires)},
                                   {"storage_key", storageKey},
                                   {"thumb_storage_key", thumbKey}}};
}

// The expiry told here is that of the URL, not of the blob, which usually has its own, separate
// lifetime.
QJsonObject ServiceCore::grantedBlob(const QString& storageKey, const QString& object) {
  return QJsonObject{{"storage_key", storageKey},
                     {"url", blobs_->signedUrl("GET", object, options_.blobUrlTtlMs)},
                     {"expires_at", isoTime(clock_.nowMs() + options_.blobUrlTtlMs)}};
}

ApiReply ServiceCore::grantAttachments(const Request& r) {
  QJsonArray blobs;
  // Answers in the order asked, and a key named twice gets two entries.
  for (const QJsonValue& value : askedKeys(r.body)) {
    const QString key = value.toString();
    const std::optional<QString> object = liveObject(*db_, *blobs_, key, clock_.nowMs());
    if (!object) throw unavailable();  // one key that is gone refuses the whole request
    blobs.append(grantedBlob(key, *object));
  }
  return ApiReply{200, QJsonObject{{"blobs", blobs}}};
}

// Does not check who is asking; grantChannelAttachments has to establish first that a message of
// the channel carries the key.
std::optional<QString> ServiceCore::channelObject(const QString& storageKey) {
  if (std::optional<QString> live = liveObject(*db_, *blobs_, storageKey, clock_.nowMs())) return live;
  // A "com" upload is never committed: the channel message that carries its key takes it in, as
  // it was put, the first time the key is asked for.
  auto q = db_->prepare(
      "SELECT id, owner_user FROM attachments WHERE surface = 'com' AND state = 'minted' AND (storage_key = ?1 OR "
      "thumb_storage_key = ?1)");
  if (!q.bind(1, storageKey).next()) return std::nullopt;
  const QString id = q.text(0);
  // Passes the row's own owner as the caller, so the ownership check holds by design: the reader
  // here is usually not the user who uploaded.
  const Upload u = loadUpload(*db_, id, q.text(1));
  const bool thumb = u.thumbStorageKey == storageKey;
  // Joins just once, as the main object exists afterwards. A thumbnail is a single object and
  // needs no join.
  if (!thumb && u.uploadId && !blobs_->exists(u.object)) {
    QStringList objects;
    for (qint64 n = 1; n <= u.partCount(); ++n) {
      // Gives up without changing anything, so a later request can succeed once the missing part
      // has arrived.
      if (!blobs_->exists(partObject(u.object, n))) return std::nullopt;
      objects << partObject(u.object, n);
    }
    blobs_->join(objects, u.object);
  }
  const QString object = thumb ? u.thumbObject.value_or(QString()) : u.object;
  // The announced size is known for the main file only, so a thumbnail merely has to exist.
  if (object.isEmpty() || !blobs_->exists(object) || (!thumb && blobs_->sizeOf(object) != u.size)) return std::nullopt;
  const qint64 expires = clock_.nowMs() + options_.blobLifetimeMs;
  auto blob = db_->prepare("INSERT OR REPLACE INTO blobs (storage_key, object, expires_at) VALUES (?, ?, ?)");
  blob.bind(1, storageKey).bind(2, object).bind(3, expires).run();
  return object;
}

// Each key passes three steps: a message of this channel must carry it, channelObject must find
// its bytes, and grantedBlob signs the URL. One key that fails refuses the whole request.
ApiReply ServiceCore::grantChannelAttachments(const Request& r) {
  // Only a member who sees the channel, and only for files its messages carry.
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  QJsonArray blobs;
  for (const QJsonValue& value : askedKeys(r.body)) {
    const QString key = value.toString();
    // The blob's key travels in the message that carries it; the grant hands it back.
    auto carried = db_->prepare(
        "SELECT CASE WHEN json_extract(attachment, '$.storage_key') = ?2 THEN json_extract(attachment, '$.key') "
        "ELSE json_extract(attachment, '$.thumb_key') END FROM channel_messages WHERE channel_id = ?1 AND "
        "attachment IS NOT NULL AND (json_extract(attachment, '$.storage_key') = ?2 OR "
        "json_extract(attachment, '$.thumb_storage_key') = ?2)");
    if (key.isEmpty() || !carried.bind(1, channel.id).bind(2, key).next()) throw unavailable();
    // The query picks the key that belongs to what was asked for, the file's or the thumbnail's. A
    // message without that field gives NULL, answered as an empty string.
    const QString blobKey = carried.isNull(0) ? QString() : carried.text(0);
    const std::optional<QString> object = channelObject(key);
    if (!object) throw unavailable();
    QJsonObject blob = grantedBlob(key, *object);
    blob.insert(QStringLiteral("key"), blobKey);
    blobs.append(blob);
  }
  return ApiReply{200, QJsonObject{{"blobs", blobs}}};
}

void ServiceCore::expireBlob(const QString& storageKey) {
  auto q = db_->prepare("UPDATE blobs SET expires_at = ? WHERE storage_key = ?");
  // One millisecond in the past is enough for liveObject to refuse the blob at once. The bytes
  // stay in the store.
  q.bind(1, clock_.nowMs() - 1).bind(2, storageKey).run();
}

// Returns the stamp of the stored picture, or an empty string when empty bytes removed it.
QString ServiceCore::setPicture(const QString& kind, const QString& id, const QByteArray& bytes) {
  if (bytes.isEmpty()) {
    auto q = db_->prepare("DELETE FROM pictures WHERE kind = ? AND id = ?");
    q.bind(1, kind).bind(2, id).run();
    return {};
  }
  // "s" and 12 hex digits. It is random and not derived from the bytes, so setting the same
  // picture again also changes the ETag that picture() sends.
  const QString stamp = objectName("s").left(13);
  auto q = db_->prepare("INSERT OR REPLACE INTO pictures (kind, id, bytes, stamp) VALUES (?, ?, ?, ?)");
  q.bind(1, kind).bind(2, id).bindBlob(3, bytes).bind(4, stamp).run();
  return stamp;
}

ApiReply ServiceCore::picture(const QString& kind, const QString& id, const QByteArray& ifNoneMatch) {
  auto q = db_->prepare("SELECT bytes, stamp FROM pictures WHERE kind = ? AND id = ?");
  if (!q.bind(1, kind).bind(2, id).next()) {
    throw ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no picture")};
  }
  const QByteArray etag = '"' + q.text(1).toUtf8() + '"';
  ApiReply reply;
  reply.headers.append({QByteArrayLiteral("ETag"), etag});
  // Compares the whole header with the one quoted stamp, so a list of tags or a weak tag does not
  // match and simply gets the full picture. An empty header cannot match, as etag holds at least
  // its quotes.
  if (ifNoneMatch == etag) {
    reply.status = 304;
    return reply;
  }
  reply.raw = q.blob(0);
  reply.contentType = QByteArrayLiteral("image/jpeg");
  return reply;
}

ApiReply ServiceCore::userAvatar(const Request& r) {
  // A profile the caller may not see gets the same answer as a user without a picture, so the two
  // cannot be told apart.
  if (!seesProfileOf(r.caller->userId, r.params[0])) {
    throw ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no picture")};
  }
  return picture(QStringLiteral("user"), r.params[0], r.headers.value("if-none-match"));
}

ApiReply ServiceCore::conversationIcon(const Request& r) {
  return picture(QStringLiteral("group"), r.params[0], r.headers.value("if-none-match"));
}

ApiReply ServiceCore::serverIcon(const Request& r) {
  return picture(QStringLiteral("server"), r.params[0], r.headers.value("if-none-match"));
}

}  // namespace ravok::devservice
