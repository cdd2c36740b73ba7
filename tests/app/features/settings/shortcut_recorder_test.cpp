// The shortcut recorder on key events as the X server delivers them (with their keycodes) and as
// synthesized or offscreen ones come (without): what a recording takes, refuses and withholds,
// strict and not; one recording at a time; the names and refusal lines; the stored form.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "core/roommedia/voice_input.h"
#include "core/settings/key_events.h"
#include "features/settings/shortcut_recorder.h"

namespace ravok::settings_screens {
namespace {

using roommedia::ShortcutKeyEvent;
using settings::KeyShortcut;
using settings::MouseShortcut;
using settings::MouseSideButton;
using settings::ShortcutModifier;
using settings::VoiceShortcut;

// Feeds key and mouse events to a ShortcutRecorder and checks what it records, refuses and keeps
// from the window. A Rig joins the recorder to a window, a keyboard state and two counting pauses,
// and its callbacks append each outcome to a list; a test calls start(), sends events and reads
// the lists. Only one recording runs in the app at a time, so two rigs in one test affect each
// other. The later tests cover the tables behind this: usages, labels, display names, refusal
// lines and the JSON form.
constexpr quint32 kA = 0x70004, kF5 = 0x7003E, kRightCtrl = 0x700E4;

// A pause that counts, and fails the test on an end without a begin.
struct CountingPause final : RecordingPause {
  // Begins and ends are counted apart, so a test can tell one start from two even after both have
  // ended. An end too many takes depth() to -1 and fails at once.
  int begins = 0;
  int ends = 0;
  int depth() const { return begins - ends; }
  void beginRecording() override { ++begins; }
  void endRecording() override {
    ++ends;
    EXPECT_GE(depth(), 0) << "an end without its begin";
  }
};

// Counts the presses that reach it (the releases of keys let go after a recording ended do).
class CountingWindow final : public QWindow {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// A physical key: its Qt key, its X keycode, what it types alone and with Shift.
struct Key {
  int qt;
  quint32 x;
  const char* text = "";
  const char* shifted = "";
};
// Left and right Ctrl have the same Qt key and differ only in their keycodes, 37 and 105, so
// events without keycodes cannot tell them apart.
const Key kCtrl{Qt::Key_Control, 37}, kRCtrl{Qt::Key_Control, 105}, kShift{Qt::Key_Shift, 50}, kAlt{Qt::Key_Alt, 64},
    kMeta{Qt::Key_Meta, 133}, kEsc{Qt::Key_Escape, 9, "\x1b"}, kCaps{Qt::Key_CapsLock, 66},
    kKeyA{Qt::Key_A, 38, "a", "A"}, kKeyM{Qt::Key_M, 58, "m", "M"}, kSpaceKey{Qt::Key_Space, 65, " ", " "},
    kF5Key{Qt::Key_F5, 71}, kKeyK{Qt::Key_K, 45, "k", "K"}, kEnter{Qt::Key_Return, 36, "\r"};

struct Rig {
  bool native;  // events carry X keycodes
  CountingWindow window;
  roommedia::VoiceInput keyboard;
  CountingPause ptt, toggles;
  std::vector<VoiceShortcut> recorded;
  std::vector<ShortcutRefusal> refused;
  int changes = 0;
  // Declared after the pauses, the keyboard and the lists it uses, so it is destroyed before them:
  // going away in mid-recording still ends both pauses. Being a pointer, it can also be destroyed
  // by a test while the counts stay readable.
  std::unique_ptr<ShortcutRecorder> recorder;
  // The modifiers down right now, kept up by send(). Both Ctrl keys share one flag, so letting go
  // of either clears it.
  Qt::KeyboardModifiers held;

