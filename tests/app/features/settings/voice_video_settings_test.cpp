// The voice and video page's model over a fake call engine: what the device fields say before,
// without and with their lists, the warnings of choices a live call would not take, the volume
// stored when a drag ends, the level line's stream, the microphone test's stops, and the preview.

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "features/settings/settings_page_view_model.h"
#include "shortcut_fakes.h"
#include "support/fake_overlay_presenter.h"
#include "support/task_helpers.h"
#include "support/view_stage.h"
#include "voice_video_fakes.h"

namespace ravok::settings_screens {
namespace {

using namespace ravok::settings_screens::test;
using roommedia::ChoiceOutcome;

// The order of the members matters. `volume` and `gain` use the store in `world`, and the model
// comes last so that it is destroyed first, while the sources it stops and unsubscribes from still
// exist.
struct VoiceVideoModelTest : ::testing::Test {
  ravok::test::ViewStage stage;
  ravok::test::FakeOverlayPresenter overlays;
  ShortcutWorld world;
  settings::OutputVolumeService volume{world.store};
  settings::AutoGainControlService gain{world.store};
  FakeVoiceVideoSources sources;
  std::unique_ptr<VoiceVideoSettingsModel> model;

  VoiceVideoModelTest() {
    // The second microphone's label is blank on purpose: it exercises the fallback label in the
    // rows.
    sources.microphoneList = {{"mic-a", "Desk microphone"}, {"mic-b", "  "}};
    sources.speakerList = {{"spk-a", "Headphones"}};
    sources.cameraList = {{"cam-a", "Front camera"}, {"cam-b", "Document camera"}};
  }
  SettingsEnv env() {
    return SettingsEnv{stage.clock, stage.translations, overlays, {}, [] { return false; }, nullptr};
  }
  void open() {
    VoiceVideoParts parts;
    parts.sources = &sources;
    parts.volume = &volume;
    parts.autoGain = &gain;
    parts.shortcuts = world.parts();
    // On a second `open()` the new model is built before the assignment destroys the old one, so
    // both exist for a moment over the same sources.
    model = std::make_unique<VoiceVideoSettingsModel>(env(), parts);
    world.settle();
  }
  QString text(DeviceKind kind) { return model->fieldOf(kind).text; }
};

TEST_F(VoiceVideoModelTest, FieldTextsBeforeListingForEmptyListsAndForMissingStoredDevices) {
  // Must be set before `open()`, because the model asks for its lists as the page opens and
  // `settle()` would otherwise let them finish.
  sources.hold = true;
  sources.microphone = "mic-gone";
  sources.camera = "cam-gone";
  open();
  for (const DeviceKind kind : {DeviceKind::microphone, DeviceKind::speaker, DeviceKind::camera}) {
    EXPECT_EQ(model->fieldOf(kind), (DeviceFieldText{QString(), true, false})) << "nothing until listed";
  }
  sources.release();
  world.settle();
  EXPECT_TRUE(model->listed());
  // The two stored ids are both missing from the lists but fall back differently. Microphones have
  // a system default to return to; cameras have none, so the first listed one is shown.
  EXPECT_EQ(model->fieldOf(DeviceKind::microphone), (DeviceFieldText{"System default", false, true}))
      << "a stored microphone no longer listed";
  EXPECT_EQ(text(DeviceKind::camera), "Front camera") << "the first camera stands in";
  EXPECT_TRUE(sources.calls.isEmpty()) << "opening the page changes no choice";
  // Three rows: the system default, then mic-a and mic-b, which puts the blank label at index 2.
  // The cameras below give just their own two.
  const QVariantList rows = model->rowsOf(int(DeviceKind::microphone));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap()["key"], "microphone_row_system_default");
  EXPECT_TRUE(rows[0].toMap()["ticked"].toBool());
  EXPECT_EQ(rows[2].toMap()["key"], "microphone_row_mic-b");
  EXPECT_EQ(rows[2].toMap()["label"], "Microphone") << "a blank label takes the kind's word";
  EXPECT_EQ(model->rowsOf(int(DeviceKind::camera)).size(), 2) << "cameras have no system default";

