// The input mode control and the mute and deafen rows over the real settings: what a recording
// stores or is refused with (holders by key and by label, the built-ins, a refused reset), and the
// scope line under a host that watches keys and one that does not.

#include <gtest/gtest.h>

#include "settings_fakes.h"
#include "shortcut_fakes.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"

namespace ravok::settings_screens {
namespace {

using namespace ravok::settings_screens::test;
using settings::InputMode;
using settings::KeyShortcut;
using settings::ShortcutModifier;
using settings::ToggleAction;

// Sends synthetic keys to three live controls, one for the input mode and two for the toggles, and
// compares what they show with what the settings and the store hold. The controls share one world,
// so a shortcut recorded or freed in one changes what another may take. A test starts a recording
// with pick(1) or change(), sends keys to the world's window and lets the event loop turn with
// settle() before it reads what was stored.
struct ShortcutControlsTest : ::testing::Test {
  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  ShortcutWorld world;
  // env() and parts() reach into stage, overlays and world, so the controls stay declared after
  // them: members are built in declaration order and destroyed in reverse.
  PushToTalkControlModel ptt{env(), world.parts()};
  ToggleShortcutRowModel mute{env(), world.parts(), ToggleAction::mute};
  ToggleShortcutRowModel deafen{env(), world.parts(), ToggleAction::deafen};