  Rig(bool strict, bool withCodes) : native(withCodes) {
    ShortcutRecorder::Callbacks callbacks;
    callbacks.recorded = [this](VoiceShortcut s) { recorded.push_back(s); };
    callbacks.refused = [this](ShortcutRefusal r) { refused.push_back(r); };
    callbacks.changed = [this] { ++changes; };
    recorder = std::make_unique<ShortcutRecorder>(strict, ptt, toggles, keyboard, callbacks);
  }
  static Qt::KeyboardModifier flagOf(int qt) {
    switch (qt) {
      case Qt::Key_Control:
        return Qt::ControlModifier;
      case Qt::Key_Shift:
        return Qt::ShiftModifier;
      case Qt::Key_Alt:
        return Qt::AltModifier;
      case Qt::Key_Meta:
        return Qt::MetaModifier;
      default:
        return Qt::NoModifier;
    }
  }
  // Whether the filter withheld the event from the window (a press; a release always says so).
  bool send(QEvent::Type type, const Key& key) {
    const bool down = type == QEvent::KeyPress;
    const Qt::KeyboardModifier flag = flagOf(key.qt);
    // The flag is set before the event is built and cleared after, so the press and the release of
    // Ctrl itself both carry ControlModifier.
    if (down) held |= flag;
    const QString text = QString::fromLatin1(held.testFlag(Qt::ShiftModifier) ? key.shifted : key.text);
    // Control turns a letter into a control character, as xcb delivers it.
    const QString typed = held.testFlag(Qt::ControlModifier) && key.qt >= Qt::Key_A && key.qt <= Qt::Key_Z
                              ? QString(QChar(key.qt - Qt::Key_A + 1))
                              : text;
    // With Ctrl held, M arrives as character 13 (Key_M - Key_A + 1), not as a letter, so the label
    // M that the cases expect cannot come from the event's text. A keycode of 0 stands for an
    // event without one.
    QKeyEvent event(type, key.qt, held, native ? key.x : 0, 0, 0, typed);
    if (!down) held &= ~flag;
    const int before = window.keys;
    QCoreApplication::sendEvent(&window, &event);
    return window.keys == before;
  }
  void press(const Key& key) { send(QEvent::KeyPress, key); }
  void release(const Key& key) { send(QEvent::KeyRelease, key); }
  void tap(const Key& key) {
    press(key);
    release(key);
  }
  // Keys pressed in order and let go in reverse.
  void chord(std::initializer_list<Key> keys) {
    for (const Key& k : keys) press(k);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) release(*it);
  }
};

KeyShortcut key(quint32 usage, settings::ShortcutModifiers modifiers = {}, std::optional<QString> label = {}) {
  return KeyShortcut{usage, modifiers, std::move(label)};
}

// Each case sets exactly one of recorded and refused; the test takes the empty one to mean that
// its callback must not run.
struct RecordCase {
  const char* name;
  bool strict;
  std::vector<Key> presses;  // pressed in order, released in reverse
  std::optional<VoiceShortcut> recorded = std::nullopt;
  std::optional<ShortcutRefusal> refused = std::nullopt;
  bool nativeOnly = false;
};

TEST(ShortcutRecorderTest, WhatAPressEndsAsWithAndWithoutKeycodes) {
  const auto ctrl = settings::ShortcutModifiers(ShortcutModifier::control);
  // Strict refuses what would type a character, and Shift does not help because Shift+A still
  // types one; Ctrl or Meta does, and F5 passes alone. Strict also refuses a lone modifier, which
  // the other mode records. Ctrl+K goes through although the command menu uses it: the recorder
  // knows no holders, so that refusal is left to the controls.
  const RecordCase cases[] = {
      {"Ctrl+Shift+M", true, {kCtrl, kShift, kKeyM}, key(settings::hid::keyM, ctrl | ShortcutModifier::shift, "M")},
      {"A strict", true, {kKeyA}, std::nullopt, TypesCharacter{}},
      {"Shift+A strict", true, {kShift, kKeyA}, std::nullopt, TypesCharacter{}},
      {"Space strict", true, {kSpaceKey}, std::nullopt, TypesCharacter{}},
      {"F5 strict", true, {kF5Key}, key(kF5, {}, "F5")},
      {"Shift+F5 strict", true, {kShift, kF5Key}, key(kF5, ShortcutModifier::shift, "F5")},
      {"Ctrl+A strict", true, {kCtrl, kKeyA}, key(kA, ctrl, "A")},
      {"Meta+A strict", true, {kMeta, kKeyA}, key(kA, ShortcutModifier::meta, "A")},
      {"A not strict", false, {kKeyA}, key(kA, {}, "A")},
      {"Ctrl alone strict", true, {kCtrl}, std::nullopt, ModifierAlone{}},
      {"Ctrl alone not strict", false, {kCtrl}, key(settings::hid::controlLeft)},
      {"Right Ctrl alone not strict", false, {kRCtrl}, key(kRightCtrl), std::nullopt, true},
      {"Ctrl+K is recorded as pressed", false, {kCtrl, kKeyK}, key(settings::hid::keyK, ctrl, "K")},
  };
  for (const bool native : {true, false}) {
    for (const RecordCase& c : cases) {
      // Without a keycode, Right Ctrl would be placed as the left one and the expected usage could
      // not match.
      if (c.nativeOnly && !native) continue;
      SCOPED_TRACE(std::string(c.name) + (native ? " (keycodes)" : " (no keycodes)"));
      Rig rig(c.strict, native);
      rig.recorder->start();
      for (const Key& k : c.presses) rig.press(k);
      for (auto it = c.presses.rbegin(); it != c.presses.rend(); ++it) rig.release(*it);
      EXPECT_FALSE(rig.recorder->recording());
      ASSERT_EQ(rig.recorded.size(), c.recorded ? 1u : 0u);
      if (c.recorded) {
        EXPECT_EQ(rig.recorded[0], *c.recorded);
        if (const auto* k = std::get_if<KeyShortcut>(&rig.recorded[0])) {
          // The label is compared on its own, so a wrong one is caught whether or not the
          // shortcut's equality looks at it. For a lone modifier this also checks that there is no
          // label.
          EXPECT_EQ(k->label, std::get<KeyShortcut>(*c.recorded).label);
        }
      }
      ASSERT_EQ(rig.refused.size(), c.refused ? 1u : 0u);
      if (c.refused) {
        EXPECT_EQ(rig.refused[0], *c.refused);
      }
      EXPECT_EQ(rig.ptt.begins, 1);
      EXPECT_EQ(rig.ptt.depth(), 0);
      EXPECT_EQ(rig.toggles.depth(), 0);
      EXPECT_EQ(rig.window.keys, 0) << "nothing pressed while recording reached the window";
      EXPECT_EQ(rig.changes, 2) << "started and stopped";
    }
  }
}

TEST(ShortcutRecorderTest, EscapeCancelsAndWhatRecordsNothingGoesOn) {
  for (const bool native : {true, false}) {
    SCOPED_TRACE(native ? "keycodes" : "no keycodes");
    Rig rig(true, native);
    rig.recorder->start();
    // Strict mode would refuse a lone Ctrl and end the recording. Here Ctrl and Alt were down
    // together, so neither counts as alone when let go, and the recording goes on.
    rig.chord({kCtrl, kAlt});  // modifiers without a main key
    rig.tap(kCaps);            // never bound
    EXPECT_TRUE(rig.recorder->recording());
    rig.press(kCtrl);
    EXPECT_TRUE(rig.send(QEvent::KeyPress, kEsc)) << "the Escape that cancels is withheld too";
    EXPECT_FALSE(rig.recorder->recording());
    EXPECT_TRUE(rig.recorded.empty());
    EXPECT_TRUE(rig.refused.empty());
    EXPECT_EQ(rig.ptt.depth(), 0);
    QCoreApplication::processEvents();  // the filter leaves on the next turn
    rig.release(kEsc);
    rig.release(kCtrl);
    EXPECT_FALSE(rig.send(QEvent::KeyPress, kKeyA)) << "after that, keys reach the window again";
  }
}

// With keycodes: the keyboard state places a key pressed before the recording only by its keycode.
TEST(ShortcutRecorderTest, AModifierIsAloneOnlyOnceEveryKeyHeldAtTheStartIsLetGo) {
  {
    Rig rig(false, true);
    // Rig does not install the keyboard state itself. It has to be in place before Space goes
    // down, or the recorder could not know at start() that a key is already held.
    rig.keyboard.install();
    rig.send(QEvent::KeyPress, kSpaceKey);  // Space still down from pressing Change
    rig.recorder->start();
    rig.tap(kCtrl);
    EXPECT_TRUE(rig.recorder->recording()) << "a key held before the start";
    rig.release(kSpaceKey);
    // Shift is down first and let go last, yet it does not count as alone either, because Ctrl was
    // pressed in between. Only the tap after both are up is recorded.
    rig.press(kShift);
    rig.press(kCtrl);
    rig.release(kCtrl);
    EXPECT_TRUE(rig.recorder->recording()) << "Ctrl came second";
    rig.release(kShift);
    rig.tap(kCtrl);
    ASSERT_EQ(rig.recorded.size(), 1u);
    EXPECT_EQ(rig.recorded[0], VoiceShortcut(key(settings::hid::controlLeft)));
  }
}

TEST(ShortcutRecorderTest, SideButtonsAreTakenBackFirstAndOtherButtonsPass) {
  Rig rig(true, true);
  rig.recorder->start();
  const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), button, buttons, Qt::NoModifier);
    event.setAccepted(false);
    return QCoreApplication::sendEvent(&rig.window, &event);
  };
  mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(rig.recorder->recording()) << "the primary button clicks Cancel";
  // The button that changed is forward, but the held buttons include back, and back is recorded:
  // the set of held buttons decides, not the button of the event.
  mouse(QEvent::MouseButtonPress, Qt::ForwardButton, Qt::BackButton | Qt::ForwardButton);
  ASSERT_EQ(rig.recorded.size(), 1u);
  EXPECT_EQ(rig.recorded[0], VoiceShortcut(MouseShortcut{MouseSideButton::back}));

  Rig forward(true, true);
  forward.recorder->start();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::ForwardButton, Qt::ForwardButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&forward.window, &press);
  ASSERT_EQ(forward.recorded.size(), 1u);
  EXPECT_EQ(forward.recorded[0], VoiceShortcut(MouseShortcut{MouseSideButton::forward}));
}

