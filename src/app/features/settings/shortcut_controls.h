#pragma once
// The voice page's shortcut controls: the input mode (open microphone or push to talk, with the
// push-to-talk shortcut), the mute and deafen rows, and the notes slot on what global shortcuts
// need of the system. The controls only change the push-to-talk and toggle settings; the engines
// follow those and do the listening. Each control owns one recorder (non-strict for push to talk,
// strict for the rows); a recorded shortcut that another feature holds is refused with the
// holder's line, which stays until the next recording.
//
// Main thread. The services outlive the models.

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "core/settings/voice_shortcuts.h"
#include "features/settings/settings_env.h"
#include "features/settings/shortcut_recorder.h"

namespace ravok::settings_screens {

// The global shortcut service as the controls see it: whether a host watches keys in other apps
// (the scope line shows only then), told of each change, and the request for input monitoring.
class ShortcutScope : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool watchesKeys() const = 0;
  virtual void requestInputMonitoring() = 0;

 signals:
  void changed();
};

struct ShortcutControlParts {
  settings::PushToTalkService* pushToTalk = nullptr;
  settings::ToggleShortcutService* toggles = nullptr;
  RecordingPause* pushToTalkEngine = nullptr;
  RecordingPause* toggleEngine = nullptr;
  roommedia::VoiceInput* keyboard = nullptr;
  ShortcutScope* scope = nullptr;
  design::TargetPlatform platform = design::buildTargetPlatform();
};

// What a shortcut control shows of its field and note; the texts of the current language.
class ShortcutControlBase : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString keyPrefix READ keyPrefix CONSTANT FINAL)
  Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString prompt READ prompt NOTIFY changed FINAL)
  Q_PROPERTY(bool recording READ recording NOTIFY changed FINAL)
  Q_PROPERTY(bool mouse READ mouse NOTIFY changed FINAL)
  Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY changed FINAL)
  Q_PROPERTY(QString refusalLine READ refusalLine NOTIFY changed FINAL)
  Q_PROPERTY(QString changeLabel READ changeLabel NOTIFY changed FINAL)
  Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY changed FINAL)
  QML_ELEMENT
  QML_UNCREATABLE("made by the voice page")
 public:
  ShortcutControlBase(SettingsEnv env, ShortcutControlParts parts, bool strict, QString keyPrefix, QObject* parent);
  ~ShortcutControlBase() override;

  QString keyPrefix() const { return keyPrefix_; }
  virtual QString fieldLabel() const = 0;
  virtual QString prompt() const = 0;
  bool recording() const { return recorder_->recording(); }
  bool mouse() const;
  QString shortcutText() const;
  QString refusalLine() const;
  QString changeLabel() const { return env_.texts().text("shortcutChange"); }
  QString cancelLabel() const { return env_.texts().text("shortcutCancel"); }
  std::optional<ShortcutRefusal> refusal() const { return refusal_; }

  // Change: a recording begins (stopping any other in the app).
  Q_INVOKABLE void change();
  Q_INVOKABLE void cancel() { recorder_->stop(); }
  ShortcutRecorder& recorder() { return *recorder_; }

 signals:
  void changed();

 protected:
  // The shortcut the field shows, or none.
  virtual std::optional<settings::VoiceShortcut> shown() const = 0;
  virtual void record(const settings::VoiceShortcut& shortcut) = 0;
  void setRefusal(std::optional<ShortcutRefusal> refusal);

  SettingsEnv env_;
  ShortcutControlParts parts_;
  QString keyPrefix_;
  std::unique_ptr<ShortcutRecorder> recorder_;
  std::optional<ShortcutRefusal> refusal_;
};

class PushToTalkControlModel final : public ravok::settings_screens::ShortcutControlBase {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the voice page")
  Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
  // [{value, label, enabled, key}]: open mic (0) and push to talk (1)
  Q_PROPERTY(QVariantList options READ options NOTIFY changed FINAL)
  Q_PROPERTY(int selected READ selected NOTIFY changed FINAL)
  Q_PROPERTY(QString line READ line NOTIFY changed FINAL)
  Q_PROPERTY(bool fieldShown READ fieldShown NOTIFY changed FINAL)
 public:
  PushToTalkControlModel(SettingsEnv env, ShortcutControlParts parts, QObject* parent = nullptr);

  QString title() const { return env_.texts().text("inputModeTitle"); }
  QVariantList options() const;
  // Push to talk shows while it is in force or while a recording for it runs.
  bool pushToTalkShown() const;
  int selected() const { return pushToTalkShown() ? 1 : 0; }
  QString line() const;
  bool fieldShown() const { return pushToTalkShown(); }
  QString fieldLabel() const override { return env_.texts().text("shortcutFieldLabel"); }
  QString prompt() const override { return env_.texts().text("pushToTalkPrompt"); }

  Q_INVOKABLE void pick(int value);

 protected:
  std::optional<settings::VoiceShortcut> shown() const override;
  void record(const settings::VoiceShortcut& shortcut) override;
};

class ToggleShortcutRowModel final : public ravok::settings_screens::ShortcutControlBase {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the voice page")
  Q_PROPERTY(bool resetShown READ resetShown NOTIFY changed FINAL)
  Q_PROPERTY(QString resetLabel READ resetLabel NOTIFY changed FINAL)
  // Empty while no host watches keys.
  Q_PROPERTY(QString scopeLine READ scopeLine NOTIFY changed FINAL)
 public:
  ToggleShortcutRowModel(SettingsEnv env, ShortcutControlParts parts, settings::ToggleAction action,
                         QObject* parent = nullptr);

  QString fieldLabel() const override;
  QString prompt() const override { return env_.texts().text("toggleShortcutPrompt"); }
  bool resetShown() const { return parts_.toggles->isRecorded(action_); }
  QString resetLabel() const { return env_.texts().text("shortcutResetDefault"); }
  QString scopeLine() const;

  Q_INVOKABLE void reset();

 protected:
  std::optional<settings::VoiceShortcut> shown() const override;
  void record(const settings::VoiceShortcut& shortcut) override;

 private:
  settings::ToggleAction action_;
  settings::ShortcutHolder self_;
};

// What global shortcuts need of the system: this desktop needs nothing, so the slot stays empty;
// it checks again whenever a shortcut setting changes or the app comes back to the foreground.
class GlobalShortcutNotesModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the voice page")
  Q_PROPERTY(QString note READ note NOTIFY changed FINAL)
 public:
  GlobalShortcutNotesModel(settings::PushToTalkService& pushToTalk, settings::ToggleShortcutService& toggles,
                           QObject* parent = nullptr);
  QString note() const { return {}; }

 signals:
  void changed();
};

}  // namespace ravok::settings_screens
