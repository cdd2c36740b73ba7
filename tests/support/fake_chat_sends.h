#pragma once
// The send pipeline's verbs as a thread's holder sees them: each answers with a set result, throws
// when told to, or holds until released, and records what was asked.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "core/base/completer.h"
#include "shared/chat/chat_sends.h"

namespace ravok::chats::test {

class FakeSends final : public ChatSends {
 public:
  sync::MessageSendResult next = sync::MessageSendSuccess{};
  bool throwNext = false;
  // While set, each send waits for it.
  std::optional<Completer<void>> hold;
  QStringList calls;

  QCoro::Task<sync::MessageSendResult> answer(QString call) {
    calls << call;
    if (hold) co_await hold->wait();
    if (throwNext) throw std::runtime_error("pipeline broke");
    co_return sync::MessageSendResult(next);
  }
  QCoro::Task<sync::MessageSendResult> send(QString, QString text, std::optional<storage::Message> replyTo) override {
    return answer(QStringLiteral("send:") + text + (replyTo ? QStringLiteral(" reply:") + replyTo->id : QString()));
  }
  QCoro::Task<sync::MessageSendResult> sendEdit(storage::Message m, QString text) override {
    return answer(QStringLiteral("edit:") + m.id + QLatin1Char(':') + text);
  }
  QCoro::Task<sync::MessageSendResult> sendDelete(storage::Message m) override {
    return answer(QStringLiteral("delete:") + m.id);
  }
  QCoro::Task<sync::MessageSendResult> sendReaction(storage::Message m, QString emoji, bool on) override {
    return answer(QStringLiteral("react:") + m.id + emoji + (on ? "+" : "-"));
  }
  QCoro::Task<sync::MessageSendResult> sendAttachment(QString, QString caption, QString name, QByteArray) override {
    return answer(QStringLiteral("attach:") + name + QLatin1Char(':') + caption);
  }
  QCoro::Task<sync::MessageSendResult> retryAttachment(QString id) override {
    return answer(QStringLiteral("retryAttachment:") + id);
  }
  QCoro::Task<bool> cancelAttachment(QString id) override {
    calls << QStringLiteral("cancel:") + id;
    co_return true;
  }
};

}  // namespace ravok::chats::test