  SettingsEnv env() {
    return SettingsEnv{stage.clock, stage.translations, overlays, {}, [] { return false; }, nullptr};
  }
  std::optional<QString> stored(const char* key) { return world.store.value(QString::fromLatin1(key)); }
  KeyShortcut ctrlShift(quint32 usage, const char* label) {
    return KeyShortcut{usage, settings::ShortcutModifiers(ShortcutModifier::control) | ShortcutModifier::shift,
                       QString::fromLatin1(label)};
  }
};

// Index 1 is push to talk, 0 is open mic. With no shortcut yet, picking push to talk starts a
// recording and only shows the choice; nothing is stored until a shortcut is recorded, so Escape
// has just the display to put back.
TEST_F(ShortcutControlsTest, PushToTalkWithoutAShortcutRecordsFirstAndEscapeGoesBackToOpenMic) {
  ptt.pick(1);
  EXPECT_TRUE(ptt.recording());
  EXPECT_EQ(ptt.selected(), 1) << "push to talk shows as chosen while recording";
  EXPECT_TRUE(ptt.fieldShown());
  EXPECT_EQ(ptt.line(), "Your microphone sends only while you hold the shortcut.");
  EXPECT_EQ(world.pttEngine.depth, 1);
  world.chord({kEscKey});
  EXPECT_FALSE(ptt.recording());
  EXPECT_EQ(ptt.selected(), 0);
  EXPECT_FALSE(ptt.fieldShown());
  // CountingPause stops at zero, so this catches a pause that was never ended, not one that was
  // ended twice.
  EXPECT_EQ(world.pttEngine.depth, 0);
  EXPECT_EQ(world.toggleEngine.depth, 0);
  world.settle();
  EXPECT_EQ(stored("push_to_talk"), std::nullopt) << "nothing stored";
}

TEST_F(ShortcutControlsTest, OpenMicKeepsTheShortcutAndPushToTalkComesBackWithoutARecording) {
  ptt.pick(1);
  world.chord({kF8});
  world.settle();
  EXPECT_TRUE(world.pushToTalk.isOn());
  EXPECT_EQ(ptt.shortcutText(), "F8");
  EXPECT_EQ(world.scope.monitoringRequests, 1);
  ptt.pick(0);
  world.settle();
  // 458817 is 0x70041, the usage of F8. The mode changes but the shortcut stays in the entry,
  // which is what lets the next pick(1) skip the recording.
  EXPECT_EQ(stored("push_to_talk"), R"({"mode":"openMic","shortcut":{"kind":"key","usage":458817,"label":"F8"}})");
  EXPECT_FALSE(ptt.fieldShown());
  ptt.pick(1);
  EXPECT_FALSE(ptt.recording());
  EXPECT_TRUE(world.pushToTalk.isOn());
  EXPECT_EQ(ptt.shortcutText(), "F8");
  EXPECT_EQ(world.scope.monitoringRequests, 2);
}

TEST_F(ShortcutControlsTest, HoldersRefuseByKeyAndByLabel) {
  struct Case {
    const char* name;
    ShortcutControlBase* control;
    std::vector<SentKey> keys;
    const char* line;
    bool native = true;
  };
  // Push to talk remembers F8 while the mode is open mic.
  ravok::test::await(world.pushToTalk.choosePushToTalk(KeyShortcut{0x70041, {}, QStringLiteral("F8")}));
  ravok::test::await(world.pushToTalk.chooseOpenMic());
  // The ; key of a US board that the layout labels M.
  const SentKey mOnAnotherKey{Qt::Key_M, 47, "m"};
  // Several rules refuse here: another control's shortcut, a key that types a character, a
  // modifier alone, the app's built-in shortcuts. In the last case keycode 47 gives a usage other
  // than M's, so only the label, m against M, can match mute's default.
  const Case cases[] = {
      {"Ctrl+Shift+M for push to talk", &ptt, {kCtrlKey, kShiftKey, kM}, "Already used for Mute"},
      {"push to talk's F8 for mute", &mute, {kF8}, "Already used for Push to talk"},
      {"A alone in the mute row", &mute, {kA}, "Press it with Ctrl"},
      {"Ctrl alone in the mute row", &mute, {kCtrlKey}, "Press it with another key"},
      {"Ctrl+K for push to talk", &ptt, {kCtrlKey, kK}, "Already used for the command menu"},
      {"Ctrl+K for deafen", &deafen, {kCtrlKey, kK}, "Already used for the command menu"},
      {"Ctrl+1 for mute", &mute, {kCtrlKey, kOne}, "Already used to go to Chats, Friends, Servers and Settings"},
      {"Ctrl+1 for push to talk, no keycodes",
       &ptt,
       {kCtrlKey, kOne},
       "Already used to go to Chats, Friends, Servers and Settings",
       false},
      {"Ctrl+Shift+M on another key for deafen",
       &deafen,
       {kCtrlKey, kShiftKey, mOnAnotherKey},
       "Already used for Mute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.native = c.native;
    const auto before = world.store.value(QStringLiteral("toggle_shortcuts"));
    c.control->change();
    // Sent one by one because chord() takes an initializer list and these keys sit in a vector. A
    // lone Ctrl is judged on its release, so that case depends on the second loop.
    for (const SentKey& k : c.keys) world.send(QEvent::KeyPress, k);
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) world.send(QEvent::KeyRelease, *it);
    world.settle();
    EXPECT_FALSE(c.control->recording());
    EXPECT_EQ(c.control->refusalLine(), QString::fromUtf8(c.line));
    EXPECT_EQ(world.store.value(QStringLiteral("toggle_shortcuts")), before) << "nothing stored";
    EXPECT_EQ(world.pushToTalk.setting().mode, InputMode::openMic);
  }
  // Left and right Ctrl share one Qt key, and without a keycode Ctrl is placed as the left one, so
  // the recording of Right Ctrl below needs keycodes.
  world.native = true;
  // A new recording clears the line; what is accepted is stored.
  ptt.change();
  EXPECT_EQ(ptt.refusalLine(), "");
  world.chord({kRightCtrlKey});
  world.settle();
  EXPECT_EQ(ptt.shortcutText(), "Right Ctrl");
  EXPECT_TRUE(world.pushToTalk.isOn());
  mute.change();
  world.chord({kCtrlKey, kShiftKey, kM});
  world.settle();
  EXPECT_EQ(mute.refusalLine(), "") << "the row's own default, recorded";
  EXPECT_TRUE(world.toggles.isRecorded(ToggleAction::mute));
}

// Mute moves to Ctrl+Shift+A, which frees its default Ctrl+Shift+M for deafen. Mute can return to
// that default only once deafen has let go of it, so the order of the resets decides whether
// mute's is refused.
TEST_F(ShortcutControlsTest, AResetThatAnotherRowHoldsIsRefusedAndTheScopeLineFollows) {
  EXPECT_EQ(mute.scopeLine(), "Only while Ravok is focused");
  EXPECT_FALSE(mute.resetShown());
  mute.change();
  world.chord({kCtrlKey, kShiftKey, kA});
  deafen.change();
  world.chord({kCtrlKey, kShiftKey, kM});
  world.settle();
  EXPECT_EQ(deafen.refusalLine(), "") << "mute's shortcut is recorded elsewhere now";
  EXPECT_EQ(mute.shortcutText(), "Ctrl+Shift+A");
  EXPECT_EQ(mute.scopeLine(), "Also works in other apps");
  EXPECT_TRUE(mute.resetShown());
  mute.reset();
  world.settle();
  EXPECT_EQ(mute.refusalLine(), "Already used for Deafen");
  EXPECT_TRUE(world.toggles.isRecorded(ToggleAction::mute));
  EXPECT_TRUE(mute.resetShown());
  deafen.reset();
  world.settle();
  mute.reset();
  world.settle();
  EXPECT_EQ(mute.refusalLine(), "");
  EXPECT_FALSE(mute.resetShown());
  EXPECT_EQ(mute.scopeLine(), "Only while Ravok is focused");
  // With both rows back on their defaults the whole entry is gone, not left as an empty object.
  EXPECT_EQ(stored("toggle_shortcuts"), std::nullopt);
  world.scope.set(false);  // a Wayland session's host answers "failed"
  EXPECT_EQ(mute.scopeLine(), "");
  EXPECT_EQ(deafen.scopeLine(), "");
}

TEST_F(ShortcutControlsTest, OneRecordingAcrossTheControlsAndNamesInTurkish) {
  mute.change();
  deafen.change();
  EXPECT_FALSE(mute.recording());
  EXPECT_TRUE(deafen.recording());
  // Mute's pause ended when deafen took over; had it stayed, the depth would be 2.
  EXPECT_EQ(world.toggleEngine.depth, 1);
  ptt.pick(0);
  EXPECT_TRUE(deafen.recording()) << "open mic stops only its own control's recording";
  deafen.change();
  ptt.change();
  EXPECT_EQ(world.pttEngine.depth, 1);
  ptt.pick(0);
  EXPECT_FALSE(ptt.recording()) << "open mic stops the recording";
  EXPECT_EQ(world.pttEngine.depth, 0);
  stage.translations.install("tr");
  EXPECT_EQ(mute.shortcutText(), "Ctrl+Shift+M");
  EXPECT_EQ(mute.fieldLabel(), "Sessize alma kısayolu");
  EXPECT_EQ(mute.scopeLine(), "Yalnızca Ravok odaktayken");
}

}  // namespace
}  // namespace ravok::settings_screens