TEST(ShortcutRecorderTest, ShortcutOverridesAreAcceptedWhileRecording) {
  Rig rig(true, true);
  // Qt sends ShortcutOverride ahead of the key press to ask whether the key is wanted as plain
  // input; accepting it keeps a matching shortcut from firing. The flag is cleared first, so a set
  // flag afterwards comes from the delivery.
  QKeyEvent idle(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier, 45, 0, 0, QString());
  idle.setAccepted(false);
  QCoreApplication::sendEvent(&rig.window, &idle);
  EXPECT_FALSE(idle.isAccepted()) << "not recording: the app's shortcuts work";
  rig.recorder->start();
  QKeyEvent recording(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier, 45, 0, 0, QString());
  recording.setAccepted(false);
  QCoreApplication::sendEvent(&rig.window, &recording);
  EXPECT_TRUE(recording.isAccepted()) << "accepted: no shortcut takes Ctrl+K";
  EXPECT_TRUE(rig.send(QEvent::KeyPress, kEnter)) << "the Enter that ends the recording";
  EXPECT_FALSE(rig.recorder->recording());
}

TEST(ShortcutRecorderTest, OneRecordingInTheAppAndThePausesStayPaired) {
  Rig first(true, true);
  Rig second(true, true);
  first.recorder->start();
  first.recorder->start();
  EXPECT_EQ(first.ptt.begins, 1) << "a second start of the same recorder does nothing";
  second.recorder->start();
  EXPECT_FALSE(first.recorder->recording());
  EXPECT_EQ(first.changes, 2) << "the first redraws without its prompt";
  EXPECT_EQ(ShortcutRecorder::current(), second.recorder.get());
  // Each rig has its own pauses, so the sum shows that the first was released when the second
  // began.
  EXPECT_EQ(first.ptt.depth() + second.ptt.depth(), 1);
  second.recorder->stop();
  second.recorder->stop();
  EXPECT_EQ(second.ptt.ends, 1);
  EXPECT_EQ(second.toggles.depth(), 0);
  EXPECT_EQ(ShortcutRecorder::current(), nullptr);
  second.recorder->start();
  second.recorder.reset();  // the control went away mid-recording
  EXPECT_EQ(second.ptt.depth(), 0);
  EXPECT_EQ(second.toggles.depth(), 0);
  // Start, stop and the second start make 3; a redraw on destruction would make it 4 and call back
  // into a control that is going away.
  EXPECT_EQ(second.changes, 3) << "going away stops without a redraw";
}

