/*
 * Covers shortcuts from a single value up to conflicts between them. The first tests read and
 * write one shortcut as JSON, compare shortcuts and decide whether a key press would type text.
 * The next ones run the push-to-talk and toggle services over a FakeSecureStore and check the
 * exact stored text. The last asks shortcutHolder who already uses a candidate, with both services
 * as its input, so its answers change as shortcuts are recorded. Shortcut equality leaves out the
 * label, so labels are compared separately throughout.
 */
#include "core/settings/voice_shortcuts.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "support/fake_secure_store.h"
#include "support/task_helpers.h"

// Global so that GoogleTest finds it through QString's own namespace and prints text instead of
// single characters.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ravok::settings {
namespace {

using test::FakeSecureStore;
using M = ShortcutModifier;

// Wraps the text in an array because a QJsonDocument holds an array or an object at its root. This
// way a bare string or null can be a test value too.
QJsonValue json(const char* text) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
  return doc.array().at(0);
}

// The label is optional and defaults to none, which is not the same as an empty label.
KeyShortcut key(quint32 usage, ShortcutModifiers modifiers, std::optional<QString> label = std::nullopt) {
  return KeyShortcut{usage, modifiers, std::move(label)};
}

TEST(VoiceShortcut, ReadingFromJson) {
  struct Case {
    const char* json;
    std::optional<VoiceShortcut> expected;
    // Kept apart from expected, since comparing two shortcuts would not notice a wrong label.
    std::optional<QString> label;
  };
  // Extras are read leniently: unknown or non-string modifiers are skipped, modifiers that are not
  // a list count as none, and an empty label becomes no label. What identifies the shortcut is
  // strict: a usage that is 0, fractional, text or absent gives no shortcut, and so does a mouse
  // button other than "back" or "forward".
  const std::vector<Case> cases = {
      {R"({"kind":"key","usage":458768,"modifiers":["control","shift"],"label":"M"})",
       key(hid::keyM, M::control | M::shift), QStringLiteral("M")},
      {R"({"kind":"key","usage":458768,"modifiers":["control","hyper",7]})", key(hid::keyM, M::control), {}},
      {R"({"kind":"key","usage":458768,"modifiers":"control"})", key(hid::keyM, {}), {}},
      {R"({"kind":"key","usage":458768,"label":""})", key(hid::keyM, {}), {}},
      {R"({"kind":"key","usage":0})", std::nullopt, {}},
      {R"({"kind":"key","usage":"458768"})", std::nullopt, {}},
      {R"({"kind":"key","usage":1.5})", std::nullopt, {}},
      {R"({"kind":"key"})", std::nullopt, {}},
      {R"({"kind":"mouse","button":"back"})", MouseShortcut{MouseSideButton::back}, {}},
      {R"({"kind":"mouse","button":"forward"})", MouseShortcut{MouseSideButton::forward}, {}},
      {R"({"kind":"mouse","button":"middle"})", std::nullopt, {}},
      {R"({"kind":"mouse","button":4})", std::nullopt, {}},
      {R"({"kind":"pedal"})", std::nullopt, {}},
      {R"({"usage":458768})", std::nullopt, {}},
      {R"("key")", std::nullopt, {}},
      {"null", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto read = voiceShortcutFromJson(json(c.json));
    EXPECT_EQ(read, c.expected) << c.json;
    if (read && std::holds_alternative<KeyShortcut>(*read)) {
      EXPECT_EQ(std::get<KeyShortcut>(*read).label, c.label) << c.json;
    }
  }
}

TEST(VoiceShortcut, JsonRoundTripAndStoredText) {
  // Modifiers are written in the fixed order control, alt, shift, meta, however they were
  // combined, so equal shortcuts give equal text. Empty modifiers and an absent label are left out
  // entirely. Usages are written in decimal: 0x00070004 is 7 * 65536 + 4 = 458756.
  const std::vector<std::pair<VoiceShortcut, QString>> cases = {
      {key(hid::keyM, M::meta | M::control | M::alt | M::shift, QStringLiteral("M")),
       R"({"kind":"key","usage":458768,"modifiers":["control","alt","shift","meta"],"label":"M"})"},
      {key(0x00070004, {}), R"({"kind":"key","usage":458756})"},
      {key(0x0007003E, M::alt, QStringLiteral("F5")),
       R"({"kind":"key","usage":458814,"modifiers":["alt"],"label":"F5"})"},
      {MouseShortcut{MouseSideButton::forward}, R"({"kind":"mouse","button":"forward"})"},
  };
  for (const auto& [shortcut, text] : cases) {
    EXPECT_EQ(voiceShortcutJsonText(shortcut), text);
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8()).object(), voiceShortcutToJson(shortcut));
    const auto back = voiceShortcutFromJson(voiceShortcutToJson(shortcut));
    // Stops here if nothing was read, because the lines below dereference the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, shortcut);
    if (const auto* k = std::get_if<KeyShortcut>(&shortcut)) {
      EXPECT_EQ(std::get<KeyShortcut>(*back).label, k->label);
    }
  }
  // An empty label is written as it is and reads back as none.
  const auto empty = key(hid::keyK, M::control, QString());
  EXPECT_EQ(voiceShortcutJsonText(empty), R"({"kind":"key","usage":458766,"modifiers":["control"],"label":""})");
  EXPECT_EQ(std::get<KeyShortcut>(*voiceShortcutFromJson(voiceShortcutToJson(empty))).label, std::nullopt);
}

