/*
 * Turns recordings and clicks on the voice page into writes to the push-to-talk and toggle
 * settings. The base class owns the recorder and the current refusal; its subclasses supply the
 * shortcut to show and decide what a recording does. `change()` starts the recorder, which stops
 * itself before it hands a shortcut to `record()`; that either sets a refusal or starts a detached
 * write. The view is not updated by the write directly: the service's changed signal comes back
 * through the control's own `changed`, and the getters are then read anew.
 */
#include "features/settings/shortcut_controls.h"

#include <QGuiApplication>

#include "core/base/task.h"

namespace ravok::settings_screens {

using settings::InputMode;
using settings::ShortcutHolder;
using settings::ToggleAction;
using settings::VoiceShortcut;

namespace {

// Becomes the end of the row's key prefix, as in "voice_video_mute"; a value other than mute
// yields "deafen".
QString nameOfAction(ToggleAction action) {
  return action == ToggleAction::mute ? QStringLiteral("mute") : QStringLiteral("deafen");
}

}  // namespace

// --- the field and note every control shares ---

ShortcutControlBase::ShortcutControlBase(SettingsEnv env, ShortcutControlParts parts, bool strict, QString keyPrefix,
                                         QObject* parent)
    : QObject(parent), env_(env), parts_(parts), keyPrefix_(std::move(keyPrefix)) {
  // The callbacks hold a bare `this`, which works because the recorder is owned by this object.
  // `record()` is virtual, but the recorder calls it from key and mouse events, after the subclass
  // has been built.
  ShortcutRecorder::Callbacks callbacks;
  callbacks.recorded = [this](VoiceShortcut shortcut) { record(shortcut); };
  callbacks.refused = [this](ShortcutRefusal refusal) { setRefusal(refusal); };
  callbacks.changed = [this] { emit changed(); };
  // Both engines and the keyboard are dereferenced here, and the two services are used without a
  // check elsewhere, so these five pointers must be set. Just `scope` may be null.
  recorder_ = std::make_unique<ShortcutRecorder>(strict, *parts_.pushToTalkEngine, *parts_.toggleEngine,
                                                 *parts_.keyboard, std::move(callbacks));
  // Signal to signal: the control keeps no copy of settings or texts, so telling the view to read
  // again is enough.
  connect(parts_.pushToTalk, &settings::SettingsService::changed, this, &ShortcutControlBase::changed);
  connect(parts_.toggles, &settings::SettingsService::changed, this, &ShortcutControlBase::changed);
  connect(&env_.translations, &l10n::Translations::changed, this, &ShortcutControlBase::changed);
  if (parts_.scope) connect(parts_.scope, &ShortcutScope::changed, this, &ShortcutControlBase::changed);
}

// Ends the pauses of a running recording without a notification: the subclass part is already
// destroyed here, and a listener reading `fieldLabel` or `prompt` would reach a pure virtual.
ShortcutControlBase::~ShortcutControlBase() { recorder_->stop(false); }

bool ShortcutControlBase::mouse() const {
  const auto shortcut = shown();
  return shortcut && std::holds_alternative<settings::MouseShortcut>(*shortcut);
}

QString ShortcutControlBase::shortcutText() const {
  if (recording()) return {};
  const auto shortcut = shown();
  if (!shortcut) return {};
  const l10n::AppLocalizations texts = env_.texts();
  return shortcutName(texts, texts.localeName(), parts_.platform, *shortcut);
}

QString ShortcutControlBase::refusalLine() const {
  return refusal_ ? shortcutRefusalLine(env_.texts(), parts_.platform, *refusal_) : QString();
}

// The old refusal goes first, so its line is not shown beside the new recording. If this recorder
// is already running, `start()` does nothing and the recording goes on.
void ShortcutControlBase::change() {
  setRefusal(std::nullopt);
  recorder_->start();
}

// Refusals compare by value: a second "taken by mute" emits nothing, while a change from "taken by
// mute" to "taken by deafen" does.
void ShortcutControlBase::setRefusal(std::optional<ShortcutRefusal> refusal) {
  if (refusal == refusal_) return;
  refusal_ = refusal;
  emit changed();
}

// --- input mode ---

PushToTalkControlModel::PushToTalkControlModel(SettingsEnv env, ShortcutControlParts parts, QObject* parent)
    : ShortcutControlBase(env, parts, false, QStringLiteral("voice_video_push_to_talk"), parent) {}

// Counting the recording makes the choice move to push to talk at once when nothing is remembered,
// although the setting is still off. Cancelling then brings it back to open mic without any write.
bool PushToTalkControlModel::pushToTalkShown() const { return parts_.pushToTalk->isOn() || recording(); }

QVariantList PushToTalkControlModel::options() const {
  const l10n::AppLocalizations texts = env_.texts();
  const auto option = [](int value, const QString& label, const char* name) {
    return QVariantMap{{QStringLiteral("value"), value},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("enabled"), true},
                       {QStringLiteral("key"), QStringLiteral("voice_video_input_mode-") + QLatin1String(name)}};
  };
  return {option(0, texts.text("inputModeOpenMic"), "openMic"),
          option(1, texts.text("inputModePushToTalk"), "pushToTalk")};
}

