// The voice and video page drawn over fakes: its fields, the shortcut rows driven by keys as the
// offscreen platform sends them (through the window, shortcut overrides and all), a recording
// inside a dialog that withholds Escape, Enter, Tab and Ctrl+K, and the page's pictures.

#include <gtest/gtest.h>
#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "shared/callcontrols/call_controls.h"
#include "shared/design/overlays/qml_overlay_presenter.h"
#include "shortcut_fakes.h"
#include "support/qml_harness.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_video_fakes.h"

namespace ravok::settings_screens {
namespace {

using namespace ravok::settings_screens::test;
using ravok::test::QmlHarness;
using ravok::test::ViewStage;

// The scene makes leaking keys visible. A Ctrl+K that gets past a recording raises `menus`, and an
// Escape that gets past it closes the dialog. The dialog's row uses the same `deafenRow` model as
// the page beneath, so both show the same recording.
const QByteArray kScene = R"(
import QtQuick
import QtQuick.Templates as T
import Ravok.Design
import Ravok.Features.Settings

Item {
    id: scene

    required property VoiceVideoSettingsModel viewModel
    property int menus: 0
    property alias dialogOpen: dialog.visible

    Rectangle {
        anchors.fill: parent
        color: AppTheme.colors.canvas
    }
    VoiceVideoSettingsBody {
        anchors.fill: parent
        viewModel: scene.viewModel
    }
    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.ApplicationShortcut
        onActivated: scene.menus++
    }
    T.Popup {
        id: dialog

        objectName: "test-dialog"
        x: 20
        y: 20
        width: 460
        height: 220
        modal: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        background: Rectangle { color: AppTheme.colors.surface }

        ToggleShortcutRow {
            width: 420
            model: scene.viewModel.deafenRow
        }
    }
    OverlayLayer {
        anchors.fill: parent
    }
}
)";

// Members are destroyed from the last to the first: the harness takes the QML down before the
// model it is bound to, and the model goes before its sources and services.
struct VoiceVideoViewTest : ::testing::Test {
  ViewStage stage;
  design::QmlOverlayPresenter presenter{stage.clock};
  ShortcutWorld world;
  settings::OutputVolumeService volume{world.store};
  settings::AutoGainControlService gain{world.store};
  FakeVoiceVideoSources sources;
  // The noise control's words follow the language through the kit.
  callcontrols::CallControlsKit kit{{nullptr, nullptr, &presenter, &stage.translations, {}}};
  std::unique_ptr<VoiceVideoSettingsModel> model;
  QmlHarness harness;

  VoiceVideoViewTest() {
    // The presenter and the kit are installed as shared pointers for the QML to find, so this
    // comes before anything is loaded.
    design::QmlOverlayPresenter::install(&presenter);
    callcontrols::CallControlsKit::install(&kit);
    stage.theme.setReducedMotion(true);
    sources.microphoneList = {{"mic-a", "Desk microphone"}, {"mic-b", "USB headset"}};
    sources.speakerList = {{"spk-a", "Headphones"}, {"spk-b", "Speakers"}};
    sources.cameraList = {{"cam-a", "Integrated camera"}};
    // A stored choice other than the system default, so the ticked row proves that the field reads
    // it and does not just tick the first row.
    sources.microphone = "mic-b";
    VoiceVideoParts parts;
    parts.sources = &sources;
    parts.volume = &volume;
    parts.autoGain = &gain;
    parts.shortcuts = world.parts();
    model = std::make_unique<VoiceVideoSettingsModel>(env(), parts);
  }
  ~VoiceVideoViewTest() override {
    // Cleared before the members they point to are destroyed, so the next test finds no pointer to
    // a dead presenter or kit.
    callcontrols::CallControlsKit::install(nullptr);
    design::QmlOverlayPresenter::install(nullptr);
  }