  // `release()` has already cleared `hold`, so the models opened from here on list without
  // waiting.
  sources.microphoneList.clear();
  sources.speakerList.clear();
  sources.cameraList.clear();
  open();
  EXPECT_EQ(model->fieldOf(DeviceKind::microphone), (DeviceFieldText{"No microphones found.", true, false}));
  EXPECT_EQ(text(DeviceKind::speaker), "No speakers or headphones found.");
  EXPECT_EQ(text(DeviceKind::camera), "No cameras found.");
  // The camera list is still empty here, yet the field must not claim that no cameras were found:
  // a listing that throws leaves the text blank.
  sources.camerasFail = true;
  open();
  EXPECT_EQ(model->fieldOf(DeviceKind::camera), (DeviceFieldText{QString(), true, false})) << "unreadable: closed";
}

TEST_F(VoiceVideoModelTest, WarningsOfChoicesTheLiveCallWouldNotTake) {
  open();
  // The fake answers with this outcome and stores the id all the same, so the warning and the
  // changed field text appear together.
  sources.microphoneOutcome = ChoiceOutcome::wouldNotTake;
  ravok::test::await(model->picking(DeviceKind::microphone, "mic-a"));
  EXPECT_EQ(model->microphoneWarning(), "That microphone didn't start, so this call stayed on the one it had.");
  EXPECT_EQ(text(DeviceKind::microphone), "Desk microphone") << "stored all the same";
  sources.microphoneOutcome = ChoiceOutcome::moved;
  // No id stands for the system default, logged as "microphone:default". A pick the call does take
  // has to clear the earlier warning.
  ravok::test::await(model->picking(DeviceKind::microphone, std::nullopt));
  EXPECT_EQ(model->microphoneWarning(), "");
  // Compared before the gain is touched, since that would add its own entries to `calls`.
  EXPECT_EQ(sources.calls, (QStringList{"microphone:mic-a", "microphone:default"}));
  sources.gainOutcome = ChoiceOutcome::wouldNotTake;
  model->setAutoGain(false);
  world.settle();
  EXPECT_EQ(model->autoGainWarning(),
            "Your microphone didn't restart with that, so this call stayed as it was. The next one uses it.");
  sources.gainOutcome = ChoiceOutcome::moved;
  model->setAutoGain(true);
  world.settle();
  EXPECT_EQ(model->autoGainWarning(), "");
}

TEST_F(VoiceVideoModelTest, TheVolumeIsStoredWhenTheDragEndsAndTheResetStoresNothing) {
  open();
  EXPECT_EQ(model->volumeText(), "100%");
  EXPECT_FALSE(model->volumeResettable());
  // Dragging changes the playing volume at once but writes nothing. Only the end of the drag
  // reaches the store, so the key is still missing after 1.2 and 1.5.
  model->dragVolume(1.2);
  model->dragVolume(1.5);
  world.settle();
  EXPECT_EQ(volume.volume(), 1.5) << "playback follows the drag";
  EXPECT_EQ(world.store.value("output_volume"), std::nullopt);
  model->endVolumeDrag(1.5);
  world.settle();
  EXPECT_EQ(world.store.value("output_volume"), "1.5");
  EXPECT_EQ(model->volumeText(), "150%");
  EXPECT_TRUE(model->volumeResettable());
  model->endVolumeDrag(1.0);
  world.settle();
  EXPECT_EQ(world.store.value("output_volume"), std::nullopt) << "100 % deletes the key";
  // Nothing settles between these two calls, so the write of 0.4 may still be under way when the
  // reset comes. The reset has to win: volume 1.0 and no key left behind.
  model->endVolumeDrag(0.4);
  model->resetVolume();
  world.settle();
  EXPECT_EQ(volume.volume(), 1.0);
  EXPECT_FALSE(world.store.contains("output_volume"));
  // Turkish puts the percent sign first, so 0.85 reads "%85". The switch comes last because it
  // would change the texts expected above.
  stage.translations.install("tr");
  model->dragVolume(0.85);
  EXPECT_EQ(model->volumeText(), "%85");
}

TEST_F(VoiceVideoModelTest, TheLevelLineFollowsTheRoomOrTheTest) {
  open();
  // Both streams are listened to from the start, whether or not a test runs. The model decides
  // which of them reaches the line.
  EXPECT_EQ(sources.roomListeners, 1);
  EXPECT_EQ(sources.testListeners, 1);
  struct Step {
    const char* name;
    std::function<void()> act;
    double shown;
  };
  // The steps build on each other, so their order counts. The shown value is the square root of
  // the published level: 0.25 gives 0.5, 0.04 gives 0.2 and 0.09 gives 0.3. Where the line stays
  // at 0.5, the level came from the stream that is not being followed; 0.81 would have shown 0.9.
  const Step steps[] = {
      {"the room's level", [&] { sources.roomLevels.publish(0.25); }, 0.5},
      {"a test level while none runs", [&] { sources.testLevels.publish(0.81); }, 0.5},
      {"the test starts", [&] { model->toggleTest(); }, 0.5},
      {"the room while the test runs", [&] { sources.roomLevels.publish(1.0); }, 0.5},
      {"the test's level", [&] { sources.testLevels.publish(0.04); }, 0.2},
      {"the test stops with its 0", [&] { model->toggleTest(); }, 0.0},
      {"the room again", [&] { sources.roomLevels.publish(0.09); }, 0.3},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_NEAR(model->micLevel()->shownLevel(), step.shown, 1e-9) << step.name;
  }
  // Destroying the model must cancel both subscriptions, which the fake's counters reveal.
  model.reset();
  EXPECT_EQ(sources.roomListeners, 0) << "the last listener leaves";
  EXPECT_EQ(sources.testListeners, 0);
}

// The body as the settings workspace holds it: the page tells it when it leaves view.
TEST_F(VoiceVideoModelTest, TheTestStopsWhenTheSettingsPageLeavesViewNarrowsOrShowsAnotherCategory) {
  SettingsBodies bodies;
  // Only the sources are filled in, since this test watches nothing but `sources.running`. The new
  // model is handed to the parent it is given, which owns it from then on.
  bodies.add("voice-video", {QUrl(), [this](QObject* parent, const SettingsBodies::Context&) {
                               VoiceVideoParts parts;
                               parts.sources = &sources;
                               return new VoiceVideoSettingsModel(env(), parts, parent);
                             }});
  SettingsPageViewModel page(env(), bodies, {});
  page.setWidth(1000);
  page.setShown(true);
  // A fresh body (the former one gone, as a turn later) with its test started.
  const auto started = [&] {
    auto* body = qobject_cast<VoiceVideoSettingsModel*>(page.bodyModel("voice-video"));
    // Objects marked for later deletion wait for an event loop, and none runs here, so they are
    // flushed by hand. It has to happen before the toggle: a model stops the test as it goes, and
    // a leftover one would stop the test just started on the shared sources.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (body) body->toggleTest();
    // A missing body gives false, so the assertion fails instead of a null pointer being used.
    return body && sources.running;
  };
  ASSERT_TRUE(started());
  // Checked with no events processed in between: hiding the page has to stop the test within the
  // call itself, as does narrowing it below.
  page.setShown(false);
  EXPECT_FALSE(sources.running) << "another branch of the shell, or a page over it";
  page.setShown(true);
  ASSERT_TRUE(started());
  page.setWidth(500);
  EXPECT_FALSE(sources.running) << "narrowed to the list, which shows no body";
  page.setWidth(1000);
  ASSERT_TRUE(started());
  // Asking for another category's body replaces this one. Here the stop may come with the old
  // body's deletion, hence the flush before the check.
  page.bodyModel("about");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(sources.running) << "another category";
}

TEST_F(VoiceVideoModelTest, TheTestStopsWhenACallTakesTheRoom) {
  open();
  EXPECT_TRUE(model->testEnabled());
  EXPECT_EQ(model->testLine(), "You will hear yourself. Use headphones, or speakers will echo.");
  model->toggleTest();
  EXPECT_EQ(model->testMicrophoneWord(), "Stop test");
  // The fake stops the test itself when the room is taken. What is checked is that the model's
  // state, its button and its line follow.
  sources.takeRoom(true);
  EXPECT_FALSE(model->testRunning());
  EXPECT_FALSE(model->testEnabled());
  EXPECT_EQ(model->testLine(), "You're in a call or voice channel. The level above follows its microphone.");
  // The fake's `startTest` would start even with the room taken, so it is the model that has to
  // hold the call back.
  model->toggleTest();
  EXPECT_FALSE(sources.running) << "no test while the room is taken";
  sources.takeRoom(false);
  // Set with no signal after it, so the warning must be read from the sources when asked for. The
  // next start clears the flag again.
  sources.failed = true;
  EXPECT_EQ(model->testWarning(), "The test couldn't start with this microphone.");
  model->toggleTest();
  model.reset();
  EXPECT_FALSE(sources.running) << "leaving the page stops the test";
}

TEST_F(VoiceVideoModelTest, ThePreviewRestartsOnACameraChangeAndGivesWayToTheLiveCamera) {
  open();
  model->startPreview();
  world.settle();
  EXPECT_TRUE(model->previewOpen());
  ravok::test::await(model->picking(DeviceKind::camera, "cam-b"));
  world.settle();
  // No camera is stored at first, hence "preview:none". The order matters: the choice is stored,
  // the live camera is asked to switch, and only then does the preview reopen with the new id.
  EXPECT_EQ(sources.calls, (QStringList{"preview:none", "camera:cam-b", "switch", "preview:cam-b"}));
  EXPECT_TRUE(model->previewOpen());
  // From here the switch throws. The id was stored before that, so the choice changes while
  // `previews` stays at two.
  sources.liveCameraRefuses = true;
  ravok::test::await(model->picking(DeviceKind::camera, "cam-a"));
  world.settle();
  EXPECT_EQ(sources.previews.size(), 2u) << "a change the live call refused does not reopen the preview";
  EXPECT_EQ(sources.camera, "cam-a") << "but it is stored";
  model->stopPreview();
  EXPECT_FALSE(model->previewOpen());

  // The error's text decides the message. One that names NotAllowedError is told as a missing
  // permission, while any other, such as "device busy", offers another try.
  sources.previewFailure = "NotAllowedError: Permission denied";
  model->startPreview();
  world.settle();
  EXPECT_EQ(model->cameraRefusal(), "Ravok needs your camera to turn it on");
  EXPECT_FALSE(model->openSettingsShown()) << "no camera privacy page on this desktop";
  sources.previewFailure = "device busy";
  model->startPreview();
  world.settle();
  EXPECT_EQ(model->cameraRefusal(), "Couldn't turn the camera on. Try again.");

  sources.setOwnCamera(true);
  EXPECT_TRUE(model->liveCamera());
  EXPECT_TRUE(model->picture().canConvert<calls::media::VideoTrackRef>()) << "the live camera's track";
}

}  // namespace
}  // namespace ravok::settings_screens
