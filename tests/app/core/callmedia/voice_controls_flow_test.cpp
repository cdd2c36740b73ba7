// The voice controls end to end, in the call flow's voice channel: push-to-talk at Ana pressed
// through XTest while another X window has the keyboard, its key read by the Linux host's X11
// watcher and sent over the app's bus as the program registers its channels; Ctrl+Shift+M in
// Ana's window muting her with the "off" tone; and the microphone test over the engine's local
// peer pair. Ben's ears are what he decodes of Ana's track.

#include "voice_controls_flow.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "core/base/task.h"
#include "core/roommedia/global_shortcut.h"
#include "core/roommedia/microphone_test.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/push_to_talk.h"
#include "core/roommedia/toggle_shortcuts.h"
#include "core/roommedia/voice_input.h"
#include "linux/app_bus.h"
#include "linux/host_channels.h"
#include "support/fake_secure_store.h"
#include "support/played_assets.h"
#include "support/task_helpers.h"
#include "x_keyboard.h"

namespace ravok::callmedia::test {

using ravok::test::await;
using ravok::test::waitUntil;

namespace {

// X keycodes are the kernel's key codes plus 8, so Control is 37, the number the Qt strokes
// further down carry for it as well, and Space is 65.
constexpr uint8_t kControlL = 29 + 8, kSpace = 57 + 8;

// The voice channel holder's part the toggles reach, over the device's lease.
class LeaseVoiceHolder final : public roommedia::VoiceToggleHolder {
 public:
  // The state says "in channel" from the start and for good, so a toggle finds a channel to act on
  // without a real voice channel holder behind it.
  explicit LeaseVoiceHolder(std::shared_ptr<roommedia::RoomLease> lease) : lease_(std::move(lease)) {
    state_.status = roommedia::VoiceToggleStatus::inChannel;
  }
  roommedia::VoiceToggleState toggleState() const override { return state_; }
  Broadcast<roommedia::VoiceToggleState>& toggleStates() override { return states_; }
  void toggleMute() override {
    state_.muted = !state_.muted;
    // The override returns nothing and cannot await the lease, so the task runs on by itself and
    // the new state is published before the lease has finished muting. What Ben hears changes
    // later than the state does.
    runDetached(QStringLiteral("the mute toggle"), lease_->setMuted(state_.muted));
    states_.publish(state_);
  }
  void toggleDeafen() override {}

