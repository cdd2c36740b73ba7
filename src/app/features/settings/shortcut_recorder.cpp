/*
 * Captures one shortcut through an event filter on the application, and turns shortcuts and
 * refusals into display text. `start()` makes the recorder the app's current one, pauses both
 * engines and installs the filter; key and mouse events then go through `onKey()` and `onMouse()`
 * until one of them ends the recording through `pressed()`, `refuse()` or `stop()`. The recording
 * flag and the filter flag are separate, because the filter outlives the recording by a turn of
 * the event loop. The text functions at the end keep no state and depend on their arguments alone.
 */
#include "features/settings/shortcut_recorder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTextBoundaryFinder>
#include <QWindow>

#include "core/roommedia/voice_input.h"
#include "core/settings/key_events.h"
#include "shared/text/text_helpers.h"

namespace ravok::settings_screens {

using settings::KeyShortcut;
using settings::MouseShortcut;
using settings::MouseSideButton;
using settings::ShortcutModifier;
using settings::ShortcutModifiers;

namespace {

// A QPointer, so the entry turns null by itself if the recorder it names is destroyed.
QPointer<ShortcutRecorder>& currentRecorder() {
  static QPointer<ShortcutRecorder> current;
  return current;
}

constexpr quint32 kSpace = 0x7002C;

// Translates the four modifiers a shortcut can store; other Qt flags, such as the keypad's, are
// dropped.
ShortcutModifiers modifiersOf(Qt::KeyboardModifiers held) {
  ShortcutModifiers out;
  out.setFlag(ShortcutModifier::control, held.testFlag(Qt::ControlModifier));
  out.setFlag(ShortcutModifier::alt, held.testFlag(Qt::AltModifier));
  out.setFlag(ShortcutModifier::shift, held.testFlag(Qt::ShiftModifier));
  out.setFlag(ShortcutModifier::meta, held.testFlag(Qt::MetaModifier));
  return out;
}

bool isSideButton(Qt::MouseButton button) { return button == Qt::BackButton || button == Qt::ForwardButton; }

}  // namespace

ShortcutRecorder::ShortcutRecorder(bool strict, RecordingPause& pushToTalk, RecordingPause& toggles,
                                   roommedia::VoiceInput& keyboard, Callbacks callbacks, QObject* parent)
    : QObject(parent),
      strict_(strict),
      pushToTalk_(pushToTalk),
      toggles_(toggles),
      keyboard_(keyboard),
      callbacks_(std::move(callbacks)) {}

// Qt discards a queued call whose receiver is destroyed, so the removal that `stop()` queues would
// not run here; the filter is taken off directly.
ShortcutRecorder::~ShortcutRecorder() {
  stop(false);
  removeFilter();
}

ShortcutRecorder* ShortcutRecorder::current() { return currentRecorder().data(); }

void ShortcutRecorder::start() {
  // A second start would begin the pauses twice while `stop()` ends them once, leaving the engines
  // paused.
  if (recording_) return;
  // The other recorder stops before this one registers, so its ends come before the begins here.
  // It is told to notify, so that its control redraws as idle.
  if (ShortcutRecorder* other = current(); other && other != this) other->stop(true);
  currentRecorder() = this;
  recording_ = true;
  pendingModifier_.reset();
  // A key still down from pressing Change keeps a following modifier from counting as pressed
  // alone until every key has been let go.
  keysHeld_ = !keyboard_.pressed().isEmpty();
  pushToTalk_.beginRecording();
  toggles_.beginRecording();
  installFilter();
  if (callbacks_.changed) callbacks_.changed();
}

void ShortcutRecorder::stop(bool notify) {
  // Makes repeated stops harmless to the count: the ends below run once for each start.
  if (!recording_) return;
  // Cleared before the engines and callbacks are called, so that code they run already sees the
  // recording as over.
  recording_ = false;
  if (current() == this) currentRecorder() = nullptr;
  // The event being dispatched is still withheld; the filter goes on the next turn, unless a
  // recording has started again by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!recording_) removeFilter();
      },
      Qt::QueuedConnection);
  pushToTalk_.endRecording();
  toggles_.endRecording();
  if (notify && callbacks_.changed) callbacks_.changed();
}

