#pragma once
// Fakes of the chat thread's ports: sends that answer with a set result or hold until released,
// a screen whose focus and conversation the test sets, a socket that records or refuses "read"
// frames, and a read-receipt setting.

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <stdexcept>

#include "core/base/broadcast.h"
#include "core/base/completer.h"
#include "features/chat/chat_ports.h"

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

class FakeScreen final : public ChatScreen {
 public:
  bool focused = true;
  QString viewing;

  bool windowFocused() const override { return focused; }
  Subscription onWindowFocused(std::function<void()> listener) override {
    return focus_.listen([listener](const bool&) { listener(); });
  }
  bool isViewingConversation(const QString& id) const override { return viewing == id; }
  Subscription onScreenChanges(std::function<void()> listener) override {
    return screens_.listen([listener](const bool&) { listener(); });
  }
  void focus() {
    focused = true;
    focus_.publish(true);
  }
  void show(const QString& id) {
    viewing = id;
    screens_.publish(true);
  }
  bool listened() const { return focus_.hasListeners() || screens_.hasListeners(); }

 private:
  Broadcast<bool> focus_;
  Broadcast<bool> screens_;
};

class FakeFrames final : public ReadFrames {
 public:
  bool down = false;
  QList<QPair<QString, qint64>> sent;
  void sendRead(const QString& id, qint64 ms) override {
    if (down) throw std::runtime_error("socket down");
    sent.append({id, ms});
  }
};

class FakeReceipts final : public ReadReceiptsSetting {
 public:
  bool on = true;
  bool enabled() const override { return on; }
  Subscription watch(std::function<void(bool)> listener) override { return values_.listen(listener); }
  void set(bool value) {
    on = value;
    values_.publish(value);
  }

 private:
  Broadcast<bool> values_;
};

}  // namespace ravok::chats::test
