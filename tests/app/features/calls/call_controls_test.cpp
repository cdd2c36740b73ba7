// The shared call controls without their views: the noise suppression control's options, line and
// status row, its picks, the fallback toasts, the audio devices menu's rows and what a choice does.

#include <gtest/gtest.h>

#include "control_fakes.h"
#include "shared/callcontrols/call_controls.h"
#include "support/fake_overlay_presenter.h"

namespace ravok::callcontrols::test {
namespace {

using roommedia::HighOffered;
using roommedia::NoiseSuppressionPick;

// Checks the logic behind the call controls with fakes in place of the engine, the devices and the
// overlays. A test sets the outcome the fake will give, makes a pick or opens the menu, and then
// compares the recorded picks and overlay calls, where a toast is kept as one string with its text
// and kind. Rows are read from the models as maps by key, the way a view would get them. The kit
// links picks to toasts, and a model that is given no presenter reaches it through the installed
// kit.
const l10n::AppLocalizations kEnglish = l10n::AppLocalizations::lookup(QStringLiteral("en"));

TEST(NoiseControlTest, TheStatusRowIsTheFirstThatApplies) {
  using Kind = NoiseStatus::Kind;
  // Several rows meet more than one condition, which pins the order. A missing engine hides a
  // fallback and a High that is not offered. A fallback from a stored High is told while High is
  // offered. With Medium stored and High not offered, the line about the device wins although the
  // fallback flag is set. An availability not yet known gives an empty status.
  const struct {
    std::optional<bool> available;
    NoiseSuppressionLevel stored;
    bool fellBack;
    HighOffered offered;
    NoiseStatus status;
  } rows[] = {
      {std::nullopt, NoiseSuppressionLevel::medium, false, HighOffered::unknown, {}},
      {false,
       NoiseSuppressionLevel::high,
       true,
       HighOffered::notOffered,
       {Kind::warning, "Noise suppression isn't available on this device."}},
      {true,
       NoiseSuppressionLevel::high,
       true,
       HighOffered::offered,
       {Kind::warning, "Using Medium in this call: High couldn't keep up."}},
      {true,
       NoiseSuppressionLevel::medium,
       true,
       HighOffered::notOffered,
       {Kind::warning, "High isn't available on this device."}},
      {true, NoiseSuppressionLevel::off, false, HighOffered::checking, {Kind::checking, "Checking this device…"}},
      {true, NoiseSuppressionLevel::off, false, HighOffered::offered, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(noiseStatusOf(kEnglish, row.available, row.stored, row.fellBack, row.offered), row.status)
        << row.status.text.toStdString();
  }
  EXPECT_EQ(noiseSuppressionLevelLine(kEnglish, NoiseSuppressionLevel::off),
            QStringLiteral("Your microphone's usual cleaning only."));
}

TEST(NoiseControlTest, HighIsStruckWhenNotOfferedAndPendingWhileChecked) {
  FakeNoiseLevels levels;
  NoiseSuppressionLevelModel control(&levels, nullptr);
  control.setKeyPrefix(QStringLiteral("voice_video_noise_suppression"));
  // Reads the options anew at each call, because a map taken earlier would not follow setOffered.
  // High is the third option; were it missing, value(2) would give an empty map and the checks
  // would fail without a crash.
  const auto high = [&] { return control.options().value(2).toMap(); };
  EXPECT_EQ(high().value("key").toString(), QStringLiteral("voice_video_noise_suppression-high"));
  EXPECT_TRUE(high().value("enabled").toBool());
  levels.setOffered(HighOffered::checking);
  EXPECT_TRUE(high().value("pending").toBool());
  levels.setOffered(HighOffered::notOffered);
  EXPECT_FALSE(high().value("enabled").toBool());
  // Only High's own row follows the offer; the selection stays on Medium.
  EXPECT_EQ(control.selected(), int(NoiseSuppressionLevel::medium));
}

TEST(NoiseControlTest, APickSettlesWhetherTheEngineIsThereAndTheMenuToastsWhatDidNotTake) {
  ravok::test::FakeOverlayPresenter overlays;
  FakeNoiseLevels levels;
  FakeDevicePicks picks;
  CallControlsKit kit({&picks, &levels, &overlays, nullptr, {}});
  // The installed kit is a local of this test, so it has to be uninstalled at the end or later
  // tests would reach a destroyed object.
  CallControlsKit::install(&kit);
  NoiseSuppressionLevelModel control(&levels, nullptr);
  EXPECT_EQ(control.engineAvailable(), true) << "the first answer";
  control.setReportsPicks(true);

  levels.outcome = NoiseSuppressionPick::unavailable;
  control.pick(int(NoiseSuppressionLevel::medium));
  EXPECT_FALSE(control.takesPicks());
  EXPECT_EQ(overlays.calls, QStringList{QStringLiteral("toast Noise suppression couldn't start. failure")});
  control.pick(int(NoiseSuppressionLevel::high));
  // Still 1 because the second pick was stopped in the model and never reached the levels.
  EXPECT_EQ(levels.picks.size(), 1) << "no picks while the engine is missing";

  // The first model takes no more picks, so the other outcomes need a new one over the same
  // levels.
  NoiseSuppressionLevelModel again(&levels, nullptr);
  again.setReportsPicks(true);
  levels.outcome = NoiseSuppressionPick::wouldNotTake;
  again.pick(int(NoiseSuppressionLevel::high));
  // A pick that would not take still shows that the engine is there, so the control stays usable.
  EXPECT_EQ(again.engineAvailable(), true);
  EXPECT_EQ(overlays.calls.last(),
            QStringLiteral("toast High noise suppression couldn't start. This call stays on Medium. failure"));
  overlays.calls.clear();
  levels.outcome = NoiseSuppressionPick::notOffered;
  again.pick(int(NoiseSuppressionLevel::high));
  EXPECT_TRUE(overlays.calls.isEmpty()) << "a High that is not offered says so in the row, not a toast";
  CallControlsKit::install(nullptr);
}

TEST(NoiseControlTest, EachFallbackToastsOnce) {
  ravok::test::FakeOverlayPresenter overlays;
  FakeNoiseLevels levels;
  NoiseSuppressionFallbackToasts toasts(&levels, &overlays, nullptr);
  levels.fallBack(true);
  // The end of a fallback is silent, so the exact list below holds the one toast from its start.
  levels.fallBack(false);
  EXPECT_EQ(overlays.calls,
            QStringList{QStringLiteral(
                "toast High noise suppression couldn't keep up, so this call is using Medium. failure")});
}

TEST(AudioDevicesTest, MenuRowsNameBlankDevicesAndTickTheSystemDefaultWithoutAChoiceListed) {
  const QList<roommedia::MicrophoneDevice> mics{{"m1", "Desk mic"}, {"m2", "  "}};
  const QList<roommedia::SpeakerDevice> speakers{{"s1", "Headphones"}};
  // No microphone is chosen, so the system default is ticked among the inputs. The chosen speaker
  // "s1" is listed, so its own row is ticked among the outputs.
  AudioDeviceMenuModel menu(kEnglish, mics, std::nullopt, speakers, QStringLiteral("s1"));
  const QVariantList inputs = menu.inputs();
  // The system default comes first, followed by the two microphones in the order given.
  ASSERT_EQ(inputs.size(), 3);
  EXPECT_EQ(inputs[0].toMap().value("key"), QStringLiteral("audio-devices-microphone-system-default"));
  EXPECT_TRUE(inputs[0].toMap().value("ticked").toBool());
  EXPECT_TRUE(inputs[0].toMap().value("focused").toBool());
  EXPECT_EQ(inputs[1].toMap().value("accessibleLabel"), QStringLiteral("Input: Desk mic"));
  // A name of spaces alone counts as blank and gets the general label.
  EXPECT_EQ(inputs[2].toMap().value("label"), QStringLiteral("Microphone"));
  const QVariantList outputs = menu.outputs();
  EXPECT_FALSE(outputs[0].toMap().value("ticked").toBool());
  EXPECT_TRUE(outputs[1].toMap().value("ticked").toBool());
  EXPECT_FALSE(outputs[1].toMap().value("focused").toBool()) << "output rows are never focused first";
}

TEST(AudioDevicesTest, AChoiceThatWouldNotTakeToastsWithTheRowsLabel) {
  ravok::test::FakeOverlayPresenter overlays;
  FakeDevicePicks picks;
  FakeNoiseLevels levels;
  picks.mics = {{"m1", "Desk mic"}};
  picks.chosenMic = QStringLiteral("gone");
  QStringList opened;
  CallControlsKit kit({&picks, &levels, &overlays, nullptr, [&opened](QObject*) { opened << "voice-video"; }});
  QQuickItem chevron;
  const struct {
    QVariantMap choice;
    roommedia::ChoiceOutcome outcome;
    QString picked;
    QStringList toasts;
  } rows[] = {
      {{{"speaker", false}, {"id", "m1"}, {"label", "Desk mic"}},
       roommedia::ChoiceOutcome::wouldNotTake,
       "microphone m1",
       {"toast Couldn't switch to Desk mic. Still using the previous microphone. failure"}},
      {{{"speaker", true}, {"id", QVariant()}, {"label", "System default"}},
       roommedia::ChoiceOutcome::onlyRemembered,
       "speaker default",
       {}},
  };
  for (const auto& row : rows) {
    overlays.calls.clear();
    picks.picked.clear();
    // Set before the menu opens, because the fake presenter answers with it as the choice made in
    // the popover.
    overlays.popoverAnswer = row.choice;
    picks.outcome = row.outcome;
    kit.openAudioDevices(&chevron);
    EXPECT_EQ(overlays.calls.value(0), QStringLiteral("popover Audio devices"));
    // The second choice has an empty id, which stands for the system default and is recorded as
    // "speaker default".
    EXPECT_EQ(picks.picked, QStringList{row.picked});
    // The popover is logged in the same list, so it is filtered out. A choice that was only
    // remembered raises no toast.
    EXPECT_EQ(overlays.calls.filter("toast"), row.toasts);
  }
  // An answer with "settings" names no device: it runs the callback given to the kit, which opens
  // the settings.
  overlays.popoverAnswer = QVariantMap{{"settings", true}};
  kit.openAudioDevices(&chevron);
  EXPECT_EQ(opened, QStringList{"voice-video"});
}

}  // namespace
}  // namespace ravok::callcontrols::test