QString PushToTalkControlModel::line() const {
  return env_.texts().text(pushToTalkShown() ? "inputModePushToTalkLine" : "inputModeOpenMicLine");
}

std::optional<VoiceShortcut> PushToTalkControlModel::shown() const { return parts_.pushToTalk->setting().shortcut; }

void PushToTalkControlModel::pick(int value) {
  // The recording is stopped before the mode is written; otherwise a key pressed afterwards would
  // still reach `record()` and switch push to talk back on.
  if (value == 0) {
    recorder_->stop();
    setRefusal(std::nullopt);
    runDetached(QStringLiteral("choosing open mic"), parts_.pushToTalk->chooseOpenMic());
    return;
  }
  // Picking the mode again neither rewrites the setting nor restarts a recording and its pauses.
  if (parts_.pushToTalk->isOn() || recording()) return;
  // The setting can hold a shortcut while the mode is off, so push to talk can come back without a
  // new recording.
  if (parts_.pushToTalk->setting().shortcut) {
    runDetached(QStringLiteral("choosing push to talk"), parts_.pushToTalk->choosePushToTalk());
    if (parts_.scope) parts_.scope->requestInputMonitoring();
    return;
  }
  // Nothing remembered: the mode stays open mic until a shortcut is recorded.
  change();
}

void PushToTalkControlModel::record(const VoiceShortcut& shortcut) {
  // A refusal writes nothing, so the earlier mode and shortcut stay. The recorder has already
  // stopped by now: if push to talk was off, the control falls back to open mic while the refusal
  // is set.
  if (const auto holder =
          settings::shortcutHolder(shortcut, *parts_.pushToTalk, ShortcutHolder::pushToTalk, *parts_.toggles)) {
    setRefusal(TakenBy{*holder});
    return;
  }
  // One call stores the shortcut and chooses the mode, so a first recording needs no further pick.
  runDetached(QStringLiteral("choosing push to talk"), parts_.pushToTalk->choosePushToTalk(shortcut));
  if (parts_.scope) parts_.scope->requestInputMonitoring();
}

// --- mute and deafen ---

ToggleShortcutRowModel::ToggleShortcutRowModel(SettingsEnv env, ShortcutControlParts parts, ToggleAction action,
                                               QObject* parent)
    : ShortcutControlBase(env, parts, true, QStringLiteral("voice_video_") + nameOfAction(action), parent),
      action_(action),
      self_(action == ToggleAction::mute ? ShortcutHolder::mute : ShortcutHolder::deafen) {}

QString ToggleShortcutRowModel::fieldLabel() const {
  return env_.texts().text(action_ == ToggleAction::mute ? "muteShortcutLabel" : "deafenShortcutLabel");
}

QString ToggleShortcutRowModel::scopeLine() const {
  // Without a scope object the line is empty, just as when its host watches no keys.
  if (!parts_.scope || !parts_.scope->watchesKeys()) return {};
  // Recorded shortcuts go to the host during calls; the built-ins stay in the window.
  return env_.texts().text(parts_.toggles->isRecorded(action_) ? "shortcutScopeGlobal" : "shortcutScopeWindow");
}

std::optional<VoiceShortcut> ToggleShortcutRowModel::shown() const { return parts_.toggles->shortcutOf(action_); }

void ToggleShortcutRowModel::record(const VoiceShortcut& shortcut) {
  // `self_` names this row as the one asking, so the check can tell its own shortcut from one held
  // by another feature.
  if (const auto holder = settings::shortcutHolder(shortcut, *parts_.pushToTalk, self_, *parts_.toggles)) {
    setRefusal(TakenBy{*holder});
    return;
  }
  runDetached(QStringLiteral("recording a toggle shortcut"), parts_.toggles->record(action_, shortcut));
  if (parts_.scope) parts_.scope->requestInputMonitoring();
}

void ToggleShortcutRowModel::reset() {
  // The default is checked like a fresh recording, since another feature may have taken it while
  // this row used a different shortcut. If so, the recorded shortcut stays and the holder is
  // named.
  const VoiceShortcut fallback = settings::ToggleShortcutService::defaultOf(action_);
  if (const auto holder = settings::shortcutHolder(fallback, *parts_.pushToTalk, self_, *parts_.toggles, true)) {
    setRefusal(TakenBy{*holder});
    return;
  }
  setRefusal(std::nullopt);
  runDetached(QStringLiteral("resetting a toggle shortcut"), parts_.toggles->reset(action_));
}

// --- notes ---

GlobalShortcutNotesModel::GlobalShortcutNotesModel(settings::PushToTalkService& pushToTalk,
                                                   settings::ToggleShortcutService& toggles, QObject* parent)
    : QObject(parent) {
  connect(&pushToTalk, &settings::SettingsService::changed, this, &GlobalShortcutNotesModel::changed);
  connect(&toggles, &settings::SettingsService::changed, this, &GlobalShortcutNotesModel::changed);
  // The cast gives null when the application object is a plain QCoreApplication; the model then
  // follows the two services alone.
  if (auto* gui = qobject_cast<QGuiApplication*>(qApp)) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // Leaving the foreground emits nothing; just the return to it makes the view read the note
      // again.
      if (state == Qt::ApplicationActive) emit changed();
    });
  }
}

}  // namespace ravok::settings_screens
