#pragma once
// What the shortcut controls stand on in tests: the two settings over an in-memory store, paused
// engines that count, the keyboard state, a host that watches keys or not, and a window that keys
// are sent to as xcb would send them (with X keycodes) or as the offscreen platform does (without).

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "core/roommedia/voice_input.h"
#include "core/settings/voice_shortcuts.h"
#include "features/settings/shortcut_controls.h"
#include "support/fake_secure_store.h"

namespace ravok::settings_screens::test {

struct CountingPause final : RecordingPause {
  int depth = 0;
  void beginRecording() override { ++depth; }
  void endRecording() override { depth = std::max(0, depth - 1); }
};

class FakeScope final : public ShortcutScope {
 public:
  bool watching = true;
  int monitoringRequests = 0;
  bool watchesKeys() const override { return watching; }
  void requestInputMonitoring() override { ++monitoringRequests; }
  void set(bool on) {
    watching = on;
    emit changed();
  }
};

// A key as the keyboard sends it: its Qt key, its X keycode and the text it types.
struct SentKey {
  int qt;
  quint32 x;
  const char* text = "";
};
inline const SentKey kCtrlKey{Qt::Key_Control, 37}, kRightCtrlKey{Qt::Key_Control, 105}, kShiftKey{Qt::Key_Shift, 50},
    kEscKey{Qt::Key_Escape, 9, "\x1b"}, kA{Qt::Key_A, 38, "a"}, kM{Qt::Key_M, 58, "m"}, kD{Qt::Key_D, 40, "d"},
    kK{Qt::Key_K, 45, "k"}, kOne{Qt::Key_1, 10, "1"}, kF8{Qt::Key_F8, 74};

struct ShortcutWorld {
  ravok::test::FakeSecureStore store;
  settings::PushToTalkService pushToTalk{store};
  settings::ToggleShortcutService toggles{store};
  CountingPause pttEngine, toggleEngine;
  roommedia::VoiceInput keyboard;
  FakeScope scope;
  QWindow window;
  bool native = true;

  // The keyboard follows every key as the app's does, also the releases after a recording.
  ShortcutWorld() { keyboard.install(); }

  ShortcutControlParts parts() {
    ShortcutControlParts p;
    p.pushToTalk = &pushToTalk;
    p.toggles = &toggles;
    p.pushToTalkEngine = &pttEngine;
    p.toggleEngine = &toggleEngine;
    p.keyboard = &keyboard;
    p.scope = &scope;
    p.platform = design::TargetPlatform::linuxDesktop;
    return p;
  }
  void send(QEvent::Type type, const SentKey& key, Qt::KeyboardModifiers held = {}) {
    QKeyEvent event(type, key.qt, held, native ? key.x : 0, 0, 0, QString::fromLatin1(key.text));
    QCoreApplication::sendEvent(&window, &event);
  }
  // The keys pressed in order, then let go in reverse.
  void chord(std::initializer_list<SentKey> keys) {
    for (const SentKey& k : keys) send(QEvent::KeyPress, k);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) send(QEvent::KeyRelease, *it);
    QCoreApplication::processEvents();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace ravok::settings_screens::test
