/*
 * Converts attachments between the protobuf message, the JSON a channel message carries and the
 * values kept in storage. partsToJson and partsFromJson are a pair, as are attachmentBytes and
 * attachmentFromBytes, so a change to one side must be matched in the other or stored values stop
 * reading back. Damaged parts JSON is passed over quietly, while a damaged attachment message
 * throws. channelAttachmentWire goes one way only and leaves out optional fields that are unset.
 */
#include "core/media/attachment_wire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <stdexcept>

#include "core/base/json_read.h"

namespace ravok::media {

QString attachmentKindWord(chat::v1::AttachmentKind kind) {
  switch (kind) {
    case chat::v1::ATTACHMENT_KIND_IMAGE:
      return QStringLiteral("image");
    case chat::v1::ATTACHMENT_KIND_VIDEO:
      return QStringLiteral("video");
    default:
      return QStringLiteral("file");
  }
}

QList<network::UploadedPart> partsFromJson(const QString& json) {
  QList<network::UploadedPart> parts;
  // Text that is not JSON, or whose top level is not an array, gives an empty array here, and so
  // an empty list rather than an error.
  const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
  for (const QJsonValue& value : list) {
    const QJsonObject entry = value.toObject();
    const QJsonValue number = entry.value(QStringLiteral("n"));
    const QJsonValue etag = entry.value(QStringLiteral("etag"));
    // A missing key reads as undefined and fails these tests too. From
    // [{"n":1,"etag":"a"},{"n":"2","etag":"b"}] only part 1 is kept, since the second n is a
    // string.
    if (!number.isDouble() || !etag.isString()) continue;
    // Held within qint64: a damaged store can hold any number, and casting one beyond the range is
    // undefined.
    parts.append(network::UploadedPart{json::toInteger(number), etag.toString()});
  }
  return parts;
}

QString partsToJson(const QList<network::UploadedPart>& parts) {
  QJsonArray list;
  for (const network::UploadedPart& part : parts) {
    list.append(QJsonObject{{QStringLiteral("n"), part.partNumber}, {QStringLiteral("etag"), part.etag}});
  }
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QJsonObject channelAttachmentWire(const StagedAttachment& staged) {
  const chat::v1::Attachment& a = staged.attachment;
  // Keys are raw bytes in a std::string; decoded as text, they would be altered wherever they are
  // not valid UTF-8.
  const auto base64 = [](const std::string& bytes) {
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
  };
  QJsonObject wire{{QStringLiteral("attachment_id"), staged.attachmentId},
                   {QStringLiteral("kind"), attachmentKindWord(a.kind())},
                   {QStringLiteral("storage_key"), QString::fromStdString(a.storagekey())},
                   {QStringLiteral("key"), base64(a.key())},
                   {QStringLiteral("filename"), QString::fromStdString(a.filename())},
                   {QStringLiteral("size"), qint64(a.size())}};
  if (!a.thumbstoragekey().empty()) {
    wire.insert(QStringLiteral("thumb_storage_key"), QString::fromStdString(a.thumbstoragekey()));
    wire.insert(QStringLiteral("thumb_key"), base64(a.thumbkey()));
  }
  // Zero counts as not set, so a receiver finds no width at all rather than a width of 0.
  if (a.width() != 0) wire.insert(QStringLiteral("width"), qint64(a.width()));
  if (a.height() != 0) wire.insert(QStringLiteral("height"), qint64(a.height()));
  if (!a.blurhash().empty()) wire.insert(QStringLiteral("blurhash"), QString::fromStdString(a.blurhash()));
  if (!staged.parts.isEmpty()) {
    QJsonArray parts;
    for (const network::UploadedPart& part : staged.parts) parts.append(part.toJson());
    wire.insert(QStringLiteral("parts"), parts);
  }
  return wire;
}

chat::v1::Attachment attachmentFromBytes(const QByteArray& bytes) {
  chat::v1::Attachment attachment;
  if (!attachment.ParseFromArray(bytes.constData(), int(bytes.size()))) {
    throw std::runtime_error("a stored attachment description does not parse");
  }
  return attachment;
}

QByteArray attachmentBytes(const chat::v1::Attachment& attachment) {
  return QByteArray::fromStdString(attachment.SerializeAsString());
}

}  // namespace ravok::media