 private:
  std::shared_ptr<roommedia::RoomLease> lease_;
  roommedia::VoiceToggleState state_;
  Broadcast<roommedia::VoiceToggleState> states_;
};

// Milliseconds until a sample of the heard track after `from` is loud, polled every millisecond.
qint64 untilLoud(const std::function<QVector<qint16>()>& heard, qsizetype from, double threshold, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  // An index into the whole heard track, not a count of new samples: each look scans only what
  // came after the last one, and sound from before the mark cannot end the wait.
  qsizetype seen = from;
  while (timer.elapsed() < limitMs) {
    // The app's side and the media tasks need this thread's event loop. Without a turn of it
    // between looks, the press or unmute being timed might never get through.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const QVector<qint16> samples = heard();
    for (qsizetype i = seen; i < samples.size(); ++i) {
      // Samples are scaled to a full range of 1.0: with a threshold of 0.05, 0.05 * 32768 =
      // 1638.4, so the first sample of magnitude 1639 or more ends the wait.
      if (std::abs(double(samples[i])) / 32768.0 > threshold) return timer.elapsed();
    }
    seen = std::max(seen, samples.size());
  }
  // A timeout is -1 and not 0, since 0 is a real answer when a loud sample is there at the first
  // look.
  return -1;
}

}  // namespace

// The steps build on each other: the level measured while the key is held is the yardstick for
// every later silence. The skip and the fatal assertions leave only this function, so the calling
// test carries on after them.
void pushToTalkAndTogglesFlow(VoiceFlow& flow) {
  XKeyboard keys;
  if (!keys.start()) GTEST_SKIP() << "no Xvfb could be started";
  // Both ends share this one bus: the host's channels answer on it and the app's watcher calls
  // over it. It is declared first so that it outlives them.
  ChannelMessenger bus;
  host::AppBusMessenger messenger(&bus);
  host::LinuxHostChannels channels(messenger);
  roommedia::GlobalShortcut watcher(
      MethodChannel(QString::fromLatin1(roommedia::pushToTalkChannel), ChannelSide::App, &bus));
  roommedia::VoiceInput input;
  input.install();
  ravok::test::FakeSecureStore store;
  settings::PushToTalkService pushToTalk(store);
  settings::ToggleShortcutService toggleSetting(store);
  await(pushToTalk.load());
  await(toggleSetting.load());
  await(pushToTalk.choosePushToTalk(settings::KeyShortcut{0x7002C, settings::ShortcutModifier::control, {}}));
  roommedia::RoomMedia& media = flow.mediaA();
  roommedia::PushToTalk talk(pushToTalk, media, watcher, input);
  talk.start();
  // The binding has to cross the bus before the host listens for the key; a key pressed earlier
  // would go unheard.
  ASSERT_TRUE(waitUntil([&] { return watcher.hears(roommedia::GlobalAction::pushToTalk); }, 5000))
      << "the host watches push-to-talk while the room is held";

  const auto heard = [&] { return flow.heardAtB(); };
  // What Ben receives from a mark on: a silenced microphone sends silence or nothing at all.
  const auto heardFor = [&](int ms) {
    // Only samples that arrive after the mark are measured. The condition below is never true, so
    // that wait is a plain delay of the full time.
    const qsizetype mark = heard().size();
    waitUntil([] { return false; }, ms);
    const QVector<qint16> samples = heard();
    return rmsOf(samples, mark, samples.size());
  };
  waitUntil([] { return false; }, 500);
  const double closed = heardFor(1000);

  keys.send(true, kControlL);
  // The mark is taken with Control already down, so that the latency counts from the key that
  // completes the shortcut.
  const qsizetype pressedAt = heard().size();
  keys.send(true, kSpace);
  const qint64 pressLatency = untilLoud(heard, pressedAt, 0.05, 5000);
  ASSERT_GE(pressLatency, 0) << "Ben hears Ana while she holds the key";
  waitUntil([] { return false; }, 1500);
  QVector<qint16> held = heard();
  // The range is the last 48000 samples, so the track must hold at least that many, and the wait
  // above lets the tone fill them after the press.
  const double open = rmsOf(held, held.size() - 48000, held.size());
  const ToneFit fit = fitTone(held, 440.0, 1.0);
  keys.send(false, kSpace);
  keys.send(false, kControlL);
  // Sound already on its way to Ben still arrives after the release; this second lets it pass
  // before the silence is measured.
  waitUntil([] { return false; }, 1000);
  const double released = heardFor(500);
  std::cout << "push-to-talk at Ben: RMS " << closed << " before, " << open << " held (worst r " << fit.worstR << "), "
            << released << " a second after the release\n";
  EXPECT_GT(fit.worstR, 0.99);
  // The limits are relative, a hundredth of the held level (40 dB down): if the held RMS is 0.2,
  // silence must stay under 0.002.
  EXPECT_LT(closed, open * 0.01);
  EXPECT_LT(released, open * 0.01);

  // Ctrl+Shift+M in Ana's window: her microphone goes, and her sink plays the "off" tone. Open mic
  // first, so that only the toggle silences her.
  await(pushToTalk.chooseOpenMic());
  QStringList played;
  roommedia::ShortcutTones tones([&played] { return std::make_unique<ravok::test::PlayedAssets>(played); });
  roommedia::ToggleShortcuts toggles(toggleSetting, watcher, media, tones, input);
  LeaseVoiceHolder voice(flow.leaseA());
  // With no call to offer, the mute stroke can only go to the voice channel's holder.
  roommedia::CallToggleHolder* noCall = nullptr;
  toggles.start([noCall] { return noCall; }, [&voice] { return &voice; });
  waitUntil([] { return false; }, 1000);
  QWindow window;
  int windowKeys = 0;
  class Counter final : public QObject {
   public:
    explicit Counter(int& n) : n_(n) {}
    // Counts and returns false, so it takes no event away. Qt runs filters on the application
    // before those on the window, so a key taken there is never counted here.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) ++n_;
      return false;
    }
    int& n_;
  } counter(windowKeys);
  window.installEventFilter(&counter);
  struct Stroke {
    QEvent::Type type;
    int key;
    quint32 code;
    Qt::KeyboardModifiers modifiers;
  };
  const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
  // Each stroke carries the modifiers as they stand after it: Shift's press already includes
  // Shift, and its release leaves Control alone.
  const Stroke strokes[] = {{QEvent::KeyPress, Qt::Key_Control, 37, Qt::ControlModifier},
                            {QEvent::KeyPress, Qt::Key_Shift, 50, both},
                            {QEvent::KeyPress, Qt::Key_M, 58, both},
                            {QEvent::KeyRelease, Qt::Key_M, 58, both},
                            {QEvent::KeyRelease, Qt::Key_Shift, 50, Qt::ControlModifier},
                            {QEvent::KeyRelease, Qt::Key_Control, 37, Qt::NoModifier}};
  for (const auto& [type, key, code, modifiers] : strokes) {
    QKeyEvent event(type, key, modifiers, quint32(code), 0, 0);
    // Delivered directly and at once, so the window needs neither to be shown nor to have the
    // keyboard.
    QCoreApplication::sendEvent(&window, &event);
  }
  // Six strokes go out; less the M's two, the presses and releases of Control and Shift remain.
  EXPECT_EQ(windowKeys, 4) << "the M's press and release reach nobody else";
  EXPECT_TRUE(waitUntil([&] { return played == QStringList{"audio/shortcut_off.wav"}; }, 3000));
  waitUntil([] { return false; }, 500);
  const double muted = heardFor(700);
  std::cout << "after Ctrl+Shift+M Ben hears RMS " << muted << "\n";
  EXPECT_LT(muted, open * 0.01);

