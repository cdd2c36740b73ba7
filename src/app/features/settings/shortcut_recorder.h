#pragma once
// Recording a voice shortcut: the recorder captures one key, key combination or mouse side button
// and hands it on, or refuses it; the refusals; the display name of a shortcut and the line of a
// refusal.
//
// One recording runs in the whole app: starting one stops the other. While it runs, push-to-talk
// and the mute and deafen shortcuts are paused (every begin is paired with one end), and every key
// goes to the recorder alone: an application event filter takes each key event and shortcut
// override before any window, control, dialog or in-app shortcut sees it, and the back and forward
// buttons of the mouse with them. The key that ends a recording is withheld too, and the filter
// leaves a turn of the event loop later (unless a recording has begun again). The keys the filter takes are handed to
// the app's keyboard state (`VoiceInput`), which thus stays true to the keys held.
//
// Main thread. Nothing here logs a key.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <variant>

#include "core/settings/voice_shortcuts.h"
#include "l10n/app_localizations.h"
#include "shared/design/tokens/layout.h"

namespace ravok::roommedia {
class VoiceInput;
}

namespace ravok::settings_screens {

struct TypesCharacter {
  bool operator==(const TypesCharacter&) const = default;
};
struct ModifierAlone {
  bool operator==(const ModifierAlone&) const = default;
};
struct TakenBy {
  settings::ShortcutHolder holder = settings::ShortcutHolder::pushToTalk;
  bool operator==(const TakenBy&) const = default;
};
using ShortcutRefusal = std::variant<TypesCharacter, ModifierAlone, TakenBy>;

// An engine a recording pauses: push-to-talk or the mute and deafen shortcuts. Counted: each
// begin is followed by exactly one end.
class RecordingPause {
 public:
  virtual ~RecordingPause() = default;
  virtual void beginRecording() = 0;
  virtual void endRecording() = 0;
};

class ShortcutRecorder final : public QObject {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(settings::VoiceShortcut)> recorded;
    std::function<void(ShortcutRefusal)> refused;
    // Started or stopped: the control redraws.
    std::function<void()> changed;
  };

  // `strict`: keys that would type a character and lone modifiers are refused.
  ShortcutRecorder(bool strict, RecordingPause& pushToTalk, RecordingPause& toggles, roommedia::VoiceInput& keyboard,
                   Callbacks callbacks, QObject* parent = nullptr);
  ~ShortcutRecorder() override;

  bool recording() const { return recording_; }
  bool strict() const { return strict_; }
  void start();
  void stop(bool notify = true);

  // The recorder recording now, anywhere in the app.
  static ShortcutRecorder* current();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void installFilter();
  void removeFilter();
  bool onKey(QObject* watched, QEvent* event);
  bool onMouse(QEvent* event);
  void pressed(settings::VoiceShortcut shortcut);
  void refuse(ShortcutRefusal refusal);

  bool strict_;
  RecordingPause& pushToTalk_;
  RecordingPause& toggles_;
  roommedia::VoiceInput& keyboard_;
  Callbacks callbacks_;
  bool recording_ = false;
  bool filtering_ = false;
  std::optional<quint32> pendingModifier_;
  bool keysHeld_ = false;
};

// The display text of a shortcut ("Ctrl+Shift+M", "Left Ctrl", "Mouse back button"); modifier
// words follow `platform` ("Win" on Windows, "Meta" on Linux), a one-character key the upper case
// of `locale`.
QString shortcutName(const l10n::AppLocalizations& texts, const QString& locale, design::TargetPlatform platform,
                     const settings::VoiceShortcut& shortcut);

QString shortcutRefusalLine(const l10n::AppLocalizations& texts, design::TargetPlatform platform,
                            const ShortcutRefusal& refusal);

}  // namespace ravok::settings_screens