TEST(VoiceShortcut, EqualityIgnoresTheLabel) {
  const auto a = key(hid::keyM, M::control, QStringLiteral("M"));
  const auto b = key(hid::keyM, M::control, QStringLiteral("Ö"));
  EXPECT_EQ(a, b);
  // Equal shortcuts must hash alike, or a QSet could hold both. The hash therefore has to leave
  // out the label too.
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_NE(a, key(hid::keyM, M::control | M::shift, QStringLiteral("M")));
  QSet<VoiceShortcut> set{VoiceShortcut(a), VoiceShortcut(b), VoiceShortcut(MouseShortcut{MouseSideButton::back})};
  // The two Control+M shortcuts collapse into one entry; the mouse button is the other.
  EXPECT_EQ(set.size(), 2);
}

TEST(VoiceShortcut, KeysThatCannotBeBoundAndModifierKeys) {
  for (const quint32 usage : {hid::escape, hid::capsLock, hid::fn, hid::fnLock}) {
    EXPECT_FALSE(KeyShortcut::canBind(usage)) << std::hex << usage;
  }
  // A modifier key such as the left Control may be bound on its own, and so may keys that type
  // nothing.
  for (const quint32 usage : {hid::keyM, 0x0007003Au, hid::controlLeft, 0x00070028u}) {
    EXPECT_TRUE(KeyShortcut::canBind(usage)) << std::hex << usage;
  }
  // The left-hand modifiers are 0xE0 to 0xE3 and each right-hand one is 4 higher: left Alt is 0xE2
  // and right Alt 0xE6. An ordinary key has no modifier and does not count as right-hand.
  const std::vector<std::tuple<quint32, std::optional<ShortcutModifier>, bool>> modifiers = {
      {0x000700E0, M::control, false}, {0x000700E4, M::control, true}, {0x000700E1, M::shift, false},
      {0x000700E5, M::shift, true},    {0x000700E2, M::alt, false},    {0x000700E6, M::alt, true},
      {0x000700E3, M::meta, false},    {0x000700E7, M::meta, true},    {hid::keyM, std::nullopt, false}};
  for (const auto& [usage, modifier, right] : modifiers) {
    EXPECT_EQ(KeyShortcut::modifierOf(usage), modifier) << std::hex << usage;
    EXPECT_EQ(KeyShortcut::isRightHand(usage), right) << std::hex << usage;
  }
  // Asks about the key itself, not the modifiers held with it, which are empty here.
  EXPECT_EQ(key(0x000700E6, {}).asModifier(), M::alt);
}