TEST(ShortcutRecorderTest, KeysWithoutKeycodesArePlacedAsOnAUsLayout) {
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_M), settings::hid::keyM);
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_0), 0x70027u);
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_Exclam), 0x7001Eu) << "Shift+1 is the 1 key";
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_F12), 0x70045u);
  // F13 does not follow F12: the usages jump from 0x45 to 0x68, so a single offset from F1 would
  // give 0x46 here.
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_F13), 0x70068u);
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_Escape), settings::hid::escape);
  EXPECT_EQ(settings::usageOfQtKey(Qt::Key_VolumeUp), std::nullopt);
  EXPECT_EQ(settings::usageOfKeyEvent(105, Qt::Key_Control), kRightCtrl) << "the keycode wins";
  EXPECT_EQ(settings::usageOfKeyEvent(0, Qt::Key_Control), settings::hid::controlLeft);
  EXPECT_EQ(settings::keyLabelOf(Qt::Key_M), "M");
  EXPECT_EQ(settings::keyLabelOf(Qt::Key_Up), "Arrow Up");
  EXPECT_EQ(settings::keyLabelOf(Qt::Key_F5), "F5");
}

// --- names, lines and the stored form ---

TEST(ShortcutNamesTest, Names) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  using P = design::TargetPlatform;
  const auto all = settings::ShortcutModifiers(ShortcutModifier::control) | ShortcutModifier::alt |
                   ShortcutModifier::shift | ShortcutModifier::meta;
  struct Case {
    VoiceShortcut shortcut;
    P platform;
    const l10n::AppLocalizations* texts;
    const char* name;
  };
  // Modifiers have a fixed order for each platform, and macOS joins symbols without plus signs.
  // When the main key is itself a modifier, the others held are left out: Left Ctrl, not
  // Shift+Left Ctrl. Labels are trimmed, so " F8 " reads F8. A blank label falls back on the
  // usage: 0x7002C has a translated name, while 0x70004 has none and shows as its decimal value,
  // Key 458756.
  const Case cases[] = {
      {settings::ToggleShortcutService::defaultOf(settings::ToggleAction::mute), P::linuxDesktop, &en, "Ctrl+Shift+M"},
      {key(kF5, all, "F5"), P::windows, &en, "Ctrl+Win+Alt+Shift+F5"},
      {key(kF5, all, "F5"), P::linuxDesktop, &en, "Ctrl+Meta+Alt+Shift+F5"},
      {key(kF5, all, "F5"), P::macos, &en, "⌃⌥⇧⌘F5"},
      {key(0x70041, {}, " F8 "), P::linuxDesktop, &en, "F8"},
      {key(settings::hid::controlLeft, ShortcutModifier::shift), P::linuxDesktop, &en, "Left Ctrl"},
      {key(kRightCtrl), P::linuxDesktop, &tr, "Sağ Ctrl"},
      {key(settings::hid::metaRight), P::windows, &en, "Right Win"},
      {MouseShortcut{MouseSideButton::back}, P::linuxDesktop, &en, "Mouse back button"},
      {MouseShortcut{MouseSideButton::forward}, P::linuxDesktop, &tr, "Farenin ileri tuşu"},
      {key(0x7002C, ShortcutModifier::control, " "), P::linuxDesktop, &tr, "Ctrl+Boşluk"},
      {key(kA, ShortcutModifier::control, "  "), P::linuxDesktop, &en, "Ctrl+Key 458756"},
      {key(0x7000C, ShortcutModifier::control, "i"), P::linuxDesktop, &tr, "Ctrl+İ"},
      {key(0x7000C, ShortcutModifier::control, "i"), P::linuxDesktop, &en, "Ctrl+I"},
      {key(0x70052, {}, "Arrow Up"), P::linuxDesktop, &en, "Arrow Up"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcutName(*c.texts, c.texts->localeName(), c.platform, c.shortcut), QString::fromUtf8(c.name));
  }
}