void ShortcutRecorder::installFilter() {
  // The filter may still be in place from a recording that stopped in this same turn; the flag
  // then lets the new recording take it over.
  if (filtering_ || !qApp) return;
  filtering_ = true;
  qApp->installEventFilter(this);
}

void ShortcutRecorder::removeFilter() {
  if (!filtering_) return;
  filtering_ = false;
  if (qApp) qApp->removeEventFilter(this);
}

// Returning true withholds the event from its receiver. After a stop the filter may still be
// installed, but each branch then returns false and input passes as usual.
bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Accepted, so that no shortcut of the app takes the key; the press then comes here.
      if (!recording_) return false;
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (!recording_) return false;
      return onKey(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      if (!recording_) return false;
      return onMouse(event);
    default:
      return false;
  }
}

bool ShortcutRecorder::onKey(QObject* watched, QEvent* event) {
  // A window hands its key events on to its items: the window's copy is the one read; any other
  // receiver's is only withheld.
  if (!qobject_cast<QWindow*>(watched)) return true;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Zero stands for a key that cannot be identified; it is turned down further below.
  const quint32 usage = settings::usageOfKeyEvent(key->nativeScanCode(), key->key()).value_or(0);
  const bool up = event->type() == QEvent::KeyRelease;
  // X11's auto-repeat sends a release before each repeated press: neither counts.
  if (key->isAutoRepeat()) {
    if (!up) keyboard_.key({roommedia::ShortcutKeyEvent::Kind::repeat, usage, key->key(), false});
    return true;
  }
  using Kind = roommedia::ShortcutKeyEvent::Kind;
  // Handed on before the key is judged, because the checks below rely on the keyboard state:
  // `pressed()` must already lack a key that was let go.
  keyboard_.key({up ? Kind::up : Kind::down, usage, key->key(), false});

  if (up) {
    // A modifier counts as pressed alone when it is released, not when it goes down, since until
    // then it may be the start of a combination. Ctrl down and up gives Ctrl alone, or a refusal
    // if strict; Ctrl down and then M ends the recording at M as a combination.
    if (pendingModifier_ && usage == *pendingModifier_) {
      if (strict_) {
        refuse(ModifierAlone{});
      } else {
        pressed(KeyShortcut{usage, {}, std::nullopt});
      }
    } else if (keyboard_.pressed().isEmpty()) {
      keysHeld_ = false;
      pendingModifier_.reset();
    }
    return true;
  }
  // Escape cancels, with or without modifiers, and so can never be recorded.
  if (usage == settings::hid::escape) {
    stop(true);
    return true;
  }
  // An unknown or unbindable key is swallowed and the recording goes on. It also spoils a waiting
  // modifier: Ctrl held with such a key must not be recorded as Ctrl alone on release.
  if (usage == 0 || !KeyShortcut::canBind(usage)) {
    pendingModifier_.reset();
    keysHeld_ = true;
    return true;
  }
  if (KeyShortcut::modifierOf(usage)) {
    // A modifier waits for its release only if nothing else was down. With Ctrl then Shift, Ctrl
    // is waiting, Shift finds `keysHeld_` set and clears it, and releasing both records nothing;
    // the recording continues.
    pendingModifier_ = keysHeld_ ? std::nullopt : std::optional<quint32>(usage);
    keysHeld_ = true;
    return true;
  }
  keysHeld_ = true;
  // The keyboard's state, and the event's own for a modifier pressed before the window had it.
  const ShortcutModifiers modifiers = keyboard_.modifiersHeld() | modifiersOf(key->modifiers());
  const std::optional<QString> label = settings::keyLabelOf(key->key());
  // Just the strict recorder asks whether the key would type a character. For push to talk a bare
  // letter is accepted with an empty modifier set.
  if (strict_ && KeyShortcut::typesCharacter(key->text(), label.value_or(QString()), false, modifiers)) {
    refuse(TypesCharacter{});
  } else {
    pressed(KeyShortcut{usage, modifiers, label});
  }
  return true;
}