  SettingsEnv env() {
    return SettingsEnv{stage.clock, stage.translations, presenter, {}, [] { return false; }, nullptr};
  }
  // The window is tall because `click` aims at the item's place in the scene and does not scroll;
  // an item outside the window would not be hit.
  void show(QSize size = QSize(620, 1900)) {
    ASSERT_NE(harness.loadInline(kScene, {{"viewModel", QVariant::fromValue(model.get())}}, size), nullptr);
    // Key events and shortcuts need an active window, so the tests wait for that before sending
    // any.
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
    settle();
  }
  void settle() {
    // Several rounds, because work released by the clock can post events and those can schedule
    // more work on the clock. The count is fixed and no real time is waited for.
    for (int i = 0; i < 10; ++i) {
      stage.clock.flush();
      QCoreApplication::processEvents();
    }
  }
  static QQuickItem* visibleUnder(QQuickItem* item, const QString& key) {
    // A hidden item cuts off its whole subtree. The search goes depth first and returns the first
    // match, so of two visible items with one key only the earlier is found.
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == key) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* hit = visibleUnder(child, key)) return hit;
    }
    return nullptr;
  }
  QQuickItem* visibleItem(const QString& key) {
    QQuickItem* found = nullptr;
    // Polls for up to two seconds, for items that appear a little later, and gives null after
    // that. It starts at the window's content item, so the overlays' rows are found as well as the
    // page's own.
    ravok::test::sleepUntil([&] { return (found = visibleUnder(harness.window()->contentItem(), key)) != nullptr; },
                            2000);
    return found;
  }
  // The key's item inside the test's dialog (the page below has one of the same key).
  QQuickItem* inDialog(const QString& key) {
    QObject* dialog = harness.root()->findChild<QObject*>("test-dialog");
    // A popup is no item itself, so the search has to enter through its `contentItem`.
    return dialog ? visibleUnder(qvariant_cast<QQuickItem*>(dialog->property("contentItem")), key) : nullptr;
  }
  // A frame drawn: the rows have placed what changed (a reset button beside Change, say).
  void frame() {
    // The spy is set up before the update is requested, so the frame it waits for cannot slip by.
    QSignalSpy swapped(harness.window(), &QQuickWindow::frameSwapped);
    harness.window()->update();
    swapped.wait(1000);
  }
  void click(const QString& key, bool dialog = false) {
    // Positions are only right once the layout has run. After a shortcut is recorded, the reset
    // button appears and Change moves left; a click at the old place could land on the wrong
    // button.
    frame();
    QQuickItem* item = dialog ? inDialog(key) : visibleItem(key);
    ASSERT_NE(item, nullptr) << key.toStdString();
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, at);
    settle();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(harness.window(), k, modifiers);
    settle();
  }
  QString textOf(const QString& key) {
    QQuickItem* item = visibleItem(key);
    // A missing item gives an empty text, so a comparison fails with a readable message and no
    // null pointer is used.
    return item ? item->property("text").toString() : QString();
  }
};

TEST_F(VoiceVideoViewTest, FieldsListAndPickTheirDevices) {
  show();
  QQuickItem* field = visibleItem("voice_video_microphone_field");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isEnabled());
  click("voice_video_microphone_field");
  ASSERT_NE(visibleItem("microphone_row_mic-b"), nullptr);
  EXPECT_TRUE(visibleItem("microphone_row_mic-b")->property("selected").toBool());
  click("microphone_row_system_default");
  // Exactly one entry: showing the page and opening the list must not pick anything by themselves.
  EXPECT_EQ(sources.calls, QStringList{"microphone:default"});
  EXPECT_EQ(model->microphoneField()["text"], "System default");
  click("voice_video_speaker_field");
  click("speaker_row_spk-b");
  EXPECT_EQ(sources.calls.last(), "speaker:spk-b");
  EXPECT_NE(visibleItem("voice_video_test_button"), nullptr);
  EXPECT_NE(visibleItem("voice_video_noise_suppression"), nullptr);
  EXPECT_NE(visibleItem("voice_video_auto_gain_control"), nullptr);
  EXPECT_NE(visibleItem("voice_video_output_volume"), nullptr);
  EXPECT_EQ(textOf("voice_video_output_volume_value"), "100%");
}

