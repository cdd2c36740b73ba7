#pragma once
// How one message names another: the reply it answers and the message a change note edits,
// deletes or reacts to. A reference names a local row by one rule: in direct and group
// conversations a row's id is the message id; in a secret channel a message received from another
// user or another device of the own user is keyed by its client message id, the sender's user id
// and device id joined by ":", while a message this device sent keeps its bare client message id.
// Also the quote a reply carries (author, an excerpt that never splits a grapheme cluster or a
// mention token, the attachment's kind and file name) and the reply columns of a message row.
//
// Small values with pure functions; any thread. "Self" is the own user and device as a sender
// (crypto::SenderIds): callers pass only the user in direct and group conversations, both in
// secret channels.

#include <QString>
#include <optional>

#include "chat/v1/envelope.pb.h"
#include "core/keys/sender_key_crypto.h"
#include "core/storage/tables.h"

namespace ravok::sync {

using MessageSelf = crypto::SenderIds;

struct MessageTarget {
  QString messageId;
  std::optional<QString> senderUserId;
  std::optional<qint64> senderDeviceId;

  // Absent for an empty message id, and in a secret channel for a target without its sender's
  // user id or with device 0. Outside secret channels the sender fields on the wire are ignored.
  static std::optional<MessageTarget> fromProto(const chat::v1::Target& target, bool inSecretChannel);
  // The target that names a local row. In a secret channel a row id of three ":"-separated parts
  // names another sender's message (absent when the third is no decimal number); any other row id
  // is a message of this device, absent when self lacks its user or device.
  static std::optional<MessageTarget> ofRowId(const QString& rowId, bool inSecretChannel, const MessageSelf& self);
  // The row id this target names on this device.
  QString rowIdOn(const MessageSelf& self) const;
  chat::v1::Target proto() const;
  bool operator==(const MessageTarget&) const = default;
};

struct MessageQuote {
  // Local only: the quoted message was deleted.
  bool deleted = false;
  QString authorUserId;
  QString text;
  chat::v1::AttachmentKind kind = chat::v1::ATTACHMENT_KIND_UNSPECIFIED;
  QString fileName;

  // The row's sender, its content cut, and its attachment's kind (and file name for a file); an
  // attachment that does not parse counts as none.
  static MessageQuote of(const storage::Message& row);
  // A receiver cuts the text again, whatever the sender sent.
  static MessageQuote fromProto(const chat::v1::Quote& quote);
  chat::v1::Quote proto() const;
  // At most 100 grapheme clusters; a mention token that starts within them is kept whole (and
  // counted by its clusters), and nothing follows a token that reaches the limit. No ellipsis.
  static QString cut(const QString& text);
  bool operator==(const MessageQuote&) const = default;
};

// The reply as a message row keeps it.
struct StoredReply {
  QString replyToRowId;
  MessageQuote quote;

  // The companion with reply_to and the quote columns set.
  storage::MessagesCompanion into(storage::MessagesCompanion companion) const;
  // Absent unless the row has both reply_to and quote_author_id; a deleted quote keeps only its
  // author.
  static std::optional<StoredReply> ofRow(const storage::Message& row);
  bool operator==(const StoredReply&) const = default;
};

struct MessageReply {
  MessageTarget target;
  MessageQuote quote;

  // Absent when the content has no reply or its target is refused.
  static std::optional<MessageReply> fromContent(const chat::v1::DecryptedContent& content, bool inSecretChannel);
  // The reply to a stored message; absent when its row id names no target.
  static std::optional<MessageReply> to(const storage::Message& row, bool inSecretChannel, const MessageSelf& self);
  StoredReply storedOn(const MessageSelf& self) const;
  chat::v1::Reply proto() const;
  bool operator==(const MessageReply&) const = default;
};

// The companion unchanged without a reply, else with the reply's columns.
storage::MessagesCompanion withReply(storage::MessagesCompanion companion, const std::optional<StoredReply>& reply);

}  // namespace ravok::sync