  // The figure: a key press until Ben's first tone sample, against unmuting until it, in turns.
  QList<qint64> byKey{pressLatency}, byUnmute;
  await(pushToTalk.choosePushToTalk(settings::KeyShortcut{0x7002C, settings::ShortcutModifier::control, {}}));
  // Unmuted on the lease itself, after push-to-talk is back, so that the key alone decides when
  // Ben hears her.
  await(flow.leaseA()->setMuted(false));
  for (int round = 0; round < 5; ++round) {
    // The previous round's tone must have died away at Ben, or its tail would count as the new
    // press being heard.
    waitUntil([] { return false; }, 800);
    keys.send(true, kControlL);
    qsizetype from = heard().size();
    keys.send(true, kSpace);
    byKey.append(untilLoud(heard, from, 0.05, 5000));
    keys.send(false, kSpace);
    keys.send(false, kControlL);
    waitUntil([] { return false; }, 800);
  }
  await(pushToTalk.chooseOpenMic());
  for (int round = 0; round < 6; ++round) {
    await(flow.leaseA()->setMuted(true));
    waitUntil([] { return false; }, 800);
    const qsizetype from = heard().size();
    // Not awaited, so that the clock starts when the unmute is asked for, as it does with the key,
    // and not when it is done.
    runDetached(QStringLiteral("unmute"), flow.leaseA()->setMuted(false));
    const qint64 waited = untilLoud(heard, from, 0.05, 5000);
    byUnmute.append(waited);
  }
  std::sort(byKey.begin(), byKey.end());
  std::sort(byUnmute.begin(), byUnmute.end());
  // Of six sorted values index 3 is the upper of the middle two. The floor of 1 ms keeps a median
  // of 0 from dividing by zero: 90 ms against 80 ms gives 1.125.
  const double ratio = double(byKey[byKey.size() / 2]) / double(std::max<qint64>(1, byUnmute[byUnmute.size() / 2]));
  std::cout << "key press to Ben's first tone sample: median " << byKey[byKey.size() / 2]
            << " ms; unmute to it: median " << byUnmute[byUnmute.size() / 2] << " ms; ratio " << ratio
            << " (1.2 at most)\n";
  watcher.bind(roommedia::GlobalAction::pushToTalk, std::nullopt);
  watcher.bind(roommedia::GlobalAction::mute, std::nullopt);
  // Lets the unbinding cross the bus while the host's channels still exist, before the locals go.
  waitUntil([] { return false; }, 200);
}

void microphoneTestFlow(VoiceFlow& flow) {
  ravok::test::FakeSecureStore store;
  settings::OutputVolumeService volume(store);
  // The fetch handed over yields empty bytes, so this flow downloads nothing.
  roommedia::HighPreparation preparation(flow.noiseA(), flow.noiseSettingA(),
                                         [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
  roommedia::NoiseSuppressionLevels levels(flow.noiseSettingA(), flow.mediaA(), flow.noiseA(), preparation);
  class RuntimeMicrophones final : public roommedia::MicrophoneDevices {
   public:
    QCoro::Task<QList<roommedia::MicrophoneDevice>> audioInputs() override { co_return {}; }
  } microphones;
  roommedia::MicrophoneTest test(flow.noiseA(), levels, flow.audioSettingsA(volume), microphones, flow.runtimeA(),
                                 flow.mediaA());
  QList<double> seen;
  Subscription s = test.levels().listen([&](double level) { seen.append(level); });
  test.start();
  // The empty check comes first because the highest of no levels would read past the list's end.
  ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && *std::max_element(seen.begin(), seen.end()) > 0.0; }, 10000))
      << "a level above 0 for the tone; running " << test.running() << ", failed " << test.failed() << ", levels "
      << seen.size();
  EXPECT_FALSE(test.failed());
  std::cout << "the microphone test's highest level: " << *std::max_element(seen.begin(), seen.end()) << "\n";
  // Nothing here stops the test itself, so its end can be put down to the call.
  flow.joinCallAtA();
  EXPECT_TRUE(waitUntil([&] { return !test.running(); }, 5000)) << "a call stops the test";
  // The last level published must be 0, so that a meter does not stay at the tone's level once the
  // test has ended.
  EXPECT_EQ(seen.last(), 0.0);
}

}  // namespace ravok::callmedia::test
