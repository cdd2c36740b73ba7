/*
 * Converts shortcuts between values and stored JSON, keeps the push-to-talk and mute/deafen
 * settings, and finds which feature already holds a shortcut. Stored text passes through
 * decodeObject and voiceShortcutFromJson into a service's setting; a change goes the other way,
 * through the service's write, which builds the text and hands it to commit with the new value.
 * Absent or unreadable text becomes the default setting, and a default setting is written as no
 * text at all, so the two directions agree. shortcutHolder reads both services and the built-in
 * shortcuts and compares them with a candidate through sameAs.
 */
#include "core/settings/voice_shortcuts.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBoundaryFinder>

#include "core/base/json_read.h"
#include "core/base/json_write.h"
#include "core/values/audio_values.h"

namespace ravok::settings {

namespace {

// One row per modifier, used for both writing and reading, so a name changed here no longer
// matches text that is already stored.
struct ModifierName {
  ShortcutModifier modifier;
  const char* name;
};
// In the order they are written.
constexpr ModifierName kModifierNames[] = {{ShortcutModifier::control, "control"},
                                           {ShortcutModifier::alt, "alt"},
                                           {ShortcutModifier::shift, "shift"},
                                           {ShortcutModifier::meta, "meta"}};

QString buttonWord(MouseSideButton button) {
  return button == MouseSideButton::back ? QStringLiteral("back") : QStringLiteral("forward");
}

// Walks the table rather than the flags, so equal sets give equal arrays: control and shift
// together (0x5) give control, then shift.
QJsonArray modifierNames(ShortcutModifiers modifiers) {
  QJsonArray names;
  for (const auto& m : kModifierNames) {
    if (modifiers.testFlag(m.modifier)) names.append(QString::fromLatin1(m.name));
  }
  return names;
}

// Works on whole code points, so a surrogate pair is judged as one character. One control
// character or private-use code point (U+E000 to U+F8FF) anywhere makes the whole text
// unprintable.
bool isPrintable(const std::optional<QString>& character) {
  if (!character || character->isEmpty()) return false;
  for (const char32_t c : character->toUcs4()) {
    if (c < 32 || c == 127 || (c >= 0xE000 && c <= 0xF8FF)) return false;
  }
  return true;
}

// Counts graphemes, not UTF-16 units: the first boundary after the start must be the end of the
// text. A letter with a combining accent passes with size 2, while "F1" fails because its first
// boundary is at 1.
bool isSingleCharacter(const QString& label) {
  if (label.isEmpty()) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
  return finder.toNextBoundary() == label.size();
}

// Shifts only A to Z, whatever the locale: "M" (77) becomes "m" (109), and an accented capital
// stays as it is.
QString asciiLower(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  }
  return out;
}

// Gives nullopt alike for no text, text that does not parse and JSON that is not an object, so
// each parse has one failure to handle.
std::optional<QJsonObject> decodeObject(const std::optional<QString>& stored) {
  if (!stored) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
  if (!doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

ShortcutModifiers shortcutModifiersHeldNow() {
  // Queries the keyboard itself; keyboardModifiers() would give the state as of the last event the
  // application received.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  ShortcutModifiers out;
  out.setFlag(ShortcutModifier::control, held.testFlag(Qt::ControlModifier));
  out.setFlag(ShortcutModifier::alt, held.testFlag(Qt::AltModifier));
  out.setFlag(ShortcutModifier::shift, held.testFlag(Qt::ShiftModifier));
  out.setFlag(ShortcutModifier::meta, held.testFlag(Qt::MetaModifier));
  return out;
}

// ---- key and mouse shortcuts ----

QJsonObject KeyShortcut::toJson() const {
  // The usage is widened because QJsonValue takes no unsigned type, and a plain int would turn
  // usages from 0x80000000 up negative.
  QJsonObject o{{QStringLiteral("kind"), QStringLiteral("key")}, {QStringLiteral("usage"), static_cast<qint64>(usage)}};
  if (modifiers) o.insert(QStringLiteral("modifiers"), modifierNames(modifiers));
  if (label) o.insert(QStringLiteral("label"), *label);
  return o;
}

QJsonObject MouseShortcut::toJson() const {
  return QJsonObject{{QStringLiteral("kind"), QStringLiteral("mouse")}, {QStringLiteral("button"), buttonWord(button)}};
}

KeyShortcut KeyShortcut::primary(quint32 physicalKey, QString logicalLabel, bool shift) {
  ShortcutModifiers modifiers(ShortcutModifier::control);
  if (shift) modifiers |= ShortcutModifier::shift;
  return KeyShortcut{physicalKey, modifiers, std::move(logicalLabel)};
}

// The eight modifier usages run control, shift, alt, meta for the left hand, then the same four
// for the right, so each right-hand code is its left-hand one plus 4.
std::optional<ShortcutModifier> KeyShortcut::modifierOf(quint32 physicalKey) {
  switch (physicalKey) {
    case 0x000700E0:
    case 0x000700E4:
      return ShortcutModifier::control;
    case 0x000700E1:
    case 0x000700E5:
      return ShortcutModifier::shift;
    case 0x000700E2:
    case 0x000700E6:
      return ShortcutModifier::alt;
    case 0x000700E3:
    case 0x000700E7:
      return ShortcutModifier::meta;
    default:
      return std::nullopt;
  }
}

bool KeyShortcut::isRightHand(quint32 physicalKey) {
  return physicalKey >= 0x000700E4 && physicalKey <= hid::metaRight;
}

bool KeyShortcut::canBind(quint32 physicalKey) {
  return physicalKey != hid::escape && physicalKey != hid::capsLock && physicalKey != hid::fn &&
         physicalKey != hid::fnLock;
}

// The held modifiers decide in turn: Meta never types, nor does Control without Alt. With neither
// Control nor Alt, a printable character or a one-character label is enough. With Alt, the
// character must differ from the label: Control+Alt on "E" giving "€" types, while Alt on "E"
// giving "e" does not, unless altCountsAsNone is set and Control is up.
bool KeyShortcut::typesCharacter(const std::optional<QString>& character, const QString& label, bool altCountsAsNone,
                                 ShortcutModifiers held) {
  // True only when the character has a value; the last return relies on this before it
  // dereferences it.
  const bool printable = isPrintable(character);
  const bool single = isSingleCharacter(label);
  const bool control = held.testFlag(ShortcutModifier::control);
  const bool alt = held.testFlag(ShortcutModifier::alt);
  if (held.testFlag(ShortcutModifier::meta)) return false;
  if (control && !alt) return false;
  if (!control && !alt) return printable || single;
  if (alt && !control && altCountsAsNone) return printable || single;
  // AltGr (Control+Alt) producing another character types; Alt with a letter giving the same
  // letter does not.
  return printable && *character != label && *character != asciiLower(label);
}

// Leaves the label out because operator== ignores it: keys that compare equal must hash equal, or
// a hash container would hold both.
size_t qHash(const KeyShortcut& shortcut, size_t seed) {
  // The flags value is order-independent by construction.
  return ::qHashMulti(seed, shortcut.usage, static_cast<int>(shortcut.modifiers.toInt()));
}

size_t qHash(const MouseShortcut& shortcut, size_t seed) { return ::qHash(static_cast<int>(shortcut.button), seed); }

size_t qHash(const VoiceShortcut& shortcut, size_t seed) {
  return std::visit([seed](const auto& s) { return qHash(s, seed); }, shortcut);
}

QJsonObject voiceShortcutToJson(const VoiceShortcut& shortcut) {
  return std::visit([](const auto& s) { return s.toJson(); }, shortcut);
}

// Built from a list because QJsonObject sorts its keys and would lose this order. The members must
// stay in step with toJson and voiceShortcutFromJson. Control+Shift+M gives kind, usage 458768
// (0x00070010), modifiers control and shift, then the label.
QString voiceShortcutJsonText(const VoiceShortcut& shortcut) {
  if (const auto* mouse = std::get_if<MouseShortcut>(&shortcut)) {
    return json::orderedObject({{QStringLiteral("kind"), json::compactText(QStringLiteral("mouse"))},
                                {QStringLiteral("button"), json::compactText(buttonWord(mouse->button))}});
  }
  const auto& key = std::get<KeyShortcut>(shortcut);
  QList<std::pair<QString, QString>> members{{QStringLiteral("kind"), json::compactText(QStringLiteral("key"))},
                                             {QStringLiteral("usage"), QString::number(key.usage)}};
  // An empty set is left out; the reader takes a missing member as no modifiers.
  if (key.modifiers) members.append({QStringLiteral("modifiers"), json::compactText(modifierNames(key.modifiers))});
  if (key.label) members.append({QStringLiteral("label"), json::compactText(*key.label)});
  return json::orderedObject(members);
}

std::optional<VoiceShortcut> voiceShortcutFromJson(const QJsonValue& json) {
  if (!json.isObject()) return std::nullopt;
  const QJsonObject o = json.toObject();
  const QJsonValue kind = o.value(QStringLiteral("kind"));
  if (kind == QJsonValue(QStringLiteral("key"))) {
    const QJsonValue usage = o.value(QStringLiteral("usage"));
    // The upper bound keeps the cast below defined, as a double beyond the range of quint32 has no
    // valid conversion: 4294967295 passes, 4294967296 does not. Zero is refused too.
    if (!json::isInteger(usage) || usage.toDouble() <= 0 || usage.toDouble() > 0xFFFFFFFF) return std::nullopt;
    KeyShortcut key;
    key.usage = static_cast<quint32>(usage.toDouble());
    const QJsonValue modifiers = o.value(QStringLiteral("modifiers"));
    // Lenient where the usage is strict: a value that is not an array counts as no modifiers,
    // unknown names are skipped, and a repeated name sets the same flag again.
    if (modifiers.isArray()) {
      for (const QJsonValue& entry : modifiers.toArray()) {
        for (const auto& m : kModifierNames) {
          if (entry == QJsonValue(QString::fromLatin1(m.name))) key.modifiers |= m.modifier;
        }
      }
    }
    const QJsonValue label = o.value(QStringLiteral("label"));
    // An empty label is dropped, so that two keys with empty labels cannot match each other by
    // label.
    if (label.isString() && !label.toString().isEmpty()) key.label = label.toString();
    return key;
  }
  if (kind == QJsonValue(QStringLiteral("mouse"))) {
    const QJsonValue button = o.value(QStringLiteral("button"));
    if (button == QJsonValue(QStringLiteral("back"))) return MouseShortcut{MouseSideButton::back};
    if (button == QJsonValue(QStringLiteral("forward"))) return MouseShortcut{MouseSideButton::forward};
  }
  return std::nullopt;
}

bool sameAs(const VoiceShortcut& candidate, const VoiceShortcut& other, bool byLabel) {
  if (const auto* mouse = std::get_if<MouseShortcut>(&candidate)) {
    const auto* otherMouse = std::get_if<MouseShortcut>(&other);
    return otherMouse && otherMouse->button == mouse->button;
  }
  const auto& key = std::get<KeyShortcut>(candidate);
  const auto* otherKey = std::get_if<KeyShortcut>(&other);
  if (!otherKey || otherKey->modifiers != key.modifiers) return false;
  // Without the first test, two keys that both lack a label would compare equal. The comparison is
  // case-sensitive, so "k" does not match "K".
  if (byLabel) return key.label && key.label == otherKey->label;
  return key.usage == otherKey->usage;
}

// ---- push-to-talk ----

PushToTalkService::PushToTalkService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<PushToTalkSetting>(store, storage::setting_keys::pushToTalk, PushToTalkSetting{}, parent) {}

bool PushToTalkService::isOn() const { return value().mode == InputMode::pushToTalk && value().shortcut; }

PushToTalkSetting PushToTalkService::parse(const std::optional<QString>& stored) const {
  const auto object = decodeObject(stored);
  if (!object) return {};
  PushToTalkSetting setting;
  setting.shortcut = voiceShortcutFromJson(object->value(QStringLiteral("shortcut")));
  const bool pushToTalk = object->value(QStringLiteral("mode")) == QJsonValue(QStringLiteral("pushToTalk"));
  // Push-to-talk stands only with a readable shortcut; otherwise the mode falls back to open mic.
  // A shortcut stored with open mic is still kept.
  setting.mode = pushToTalk && setting.shortcut ? InputMode::pushToTalk : InputMode::openMic;
  return setting;
}

QCoro::Task<void> PushToTalkService::choosePushToTalk(std::optional<VoiceShortcut> shortcut) {
  auto chosen = shortcut ? shortcut : value().shortcut;
  if (!chosen) return nothing();
  return write(PushToTalkSetting{InputMode::pushToTalk, std::move(chosen)});
}

QCoro::Task<void> PushToTalkService::chooseOpenMic() {
  return write(PushToTalkSetting{InputMode::openMic, value().shortcut});
}

// Open mic without a shortcut equals the default and is committed with no text, which parse turns
// back into that default. The text is built before next is moved away.
QCoro::Task<void> PushToTalkService::write(PushToTalkSetting next) {
  std::optional<QString> text;
  if (next.mode == InputMode::pushToTalk || next.shortcut) {
    QList<std::pair<QString, QString>> members{
        {QStringLiteral("mode"), json::compactText(next.mode == InputMode::pushToTalk ? QStringLiteral("pushToTalk")
                                                                                      : QStringLiteral("openMic"))}};
    if (next.shortcut) members.append({QStringLiteral("shortcut"), voiceShortcutJsonText(*next.shortcut)});
    text = json::orderedObject(members);
  }
  return commit(std::move(next), std::move(text));
}

// ---- mute and deafen ----

ToggleShortcutService::ToggleShortcutService(storage::SecureStore& store, QObject* parent)
    : StoredSetting<ToggleShortcutSetting>(store, storage::setting_keys::toggleShortcuts, ToggleShortcutSetting{},
                                           parent) {}

// The two members are read independently: a malformed one becomes nullopt, which means the
// built-in shortcut, and leaves the other intact.
ToggleShortcutSetting ToggleShortcutService::parse(const std::optional<QString>& stored) const {
  const auto object = decodeObject(stored);
  if (!object) return {};
  return ToggleShortcutSetting{voiceShortcutFromJson(object->value(QStringLiteral("mute"))),
                               voiceShortcutFromJson(object->value(QStringLiteral("deafen")))};
}

KeyShortcut ToggleShortcutService::defaultOf(ToggleAction action) {
  return action == ToggleAction::mute ? KeyShortcut::primary(hid::keyM, QStringLiteral("M"), true)
                                      : KeyShortcut::primary(hid::keyD, QStringLiteral("D"), true);
}

// Recording the same keys as the built-in shortcut still counts as recorded, and shortcutHolder
// then matches them by usage instead of by label.
bool ToggleShortcutService::isRecorded(ToggleAction action) const {
  return (action == ToggleAction::mute ? value().mute : value().deafen).has_value();
}

VoiceShortcut ToggleShortcutService::shortcutOf(ToggleAction action) const {
  const auto& recorded = action == ToggleAction::mute ? value().mute : value().deafen;
  if (recorded) return *recorded;
  return defaultOf(action);
}

// Copies the whole setting and changes one side, so the other action keeps its shortcut. It stores
// what it is given; conflicts are looked up separately with shortcutHolder.
QCoro::Task<void> ToggleShortcutService::record(ToggleAction action, VoiceShortcut shortcut) {
  ToggleShortcutSetting next = value();
  (action == ToggleAction::mute ? next.mute : next.deafen) = std::move(shortcut);
  return write(std::move(next));
}

QCoro::Task<void> ToggleShortcutService::reset(ToggleAction action) {
  ToggleShortcutSetting next = value();
  (action == ToggleAction::mute ? next.mute : next.deafen) = std::nullopt;
  return write(std::move(next));
}

QCoro::Task<void> ToggleShortcutService::write(ToggleShortcutSetting next) {
  std::optional<QString> text;
  if (next.mute || next.deafen) {
    QList<std::pair<QString, QString>> members;
    if (next.mute) members.append({QStringLiteral("mute"), voiceShortcutJsonText(*next.mute)});
    if (next.deafen) members.append({QStringLiteral("deafen"), voiceShortcutJsonText(*next.deafen)});
    text = json::orderedObject(members);
  }
  return commit(std::move(next), std::move(text));
}

// ---- who holds a shortcut ----

KeyShortcut commandMenuShortcut() { return KeyShortcut::primary(hid::keyK, QStringLiteral("K")); }

// Takes 1 to 9, whose usages are consecutive: 9 gives 0x0007001E + 8 = 0x00070026. Outside that
// range the usage and the label no longer name the same digit key.
KeyShortcut destinationShortcut(int number) {
  return KeyShortcut::primary(hid::digit1 + static_cast<quint32>(number - 1), QString::number(number));
}

std::optional<ShortcutHolder> shortcutHolder(const VoiceShortcut& candidate, const PushToTalkService& pushToTalk,
                                             ShortcutHolder asking, const ToggleShortcutService& toggles,
                                             bool isDefault) {
  struct Listed {
    ShortcutHolder holder;
    VoiceShortcut shortcut;
    bool byLabel;
  };
  // The order matters: the first match is the one reported, so push-to-talk comes before mute and
  // deafen, and the built-in entries come last.
  std::vector<Listed> listed;
  // Listed whatever the mode, so a shortcut kept during open mic stays reserved for switching
  // back.
  if (const auto& ptt = pushToTalk.setting().shortcut) listed.push_back({ShortcutHolder::pushToTalk, *ptt, false});
  for (const auto& [holder, action] :
       {std::pair{ShortcutHolder::mute, ToggleAction::mute}, std::pair{ShortcutHolder::deafen, ToggleAction::deafen}}) {
    listed.push_back({holder, toggles.shortcutOf(action), !toggles.isRecorded(action)});
  }
  listed.push_back({ShortcutHolder::commandMenu, commandMenuShortcut(), true});
  for (int n = 1; n <= 9; ++n) listed.push_back({ShortcutHolder::destinations, destinationShortcut(n), true});

  for (const auto& entry : listed) {
    // Skips the asker's own entries, so recording its present shortcut again is no conflict; for
    // destinations this skips all nine.
    if (entry.holder == asking) continue;
    // For example, Control+Shift with a key labelled "M" but another usage than hid::keyM
    // conflicts with the built-in mute shortcut. Once mute has been recorded on hid::keyM, the
    // same candidate conflicts only if isDefault is set and the recorded label is "M" too.
    if (sameAs(candidate, entry.shortcut, isDefault || entry.byLabel)) return entry.holder;
  }
  return std::nullopt;
}

}  // namespace ravok::settings
