#pragma once
// Test adapters of the three kinds of thread, change rules as message sync states them, and an
// outbox view whose counts, hand-backs and reply targets the test drives.

#include <QHash>
#include <QList>

#include "shared/composer/composer_session.h"

namespace ravok::composer::test {

struct Request {
  QString text;
  std::optional<ThreadItem> replyTo;  // sends
  std::optional<ThreadItem> edited;   // edits
  std::optional<SendCompletion> done;
};

// The change rules of local messages: own, no system row, not deleted, not unreadable, not
// forwarded, with text, neither queued nor failed (editing); own or moderated (deleting).
class RuleBook final : public MessageChangeRules {
 public:
  static bool settled(const storage::Message& m) {
    return m.msgType != 100 && m.msgType != 101 && !m.deletedBy && m.status != 0 && m.status != 4;
  }
  bool editable(const storage::Message& m, const std::optional<QString>& own) const override {
    return own && m.senderId == *own && settled(m) && !m.unreadable && !m.forwarded && !m.content.isEmpty();
  }
  bool deletable(const storage::Message& m, bool moderates, const std::optional<QString>& own) const override {
    return own && (m.senderId == *own || moderates) && settled(m);
  }
  bool takesWords(const storage::Message& m, const QString& text) const override {
    return !text.trimmed().isEmpty() || m.attachment.has_value();
  }
};

// A thread of local messages that records its requests, for the chat and the secret channel.
template <typename Port>
class MessageThreadFake : public Port {
 public:
  const MessageChangeRules& changeRules() const override { return rules; }
  std::optional<QString> selfUserId() const override { return self; }
  bool moderates() const override { return moderator; }
  void sendMessage(QString text, std::optional<storage::Message> replyTo, SendCompletion done) override {
    std::optional<ThreadItem> target;
    if (replyTo) target = ThreadItem(*replyTo);
    requests.append(Request{text, target, std::nullopt, std::move(done)});
  }
  void editMessage(storage::Message message, QString text, SendCompletion done) override {
    requests.append(Request{text, std::nullopt, ThreadItem(message), std::move(done)});
  }
  // Answers the oldest open request.
  void answer(bool accepted) { requests.takeFirst().done->complete(accepted); }

  RuleBook rules;
  std::optional<QString> self = QStringLiteral("me");
  bool moderator = false;
  QList<Request> requests;
};

class FakeChat final : public MessageThreadFake<ChatComposerPort> {
 public:
  bool cannotSend() const override { return blocked; }
  bool blocked = false;
};

using FakeSecretChannel = MessageThreadFake<SecretChannelComposerPort>;

// Channel drafts turn "<@id>" tokens back into "@name" labels with picks.
class FakeChannel final : public ChannelComposerPort {
 public:
  ComposerDraft draftOf(const QString& text) const override;
  bool maySend() const override { return may; }
  bool isReady() const override { return ready; }
  bool canEdit(const ChannelComposerRow& row) const override {
    return row.serverId && row.senderId == QLatin1String("me") && !row.deleted &&
           row.kind == ChannelComposerRow::Kind::message && !row.text.isEmpty();
  }
  bool canDelete(const ChannelComposerRow& row) const override { return row.serverId && !row.deleted; }
  void sendMessage(QString text, std::optional<ChannelComposerRow> replyTo, SendCompletion done) override {
    std::optional<ThreadItem> target;
    if (replyTo) target = ThreadItem(*replyTo);
    requests.append(Request{text, target, std::nullopt, std::move(done)});
  }
  void editMessage(ChannelComposerRow row, QString text, SendCompletion done) override {
    requests.append(Request{text, std::nullopt, ThreadItem(row), std::move(done)});
  }
  void toNewest() override { ++scrolledToNewest; }
  // Answers the oldest open request.
  void answer(bool accepted) { requests.takeFirst().done->complete(accepted); }

  QHash<QString, QString> names{{QStringLiteral("u1"), QStringLiteral("Ada")}};
  bool may = true;
  bool ready = true;
  int scrolledToNewest = 0;
  QList<Request> requests;
};

class FakeOutbox final : public MessageOutbox {
 public:
  const QString& conversationId() const override { return id; }
  Subscription returned(std::function<void(const ReturnedSend&)> listener) override {
    return returns.listen(std::move(listener));
  }
  QCoro::Task<std::optional<storage::Message>> replyTarget(QString messageId) override {
    co_return messages.contains(messageId) ? std::optional<storage::Message>(messages.value(messageId)) : std::nullopt;
  }
  Subscription pendingCount(std::function<void(int)> listener) override {
    listener(count);
    return counts.listen(std::move(listener));
  }
  void setCount(int n) {
    count = n;
    counts.publish(n);
  }

  QString id = QStringLiteral("c1");
  int count = 0;
  Broadcast<int> counts;
  Broadcast<ReturnedSend> returns;
  QHash<QString, storage::Message> messages;
};

// A local message row: own by default, sent, with text.
storage::Message message(const QString& id, const QString& text = QStringLiteral("hello"),
                         const QString& sender = QStringLiteral("me"));
ChannelComposerRow channelRow(qint64 serverId, const QString& text = QStringLiteral("hello"),
                              const QString& sender = QStringLiteral("me"));

}  // namespace ravok::composer::test