bool ShortcutRecorder::onMouse(QEvent* event) {
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // Clicks that Qt synthesizes from touch, and those of a device other than a mouse, never record.
  // An event without a device is taken as the mouse's.
  const bool fromMouse = mouse->source() == Qt::MouseEventNotSynthesized &&
                         (!mouse->device() || mouse->device()->type() == QInputDevice::DeviceType::Mouse);
  // A side button is the recorder's; primary, secondary and middle go on, so Cancel can be clicked.
  const bool side = isSideButton(mouse->button());
  // Releases do not record, but a side button's release is withheld like its press, so no receiver
  // gets half a click.
  if (!fromMouse || event->type() == QEvent::MouseButtonRelease) return side;
  // Reads the buttons held, not the one that changed: a move event names no changed button, so
  // this also catches a side button that was already down when the recording began. With both
  // held, back wins.
  const Qt::MouseButtons buttons = mouse->buttons();
  if (buttons.testFlag(Qt::BackButton)) {
    pressed(MouseShortcut{MouseSideButton::back});
    return true;
  }
  if (buttons.testFlag(Qt::ForwardButton)) {
    pressed(MouseShortcut{MouseSideButton::forward});
    return true;
  }
  return side;
}

void ShortcutRecorder::pressed(settings::VoiceShortcut shortcut) {
  // Stops first, so the receiver finds the recorder idle with the pauses ended, and may start a
  // new recording from the callback.
  stop(true);
  if (callbacks_.recorded) callbacks_.recorded(std::move(shortcut));
}

void ShortcutRecorder::refuse(ShortcutRefusal refusal) {
  // The same order as for a recorded shortcut: the control hears of the stop, and then sets its
  // refusal.
  stop(true);
  if (callbacks_.refused) callbacks_.refused(refusal);
}

// --- names and lines ---

namespace {

// Fixed words, not taken from the translations; just the phrase around a lone modifier is
// translated.
struct ModifierWords {
  const char* control;
  const char* alt;
  const char* shift;
  const char* meta;
};

ModifierWords wordsFor(design::TargetPlatform platform) {
  switch (platform) {
    case design::TargetPlatform::macos:
    case design::TargetPlatform::ios:
      return {"Control", "Option", "Shift", "Command"};
    case design::TargetPlatform::windows:
      return {"Ctrl", "Alt", "Shift", "Win"};
    default:
      return {"Ctrl", "Alt", "Shift", "Meta"};
  }
}

QString modifierWord(ShortcutModifier modifier, design::TargetPlatform platform) {
  const ModifierWords words = wordsFor(platform);
  switch (modifier) {
    case ShortcutModifier::control:
      return QString::fromLatin1(words.control);
    case ShortcutModifier::alt:
      return QString::fromLatin1(words.alt);
    case ShortcutModifier::shift:
      return QString::fromLatin1(words.shift);
    case ShortcutModifier::meta:
      return QString::fromLatin1(words.meta);
  }
  // Reached by a value outside the four cases, which gives an empty word.
  return {};
}

bool isMac(design::TargetPlatform platform) {
  return platform == design::TargetPlatform::macos || platform == design::TargetPlatform::ios;
}

QString macGlyph(ShortcutModifier modifier) {
  switch (modifier) {
    case ShortcutModifier::control:
      return QStringLiteral("⌃");
    case ShortcutModifier::alt:
      return QStringLiteral("⌥");
    case ShortcutModifier::shift:
      return QStringLiteral("⇧");
    case ShortcutModifier::meta:
      return QStringLiteral("⌘");
  }
  return {};
}

// Counts characters as a reader sees them, not QChars: "e" with a combining accent is two QChars
// but its first boundary is at 2, the full size, so it is one. "F5" has its first boundary at 1 of
// 2, so it is not.
bool isOneGrapheme(const QString& text) {
  if (text.isEmpty()) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  return finder.toNextBoundary() == text.size();
}

QString keyName(const l10n::AppLocalizations& texts, const QString& locale, const KeyShortcut& key) {
  // Has to come before the label: a space label would be trimmed to nothing and shown as a bare
  // usage number.
  if (key.usage == kSpace) return texts.text("shortcutSpace");
  const QString label = key.label.value_or(QString()).trimmed();
  // A key without a readable label is still named, by its usage number in decimal.
  if (label.isEmpty()) return texts.text("shortcutKeyUsage").arg(key.usage);
  // "m" is shown as "M", while a longer label such as "Page up" keeps its own case.
  if (isOneGrapheme(label)) return text::upperFor(label, locale);
  return label;
}

}  // namespace

