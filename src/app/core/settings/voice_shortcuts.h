#pragma once
// Voice shortcuts: a keyboard key (by its USB HID usage) with modifiers, or a side button of the
// mouse; their JSON form; the push-to-talk and mute/deafen settings that keep them; the rules by
// which a recorder accepts a key; and the lookup of the feature that already holds a shortcut.

#include <QFlags>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <variant>

#include "core/settings/settings_service.h"
#include "core/storage/store_keys.h"

namespace ravok::settings {

enum class ShortcutModifier { control = 0x1, alt = 0x2, shift = 0x4, meta = 0x8 };
Q_DECLARE_FLAGS(ShortcutModifiers, ShortcutModifier)

// The modifiers held on the hardware keyboard now.
ShortcutModifiers shortcutModifiersHeldNow();

// HID usages (page in the upper 16 bits) of the keys these rules name.
namespace hid {
inline constexpr quint32 escape = 0x00070029;
inline constexpr quint32 capsLock = 0x00070039;
inline constexpr quint32 fn = 0x00000012;
inline constexpr quint32 fnLock = 0x00000013;
inline constexpr quint32 keyD = 0x00070007;
inline constexpr quint32 keyK = 0x0007000E;
inline constexpr quint32 keyM = 0x00070010;
inline constexpr quint32 digit1 = 0x0007001E;
inline constexpr quint32 controlLeft = 0x000700E0;
inline constexpr quint32 metaRight = 0x000700E7;
}  // namespace hid

struct KeyShortcut {
  quint32 usage = 0;
  ShortcutModifiers modifiers;
  // The key's label in the layout at recording time; shown, and matched for built-ins. Not part
  // of equality.
  std::optional<QString> label;

  bool operator==(const KeyShortcut& other) const { return usage == other.usage && modifiers == other.modifiers; }

  QJsonObject toJson() const;

  // Control (and Shift when asked) with the physical key, labelled by its logical key.
  static KeyShortcut primary(quint32 physicalKey, QString logicalLabel, bool shift = false);
  static std::optional<ShortcutModifier> modifierOf(quint32 physicalKey);
  std::optional<ShortcutModifier> asModifier() const { return modifierOf(usage); }
  static bool isRightHand(quint32 physicalKey);
  // Every key but Escape, Caps Lock, Fn and Fn Lock.
  static bool canBind(quint32 physicalKey);
  // Whether a press would type text. `altCountsAsNone`: Alt without Control counts as no
  // modifier (the recorder passes false).
  static bool typesCharacter(const std::optional<QString>& character, const QString& label, bool altCountsAsNone,
                             ShortcutModifiers held);
};

enum class MouseSideButton { back, forward };

struct MouseShortcut {
  MouseSideButton button = MouseSideButton::back;
  bool operator==(const MouseShortcut&) const = default;
  QJsonObject toJson() const;
};

using VoiceShortcut = std::variant<KeyShortcut, MouseShortcut>;

size_t qHash(const KeyShortcut& shortcut, size_t seed = 0);
size_t qHash(const MouseShortcut& shortcut, size_t seed = 0);
size_t qHash(const VoiceShortcut& shortcut, size_t seed = 0);

QJsonObject voiceShortcutToJson(const VoiceShortcut& shortcut);
// The stored text of a shortcut, keys in their fixed order.
QString voiceShortcutJsonText(const VoiceShortcut& shortcut);
// A shortcut, or nullopt for anything malformed; never fails.
std::optional<VoiceShortcut> voiceShortcutFromJson(const QJsonValue& json);
// The match for conflicts: a key matches a key with equal modifiers and, by label, an equal
// label (the candidate must have one), else an equal usage; a mouse button the same button.
bool sameAs(const VoiceShortcut& candidate, const VoiceShortcut& other, bool byLabel);

enum class InputMode { openMic, pushToTalk };

struct PushToTalkSetting {
  InputMode mode = InputMode::openMic;
  // Kept while the mode is open mic, so switching back finds it again.
  std::optional<VoiceShortcut> shortcut;
  bool operator==(const PushToTalkSetting&) const = default;
};

enum class ToggleAction { mute, deafen };

struct ToggleShortcutSetting {
  std::optional<VoiceShortcut> mute;
  std::optional<VoiceShortcut> deafen;
  bool operator==(const ToggleShortcutSetting&) const = default;
};

class PushToTalkService final : public StoredSetting<PushToTalkSetting> {
 public:
  explicit PushToTalkService(storage::SecureStore& store, QObject* parent = nullptr);
  const PushToTalkSetting& setting() const { return value(); }
  // Push-to-talk with a shortcut.
  bool isOn() const;
  // Push-to-talk with the given shortcut, else the one held; without either nothing changes.
  QCoro::Task<void> choosePushToTalk(std::optional<VoiceShortcut> shortcut = std::nullopt);
  // Open mic; the shortcut stays.
  QCoro::Task<void> chooseOpenMic();

 protected:
  PushToTalkSetting parse(const std::optional<QString>& stored) const override;

 private:
  QCoro::Task<void> write(PushToTalkSetting next);
};

class ToggleShortcutService final : public StoredSetting<ToggleShortcutSetting> {
 public:
  explicit ToggleShortcutService(storage::SecureStore& store, QObject* parent = nullptr);
  const ToggleShortcutSetting& setting() const { return value(); }
  // The recorded shortcut, else the built-in one.
  VoiceShortcut shortcutOf(ToggleAction action) const;
  static KeyShortcut defaultOf(ToggleAction action);
  bool isRecorded(ToggleAction action) const;
  QCoro::Task<void> record(ToggleAction action, VoiceShortcut shortcut);
  QCoro::Task<void> reset(ToggleAction action);

 protected:
  ToggleShortcutSetting parse(const std::optional<QString>& stored) const override;

 private:
  QCoro::Task<void> write(ToggleShortcutSetting next);
};

enum class ShortcutHolder { pushToTalk, mute, deafen, commandMenu, destinations };

// The built-in Control+K and Control+1 .. Control+9.
KeyShortcut commandMenuShortcut();
KeyShortcut destinationShortcut(int number);

// The feature other than `asking` that already holds `candidate`, or nullopt. Built-in shortcuts
// match by label (the character in the current layout), recorded ones by physical key;
// `isDefault` matches everything by label.
std::optional<ShortcutHolder> shortcutHolder(const VoiceShortcut& candidate, const PushToTalkService& pushToTalk,
                                             ShortcutHolder asking, const ToggleShortcutService& toggles,
                                             bool isDefault = false);

}  // namespace ravok::settings

Q_DECLARE_OPERATORS_FOR_FLAGS(ravok::settings::ShortcutModifiers)