TEST(VoiceShortcut, WhetherAPressTypesText) {
  struct Case {
    std::optional<QString> character;
    QString label;
    bool altAsNone;
    ShortcutModifiers held;
    bool types;
  };
  // Without Alt, a printable character types unless Control or Meta is held. With Alt, the
  // character has to differ from the label regardless of case: "å" on A types, "a" on A does not.
  // Control with Alt follows the same test, so "@" on Q types, but adding Meta rules it out. When
  // no character is known, a label of one character stands in for it, so "F5" does not type.
  // Control and private-use characters do not count as text.
  const std::vector<Case> cases = {
      {"a", "A", false, {}, true},
      {"A", "A", false, M::shift, true},
      {"a", "A", false, M::control, false},
      {"a", "A", false, M::meta, false},
      {"a", "A", false, M::control | M::shift, false},
      {std::nullopt, "F5", false, {}, false},
      {std::nullopt, "Ş", false, {}, true},  // one character label
      {"\u001b", "Esc", false, {}, false},
      {"\uE001", "Xy", false, {}, false},
      {"a", "A", false, M::alt, false},              // Alt with the same letter
      {"å", "A", false, M::alt, true},               // Alt producing another character
      {"a", "A", true, M::alt, true},                // Alt counting as no modifier
      {"@", "Q", false, M::control | M::alt, true},  // AltGr
      {"q", "Q", false, M::control | M::alt, false},
      {"@", "Q", false, M::control | M::alt | M::meta, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyShortcut::typesCharacter(c.character, c.label, c.altAsNone, c.held), c.types)
        << c.character.value_or("none").toStdString() << " / " << c.label.toStdString() << " / " << c.held.toInt();
  }
}

TEST(PushToTalk, LoadingAndChoosing) {
  const QString shortcut = QStringLiteral(R"({"kind":"mouse","button":"back"})");
  struct Case {
    QString stored;
    PushToTalkSetting expected;
  };
  // An unusable or missing shortcut gives the default setting even when the mode says pushToTalk,
  // since that mode cannot work without one. A missing mode reads as open mic and keeps the
  // shortcut.
  const std::vector<Case> cases = {
      {R"({"mode":"pushToTalk","shortcut":)" + shortcut + "}",
       {InputMode::pushToTalk, MouseShortcut{MouseSideButton::back}}},
      {R"({"mode":"pushToTalk","shortcut":{"kind":"mouse","button":"middle"}})", {}},
      {R"({"shortcut":)" + shortcut + "}", {InputMode::openMic, MouseShortcut{MouseSideButton::back}}},
      {R"({"mode":"pushToTalk"})", {}},
      {"[1]", {}},
      {"{", {}},
  };
  for (const auto& c : cases) {
    FakeSecureStore store;
    store.set(storage::setting_keys::pushToTalk, c.stored);
    PushToTalkService ptt(store);
    test::await(ptt.load());
    EXPECT_EQ(ptt.setting(), c.expected) << c.stored.toStdString();
  }

  FakeSecureStore store;
  PushToTalkService ptt(store);
  test::await(ptt.load());
  test::await(ptt.choosePushToTalk());  // no shortcut anywhere: nothing
  EXPECT_TRUE(store.changes().isEmpty());
  EXPECT_FALSE(ptt.isOn());
  const auto space = key(0x0007002C, {}, QStringLiteral("Space"));
  test::await(ptt.choosePushToTalk(space));
  EXPECT_TRUE(ptt.isOn());
  test::await(ptt.chooseOpenMic());
  EXPECT_FALSE(ptt.isOn());
  // Switching to open mic changes the mode and keeps the shortcut in the stored text. That lets
  // the next call turn push-to-talk back on without naming one.
  EXPECT_EQ(store.value(storage::setting_keys::pushToTalk),
            QStringLiteral(R"({"mode":"openMic","shortcut":{"kind":"key","usage":458796,"label":"Space"}})"));
  test::await(ptt.choosePushToTalk());  // the held shortcut again
  EXPECT_EQ(ptt.setting(), (PushToTalkSetting{InputMode::pushToTalk, space}));
}

TEST(ToggleShortcuts, RecordResetAndBuiltIns) {
  FakeSecureStore store;
  ToggleShortcutService toggles(store);
  test::await(toggles.load());
  const auto mute = toggles.shortcutOf(ToggleAction::mute);
  // Nothing is recorded yet, so this is the built-in. The comparison ignores the label, which is
  // why the next line checks it separately.
  EXPECT_EQ(mute, VoiceShortcut(key(hid::keyM, M::control | M::shift)));
  EXPECT_EQ(std::get<KeyShortcut>(mute).label, QStringLiteral("M"));
  EXPECT_EQ(ToggleShortcutService::defaultOf(ToggleAction::deafen), key(hid::keyD, M::control | M::shift));
  EXPECT_FALSE(toggles.isRecorded(ToggleAction::mute));

  test::await(toggles.record(ToggleAction::mute, MouseShortcut{MouseSideButton::forward}));
  // Just the recorded action is stored. Deafen stays absent, so it keeps following its built-in.
  EXPECT_EQ(store.value(storage::setting_keys::toggleShortcuts),
            QStringLiteral(R"({"mute":{"kind":"mouse","button":"forward"}})"));
  EXPECT_TRUE(toggles.isRecorded(ToggleAction::mute));
  EXPECT_EQ(toggles.shortcutOf(ToggleAction::mute), VoiceShortcut(MouseShortcut{MouseSideButton::forward}));

  ToggleShortcutService reloaded(store);
  test::await(reloaded.load());
  EXPECT_EQ(reloaded.setting(), toggles.setting());

  // Mute was the only recorded action, so the reset deletes the key instead of leaving an empty
  // object behind.
  test::await(toggles.reset(ToggleAction::mute));
  EXPECT_FALSE(store.contains(storage::setting_keys::toggleShortcuts));
}