QString shortcutName(const l10n::AppLocalizations& texts, const QString& locale, design::TargetPlatform platform,
                     const settings::VoiceShortcut& shortcut) {
  if (const auto* mouse = std::get_if<MouseShortcut>(&shortcut)) {
    return texts.text(mouse->button == MouseSideButton::back ? "shortcutMouseBack" : "shortcutMouseForward");
  }
  const auto& key = std::get<KeyShortcut>(shortcut);
  // A modifier bound by itself is named by its side, as in "Left Ctrl", and returns before any
  // combination is built.
  if (const auto modifier = key.asModifier()) {
    return texts.text(KeyShortcut::isRightHand(key.usage) ? "shortcutRightModifier" : "shortcutLeftModifier")
        .arg(modifierWord(*modifier, platform));
  }
  const QString name = keyName(texts, locale, key);
  // Mac style puts the glyphs straight before the name with no separator: control, alt and meta
  // with M give "⌃⌥⌘M".
  if (isMac(platform)) {
    QString glyphs;
    for (const ShortcutModifier m :
         {ShortcutModifier::control, ShortcutModifier::alt, ShortcutModifier::shift, ShortcutModifier::meta}) {
      if (key.modifiers.testFlag(m)) glyphs += macGlyph(m);
    }
    return glyphs + name;
  }
  // The order is fixed here, whatever order the keys were pressed in, and it differs from the Mac
  // one: the same shortcut reads "Ctrl+Win+Alt+M" on Windows.
  QStringList parts;
  for (const ShortcutModifier m :
       {ShortcutModifier::control, ShortcutModifier::meta, ShortcutModifier::alt, ShortcutModifier::shift}) {
    if (key.modifiers.testFlag(m)) parts << modifierWord(m, platform);
  }
  parts << name;
  return parts.join(QLatin1Char('+'));
}

QString shortcutRefusalLine(const l10n::AppLocalizations& texts, design::TargetPlatform platform,
                            const ShortcutRefusal& refusal) {
  if (std::holds_alternative<TypesCharacter>(refusal)) {
    return texts.text(isMac(platform) ? "shortcutTypesCharacterMac" : "shortcutTypesCharacter");
  }
  if (std::holds_alternative<ModifierAlone>(refusal)) return texts.text("shortcutModifierAlone");
  // The two other alternatives have returned by now, so `std::get` cannot throw here. A new
  // refusal type needs its own branch above, and a new holder its own case, or its line is empty.
  switch (std::get<TakenBy>(refusal).holder) {
    case settings::ShortcutHolder::pushToTalk:
      return texts.text("shortcutTakenPushToTalk");
    case settings::ShortcutHolder::mute:
      return texts.text("shortcutTakenMute");
    case settings::ShortcutHolder::deafen:
      return texts.text("shortcutTakenDeafen");
    case settings::ShortcutHolder::commandMenu:
      return texts.text("shortcutTakenCommandMenu");
    case settings::ShortcutHolder::destinations:
      return texts.text("shortcutTakenDestinations");
  }
  return {};
}

}  // namespace ravok::settings_screens
