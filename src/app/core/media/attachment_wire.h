#pragma once
// The words and JSON forms of attachments: the kind words of minting and of the channel wire, the
// parts list of an upload row, and the attachment a channel message carries.
// Pure functions, usable on any thread.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "chat/v1/envelope.pb.h"
#include "core/media/attachment_failure.h"
#include "core/network/attachment_api.h"

namespace ravok::media {

// "image" for IMAGE, "video" for VIDEO, "file" for anything else.
QString attachmentKindWord(chat::v1::AttachmentKind kind);

// parts_json of an upload row: [{"n": part number, "etag": ETag}, ...]. Reading skips entries
// that are not of that form.
QList<network::UploadedPart> partsFromJson(const QString& json);
QString partsToJson(const QList<network::UploadedPart>& parts);

// The "attachment" of a channel message: attachment_id, kind, storage_key, thumb_storage_key and
// thumb_key (with a thumbnail), key (standard base64), filename, size, width and height (when set),
// blurhash (when not empty), parts (when any). No digest, duration or expiry.
QJsonObject channelAttachmentWire(const StagedAttachment& staged);

// An Attachment from its stored bytes; std::runtime_error when they do not parse.
chat::v1::Attachment attachmentFromBytes(const QByteArray& bytes);
QByteArray attachmentBytes(const chat::v1::Attachment& attachment);

}  // namespace ravok::media
