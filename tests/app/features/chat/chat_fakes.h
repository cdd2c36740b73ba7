/*
 * These fakes have two controls: assigning a public field silently changes the next answer, while
 * focus(), show() and set() also notify listeners. Tests choose between them to decide whether the
 * code under test is woken.
 */
#pragma once
// Fakes of the chat thread's ports (its sends are in support/fake_chat_sends.h): a screen whose
// focus and conversation the test sets, a socket that records or refuses "read" frames, and a
// read-receipt setting.

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <stdexcept>

#include "core/base/broadcast.h"
#include "core/base/completer.h"
#include "features/chat/chat_ports.h"
#include "support/fake_chat_sends.h"

namespace ravok::chats::test {

class FakeScreen final : public ChatScreen {
 public:
  bool focused = true;
  QString viewing;

  bool windowFocused() const override { return focused; }
  Subscription onWindowFocused(std::function<void()> listener) override {
    // The published bool only wakes the listener, which takes no argument and has to ask the
    // screen for its state.
    return focus_.listen([listener](const bool&) { listener(); });
  }
  bool isViewingConversation(const QString& id) const override { return viewing == id; }
  Subscription onScreenChanges(std::function<void()> listener) override {
    return screens_.listen([listener](const bool&) { listener(); });
  }
  void focus() {
    // The field changes before the publish, so a listener that queries at once sees the new value.
    focused = true;
    focus_.publish(true);
  }
  void show(const QString& id) {
    viewing = id;
    screens_.publish(true);
  }
  // Turns false once both kinds of subscription are gone, which is how a test sees that a closed
  // holder let go.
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
    // Throwing before the append keeps refused frames out of the record.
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