TEST_F(VoiceVideoViewTest, TheMuteRowRecordsWhatTheKeyboardSends) {
  show();
  click("voice_video_mute_change");
  ASSERT_NE(visibleItem("voice_video_mute_cancel"), nullptr);
  // Goes to 1 while the row records and has to be back at 0 once the shortcut is taken, as checked
  // further down.
  EXPECT_EQ(world.toggleEngine.depth, 1);
  // One node for assistive technology, a live region while recording, so the prompt is read out.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(visibleItem("voice_video_mute_shortcut"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::Notification);
  EXPECT_EQ(box->text(QAccessible::Name), "Mute shortcut");
  EXPECT_EQ(box->text(QAccessible::Description),
            "Press a key combination, an F-key or a mouse side button. Esc cancels.");
  key(Qt::Key_F8, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(model->muteRow()->shortcutText(), "Ctrl+Alt+F8");
  EXPECT_EQ(box->role(), QAccessible::StaticText);
  EXPECT_EQ(box->text(QAccessible::Description), "Ctrl+Alt+F8");
  EXPECT_NE(visibleItem("voice_video_mute_reset"), nullptr);
  EXPECT_EQ(world.toggleEngine.depth, 0);
  // QTest's keys carry no X keycode: the keyboard state still lets go of Ctrl and Alt, so A
  // alone is A alone.
  click("voice_video_mute_change");
  ASSERT_TRUE(model->muteRow()->recording()) << "Change moved left of the reset button";
  // A bare letter is refused for the mute shortcut and asks for Ctrl. The same A is accepted for
  // push to talk below, so the rule belongs to the kind of shortcut and not to the key.
  key(Qt::Key_A);
  EXPECT_EQ(model->muteRow()->refusalLine(), "Press it with Ctrl");
  // Choosing this mode without a stored shortcut starts the recording by itself, so no click on a
  // change button is needed.
  click("voice_video_input_mode-pushToTalk");
  ASSERT_NE(visibleItem("voice_video_push_to_talk_cancel"), nullptr) << "no shortcut yet: a recording";
  key(Qt::Key_A);
  EXPECT_EQ(model->pushToTalk()->shortcutText(), "A");
  EXPECT_TRUE(world.pushToTalk.isOn());
}

TEST_F(VoiceVideoViewTest, ARecordingInADialogWithholdsEveryKey) {
  show();
  QMetaObject::invokeMethod(harness.root()->findChild<QObject*>("test-dialog"), "open");
  settle();
  ASSERT_TRUE(harness.root()->property("dialogOpen").toBool());
  // A control check: the scene's shortcut does fire with the dialog open. Without it, a count that
  // stays at 1 later would prove nothing about the recording.
  key(Qt::Key_K, Qt::ControlModifier);
  ASSERT_EQ(harness.root()->property("menus").toInt(), 1) << "the scene's Ctrl+K works when nothing records";
  // The flag picks the row in the dialog; the page underneath has one with the same key.
  click("voice_video_deafen_change", true);
  ASSERT_TRUE(model->deafenRow()->recording());
  key(Qt::Key_Return);
  EXPECT_EQ(model->deafenRow()->shortcutText(), "Enter") << "Enter is a key like another";
  click("voice_video_deafen_change", true);
  key(Qt::Key_Tab);
  EXPECT_EQ(model->deafenRow()->shortcutText(), "Tab");
  click("voice_video_deafen_change", true);
  // The key must be refused with a reason and also kept from the scene: the count is still the 1
  // from the control check.
  key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(model->deafenRow()->refusalLine(), "Already used for the command menu");
  EXPECT_EQ(harness.root()->property("menus").toInt(), 1) << "the command menu did not open";
  click("voice_video_deafen_change", true);
  // Two Escapes with different owners. The first ends the recording and must leave the dialog
  // open; the second, with nothing recording, closes it.
  key(Qt::Key_Escape);
  EXPECT_FALSE(model->deafenRow()->recording());
  EXPECT_TRUE(harness.root()->property("dialogOpen").toBool()) << "the Escape that cancelled closed nothing";
  key(Qt::Key_Escape);
  EXPECT_FALSE(harness.root()->property("dialogOpen").toBool()) << "the next Escape is the dialog's";
}

TEST_F(VoiceVideoViewTest, Shots) {
  // The pictures follow one page through its states, so each depends on the steps before it: at
  // rest, recording, refused, then with the preview open.
  show(QSize(620, 1900));
  stage.shoot(harness, "settings-voice-video");
  click("voice_video_deafen_change");
  stage.shoot(harness, "settings-voice-video-recording");
  key(Qt::Key_D);
  ASSERT_EQ(model->deafenRow()->refusalLine(), "Press it with Ctrl");
  stage.shoot(harness, "settings-voice-video-refusal");
  key(Qt::Key_Escape);
  click("voice_video_test_button");
  // The preview opens asynchronously after the click, so its state is polled before the picture is
  // taken. The fake hands out a preview built on a null pointer, and no real camera is needed.
  ASSERT_TRUE(ravok::test::sleepUntil([&] { return model->previewOpen(); }, 5000));
  settle();
  stage.shoot(harness, "settings-voice-video-preview");
}

}  // namespace
}  // namespace ravok::settings_screens
