#pragma once
// The keyboard and the mouse as the voice shortcuts see them, from one application event filter:
// the physical keys held now (as USB HID usages, from the X keycode through one table, or from the
// Qt key on a US layout for an event without one: synthesized, or the offscreen platform's), each key
// event handed to every key handler (an event that one of them takes, with its repeats and its
// release, reaches no other handler of the app), and the pointer's buttons handed to the pointer
// routes (never consumed). When the app's windows lose the keyboard, the keys still held are let
// go as synthesized releases: a key released elsewhere sends the window no key-up, and a stale key
// must never hold push-to-talk open.
//
// Main thread.

#include <QObject>
#include <QSet>
#include <functional>
#include <vector>

#include "core/base/broadcast.h"
#include "core/settings/voice_shortcuts.h"

namespace ravok::roommedia {

struct ShortcutKeyEvent {
  enum class Kind { down, repeat, up };
  Kind kind = Kind::down;
  quint32 usage = 0;   // HID usage; 0 for a key outside the table
  int logicalKey = 0;  // Qt::Key in the user's layout
  bool synthesized = false;
};

// Qt's side buttons: back 8, forward 16.
inline constexpr int kBackButtonBit = 0x08;
inline constexpr int kForwardButtonBit = 0x10;

struct VoicePointerEvent {
  enum class Kind { down, move, up, hover, removed, cancelled };
  Kind kind = Kind::move;
  bool mouse = true;
  quint64 device = 0;
  int buttons = 0;
};

class VoiceInput final : public QObject {
  Q_OBJECT
 public:
  using KeyHandler = std::function<bool(const ShortcutKeyEvent&)>;
  using PointerRoute = std::function<void(const VoicePointerEvent&)>;

  explicit VoiceInput(QObject* parent = nullptr);
  ~VoiceInput() override;

  // Filters the application's events from now on.
  void install();

  [[nodiscard]] Subscription addKeyHandler(KeyHandler handler);
  [[nodiscard]] Subscription addPointerRoute(PointerRoute route);

  const QSet<quint32>& pressed() const { return pressed_; }
  bool isPressed(quint32 usage) const { return pressed_.contains(usage); }
  // The modifiers whose left or right key is held now.
  settings::ShortcutModifiers modifiersHeld() const;

  // What the filter does with one event; true when a handler took it.
  bool key(ShortcutKeyEvent event);
  void pointer(const VoicePointerEvent& event);
  // The app's windows lost the keyboard: every held key is released, synthesized.
  void keyboardLost();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Handlers;
  std::shared_ptr<Handlers> handlers_;
  QSet<quint32> pressed_;
  QSet<quint32> taken_;  // keys whose last press a handler took
  bool installed_ = false;
};

}  // namespace ravok::roommedia
