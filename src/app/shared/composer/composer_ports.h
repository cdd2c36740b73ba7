#pragma once
// What a composer session needs of its thread and of message sync, as interfaces the thread
// screens and the composition code implement:
//  - the thread's items (local message rows, or the composer's view of ordinary channel rows);
//  - one adapter per kind of thread (direct or group chat, ordinary channel, secret channel),
//    which answers the kind's questions and hands send and edit requests to the thread's state
//    holder, each with a one-shot completion;
//  - the change rules of local messages (which the message sync's change notes decide);
//  - the sends that the outbox hands back to the composer of their conversation.
//
// A completion that is dropped without an answer answers false, so that a state holder that loses
// a request can never lose the user's text with it. Main thread.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/base/broadcast.h"
#include "core/storage/tables.h"
#include "shared/composer/composer_draft.h"

namespace ravok::composer {

// An ordinary channel's message row as the composer reads it.
struct ChannelComposerRow {
  enum class Kind { message, botAdded, readAllOn, unknown };
  std::optional<qint64> serverId;
  QString senderId;
  QString text;
  Kind kind = Kind::message;
  bool unreadable = false;
  bool forwarded = false;
  bool hasAttachment = false;
  bool privateAnswer = false;  // a bot's answer shown only to this user
  bool deleted = false;
  bool operator==(const ChannelComposerRow&) const = default;
};

using ThreadItem = std::variant<storage::Message, ChannelComposerRow>;

// The item's id (a message id, or a channel row's server id), none for a row not yet on the
// service.
std::optional<QString> threadItemId(const ThreadItem& item);
bool threadItemDeleted(const ThreadItem& item);
QString threadItemText(const ThreadItem& item);

// A thread's items as the session asks about them. A thread that holds many rows answers from its
// own rows, so that each new state hands the session a view rather than a copy of every row.
class ThreadItems {
 public:
  virtual ~ThreadItems() = default;
  // The first item with that id (threadItemId).
  virtual std::optional<ThreadItem> find(const QString& id) const = 0;
  // Whether an item with that id is deleted.
  virtual bool deleted(const QString& id) const = 0;
  // The newest item that `accept` takes.
  virtual std::optional<ThreadItem> newest(const std::function<bool(const ThreadItem&)>& accept) const = 0;
};

// A thread's items as a list, oldest first.
class ThreadItemList final : public ThreadItems {
 public:
  explicit ThreadItemList(QList<ThreadItem> items) : items_(std::move(items)) {}
  std::optional<ThreadItem> find(const QString& id) const override;
  bool deleted(const QString& id) const override;
  std::optional<ThreadItem> newest(const std::function<bool(const ThreadItem&)>& accept) const override;

 private:
  QList<ThreadItem> items_;
};

// A one-shot answer to a send or an edit: true when the thread accepted it. The first answer
// counts; when the last copy goes without one, the answer is false.
class SendCompletion {
 public:
  explicit SendCompletion(std::function<void(bool accepted)> onAnswer);
  void complete(bool accepted) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class ComposerAdapter {
 public:
  enum class Kind { chat, channel, secretChannel };
  virtual ~ComposerAdapter() = default;
  virtual Kind kind() const = 0;
  // What the field shows for a message's stored text (tokens turned into labels and picks).
  virtual ComposerDraft draftOf(const QString& text) const { return ComposerDraft{text, {}, std::nullopt}; }
};

// What message sync decides about changing a local message.
class MessageChangeRules {
 public:
  virtual ~MessageChangeRules() = default;
  virtual bool editable(const storage::Message& message, const std::optional<QString>& ownUserId) const = 0;
  virtual bool deletable(const storage::Message& message, bool moderates,
                         const std::optional<QString>& ownUserId) const = 0;
  // The new text still says something: not blank, or the message carries an attachment.
  virtual bool takesWords(const storage::Message& message, const QString& newText) const = 0;
};

// A direct or group chat (its screen's ChatComposer).
class ChatComposerPort : public ComposerAdapter {
 public:
  Kind kind() const final { return Kind::chat; }
  virtual const MessageChangeRules& changeRules() const = 0;
  // True while the peer's account is deleted or the peer is blocked.
  virtual bool cannotSend() const = 0;
  virtual std::optional<QString> selfUserId() const = 0;
  virtual bool moderates() const = 0;
  virtual void sendMessage(QString text, std::optional<storage::Message> replyTo, SendCompletion done) = 0;
  virtual void editMessage(storage::Message message, QString text, SendCompletion done) = 0;
};

// An ordinary channel (its screen's ChannelChatComposer).
class ChannelComposerPort : public ComposerAdapter {
 public:
  Kind kind() const final { return Kind::channel; }
  virtual bool maySend() const = 0;
  // Whether the channel's thread is ready; the rights below hold only then.
  virtual bool isReady() const = 0;
  virtual bool canEdit(const ChannelComposerRow& row) const = 0;
  virtual bool canDelete(const ChannelComposerRow& row) const = 0;
  virtual void sendMessage(QString text, std::optional<ChannelComposerRow> replyTo, SendCompletion done) = 0;
  virtual void editMessage(ChannelComposerRow row, QString text, SendCompletion done) = 0;
  // Scrolls the thread to its newest message.
  virtual void toNewest() = 0;
};

// A secret channel (its screen's SecretChannelComposer).
class SecretChannelComposerPort : public ComposerAdapter {
 public:
  Kind kind() const final { return Kind::secretChannel; }
  virtual const MessageChangeRules& changeRules() const = 0;
  virtual std::optional<QString> selfUserId() const = 0;
  virtual bool moderates() const = 0;
  virtual void sendMessage(QString text, std::optional<storage::Message> replyTo, SendCompletion done) = 0;
  virtual void editMessage(storage::Message message, QString text, SendCompletion done) = 0;
};

// Why the outbox handed a send back, in the relay's terms.
enum class SendHoldReason { rateLimited, tryAgain };

// A text send that the outbox withdrew after a relay hold and handed back to its composer.
struct ReturnedSend {
  QString conversationId;
  QString text;
  std::optional<QString> replyToId;
  SendHoldReason reason = SendHoldReason::rateLimited;
  bool operator==(const ReturnedSend&) const = default;
};

// The outbox's hand-backs, per conversation (the outbox hands a send back only while a listener of
// its conversation is attached).
class OutboxReturns {
 public:
  virtual ~OutboxReturns() = default;
  [[nodiscard]] virtual Subscription returnedSends(const QString& conversationId,
                                                   std::function<void(const ReturnedSend&)> listener) = 0;
};

}  // namespace ravok::composer