TEST(ShortcutHolder, WhoHoldsACandidate) {
  FakeSecureStore store;
  PushToTalkService ptt(store);
  ToggleShortcutService toggles(store);
  // The usage differs from hid::keyK on purpose: a match can then come from the label alone, as
  // with a layout that has K on another physical key.
  const auto ctrlK = key(0x00070033, M::control, QStringLiteral("K"));  // another key, label K
  const auto ctrlShiftM = key(hid::keyM, M::control | M::shift, QStringLiteral("M"));
  const auto ctrl3 = key(0x00070020, M::control, QStringLiteral("3"));
  const auto back = VoiceShortcut(MouseShortcut{MouseSideButton::back});
  using H = ShortcutHolder;

  struct Case {
    const char* name;
    VoiceShortcut candidate;
    // Who wants the candidate. That holder is skipped in the search, so choosing one's own current
    // shortcut again is not a conflict.
    H asking;
    // When true, the candidate is compared with recorded shortcuts by label as well as by physical
    // key.
    bool isDefault;
    std::optional<H> expected;
  };
  // Captures both services by reference, so each later call sees what has been recorded or chosen
  // since the one before.
  auto check = [&](const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      EXPECT_EQ(shortcutHolder(c.candidate, ptt, c.asking, toggles, c.isDefault), c.expected) << c.name;
    }
  };

  // Neither service has loaded or recorded anything, so only built-ins and fixed shortcuts can
  // match, and those match by label. That is why Control with the real K key but no label has no
  // holder, while Control with another key labelled K belongs to the command menu.
  check({
      {"Control+K is the command menu's", ctrlK, H::pushToTalk, false, H::commandMenu},
      {"the built-in mute matches by label", ctrlShiftM, H::pushToTalk, false, H::mute},
      {"mute never reports itself", ctrlShiftM, H::mute, false, std::nullopt},
      {"a destination", ctrl3, H::mute, false, H::destinations},
      {"an unheld mouse button", back, H::mute, false, std::nullopt},
      {"a candidate without a label misses the built-ins", key(hid::keyK, M::control), H::mute, false, std::nullopt},
  });

  // Recorded shortcuts match by physical key; the built-ins they replace are free again.
  test::await(toggles.record(ToggleAction::mute, key(0x0007003A, {}, QStringLiteral("F1"))));
  test::await(toggles.record(ToggleAction::deafen, key(0x0007003B, {}, QStringLiteral("F2"))));
  test::await(ptt.choosePushToTalk(back));
  // Usage 0x3A is held by mute even under the label "X". Usage 0x50 labelled "F1" shares nothing
  // but the label with mute's recorded key, so it conflicts when asked as a default and is free
  // otherwise.
  check({
      {"Control+Shift+M is free once both are recorded", ctrlShiftM, H::pushToTalk, false, std::nullopt},
      {"recorded mute by its key, whatever the label", key(0x0007003A, {}, QStringLiteral("X")), H::deafen, false,
       H::mute},
      {"recorded mute by label only when asked as a default", key(0x00070050, {}, QStringLiteral("F1")), H::deafen,
       true, H::mute},
      {"recorded mute not by label otherwise", key(0x00070050, {}, QStringLiteral("F1")), H::deafen, false,
       std::nullopt},
      {"the push-to-talk button", back, H::mute, false, H::pushToTalk},
      {"push-to-talk never reports itself", back, H::pushToTalk, false, std::nullopt},
  });

  // The push-to-talk shortcut holds in open-mic mode too.
  test::await(ptt.chooseOpenMic());
  check({{"held in open mic", back, H::deafen, false, H::pushToTalk}});
}

}  // namespace
}  // namespace ravok::settings