TEST(ShortcutNamesTest, RefusalLines) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  using H = settings::ShortcutHolder;
  const auto desktop = design::TargetPlatform::linuxDesktop;
  EXPECT_EQ(shortcutRefusalLine(en, desktop, TypesCharacter{}), "Press it with Ctrl");
  // The hint names the modifiers of the platform it is given, so the same refusal reads
  // differently on macOS.
  EXPECT_EQ(shortcutRefusalLine(en, design::TargetPlatform::macos, TypesCharacter{}), "Press it with ⌘ or Control");
  EXPECT_EQ(shortcutRefusalLine(en, desktop, ModifierAlone{}), "Press it with another key");
  EXPECT_EQ(shortcutRefusalLine(en, desktop, TakenBy{H::pushToTalk}), "Already used for Push to talk");
  EXPECT_EQ(shortcutRefusalLine(en, desktop, TakenBy{H::mute}), "Already used for Mute");
  EXPECT_EQ(shortcutRefusalLine(en, desktop, TakenBy{H::deafen}), "Already used for Deafen");
  EXPECT_EQ(shortcutRefusalLine(en, desktop, TakenBy{H::commandMenu}), "Already used for the command menu");
  EXPECT_EQ(shortcutRefusalLine(en, desktop, TakenBy{H::destinations}),
            "Already used to go to Chats, Friends, Servers and Settings");
  EXPECT_EQ(shortcutRefusalLine(tr, desktop, TakenBy{H::mute}), "Bu kısayol sessize alma için kullanılıyor");
}

TEST(ShortcutNamesTest, ARecordedShortcutKeepsItsStoredForm) {
  Rig rig(true, true);
  rig.recorder->start();
  rig.chord({kCtrl, kShift, kKeyM});
  ASSERT_EQ(rig.recorded.size(), 1u);
  const QString text = settings::voiceShortcutJsonText(rig.recorded[0]);
  // 458768 is 0x70010, the usage of M. This text is what saved settings contain, so a change to a
  // field name or a modifier name would stop matching entries already stored.
  EXPECT_EQ(text, R"({"kind":"key","usage":458768,"modifiers":["control","shift"],"label":"M"})");
  const auto back = settings::voiceShortcutFromJson(QJsonDocument::fromJson(text.toUtf8()).object());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, rig.recorded[0]);
  EXPECT_EQ(std::get<KeyShortcut>(*back).label, "M");
}

}  // namespace
}  // namespace ravok::settings_screens
