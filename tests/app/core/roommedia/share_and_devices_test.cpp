// The share runner over a scripted lease on the fake clock, the share's values and lines, and the
// camera and audio device pieces.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "core/roommedia/device_picks.h"
#include "core/roommedia/share_runner.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"

namespace ravok::roommedia {
namespace {

using calls::CaptureSource;
using calls::ShareQuality;
using ravok::test::await;

// The name is the id in upper case, which is where the "S1" and "S2" in the expected label lines
// come from.
CaptureSource screen(const QString& id, int w, int h, bool primary = false) {
  CaptureSource s;
  s.id = id;
  s.name = id.toUpper();
  s.width = w;
  s.height = h;
  s.primary = primary;
  return s;
}
// The default size matters to the resize test, which passes 1920 by 1080 again as the size that
// changes nothing.
CaptureSource window(const QString& id, const QString& name, int w = 1920, int h = 1080) {
  CaptureSource s = screen(id, w, h);
  s.name = name;
  s.isWindow = true;
  return s;
}

// Encodes a real JPEG, so the dimensions can be read back from its header. The buffer has to be
// open for writing before the image is saved into it, and the fill gives the otherwise
// uninitialised pixels a value.
QByteArray jpegOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return bytes;
}

// A lease whose share operations and sources the test scripts; it records what it was asked.
class ShareLease final : public RoomLease {
 public:
  QString roomKey() const override { return QStringLiteral("v1"); }
  bool isChannel() const override { return true; }
  std::optional<LeaseEnd> end() const override { return std::nullopt; }
  QCoro::Task<void> up() override { co_return; }
  QCoro::Task<LeaseEnd> ended() override { co_return LeaseEnd::released(); }
  QCoro::Task<void> release() override { co_return; }
  QCoro::Task<bool> setMuted(bool) override { co_return false; }
  bool isMuted() const override { return false; }
  QCoro::Task<void> setDeafened(bool) override { co_return; }
  QCoro::Task<void> setOwnKey(crypto::SecretBytes, qint64) override { co_return; }
  QCoro::Task<void> setRemoteKey(calls::RoomIdentity, crypto::SecretBytes, qint64) override { co_return; }
  void checkUnlockedSound(calls::OccupantKinds) override {}
  RoomStream<bool>& reconnecting() override { return reconnecting_; }
  RoomStream<std::monostate>& restarted() override { return restarted_; }
  // The callback is dropped and an empty subscription returned, so this lease reports no share
  // ends or sizes by itself. The tests call the runner's resize directly instead.
  Subscription listenLocalShareEnds(std::function<void()>) override { return {}; }
  Subscription listenLocalShareSizes(std::function<void(const calls::ShareFrameSize&)>) override { return {}; }
  // The request is logged before the scripted failure, so a failed listing shows up in the log
  // too. The caller gets its own list, and later edits to sources are seen only by listing again.
  QCoro::Task<QList<CaptureSource>> listSources() override {
    asked.append("list");
    if (listFails) throw std::runtime_error("no capturer");
    co_return QList<CaptureSource>(sources);
  }
  // The co_return after the throw is not reached, but it makes this function a coroutine. Without
  // it the exception would leave at the call itself instead of being stored in the task and thrown
  // when that is awaited.
  QCoro::Task<std::optional<CaptureSource>> requestScreenCapture() override {
    throw std::runtime_error("no phone screen here");
    co_return std::nullopt;
  }
  QCoro::Task<bool> requestScreenRecording() override { co_return recordingAllowed; }
  // The ask is counted before the lookup, so asks for a picture that does not exist are counted as
  // well. A missing picture is an empty optional and not an error.
  QCoro::Task<std::optional<QByteArray>> screenPicture(QString id) override {
    ++pictureAsks[id];
    co_return pictures.contains(id) ? std::optional<QByteArray>(pictures.value(id)) : std::nullopt;
  }

  // The answer repeats whether sound was asked for, which is how a started share comes to report
  // sound. The log entry is written even when the start then fails.
  QCoro::Task<bool> startShare(ShareQuality, bool withSound, CaptureSource source) override {
    asked.append("start " + source.id.value_or(""));
    if (fails.contains("start")) throw std::runtime_error("start failed");
    co_return withSound;
  }
  // The quality is logged as its number, so the expected lines read "switch s2 0" for clear and
  // "switch s1 1" for smooth.
  QCoro::Task<void> switchShareMonitor(CaptureSource source, ShareQuality quality) override {
    asked.append(QStringLiteral("switch %1 %2").arg(source.id.value_or("")).arg(int(quality)));
    if (fails.contains("switch")) throw std::runtime_error("switch failed");
    co_return;
  }
  // Only turning sound on can fail. With "sound" among the failures, the off step for the old
  // source still works and the runner gets as far as the on step for the new one.
  QCoro::Task<bool> setShareSound(bool on, CaptureSource source) override {
    asked.append(QStringLiteral("sound %1 %2").arg(on ? "on" : "off", source.id.value_or("")));
    if (on && fails.contains("sound")) throw std::runtime_error("sound failed");
    co_return on;
  }
  // Logs the size carried by the source it was given, which shows that the runner puts the new
  // size into the source before it asks.
  QCoro::Task<void> applyShareSize(ShareQuality, CaptureSource source) override {
    asked.append(QStringLiteral("size %1x%2").arg(source.width).arg(source.height));
    if (fails.contains("size")) throw std::runtime_error("size failed");
    co_return;
  }
  QCoro::Task<void> setLocalSharePaused(bool) override { co_return; }
  // Stopping fails every time, so each test that stops a share also checks that the runner clears
  // its state despite the error.
  QCoro::Task<void> stopShare() override {
    asked.append("stop");
    throw std::runtime_error("stop failed");
    co_return;
  }
  QCoro::Task<void> startCamera() override { co_return; }
  QCoro::Task<void> stopCamera() override { co_return; }
  QCoro::Task<void> switchCamera() override { co_return; }
  QCoro::Task<void> setLocalCameraPaused(bool paused) override {
    asked.append(paused ? "camera paused" : "camera unpaused");
    co_return;
  }

  QList<CaptureSource> sources;
  QHash<QString, QByteArray> pictures;
  QHash<QString, int> pictureAsks;
  // Holds the operation names that should throw: start, switch, sound or size. Tests assign the
  // whole set, so naming a new failure lifts the one before it.
  QSet<QString> fails;
  QStringList asked;
  bool listFails = false;
  bool recordingAllowed = true;

 private:
  RoomStream<bool> reconnecting_;
  RoomStream<std::monostate> restarted_;
};

class ShareRunnerTest : public ::testing::Test {
 protected:
  ShareRunnerTest() {
    // The order matters, because tests reach into sources and monitors by position: 0 is the
    // primary screen s1, 1 is the screen s2 and 2 is the window w1.
    lease->sources = {screen("s1", 2560, 1440, true), screen("s2", 1600, 900), window("w1", "Notes")};
  }
  // Starts s1 at clear quality and then empties the log, so that a test's expected calls hold only
  // what came after the start.
  LocalShareState running(bool sound = false) {
    LocalShareState state = await(runner.start({}, ShareQuality::clear, sound, "s1"));
    lease->asked.clear();
    return state;
  }

  ravok::test::FakeClock clock;
  std::shared_ptr<ShareLease> lease = std::make_shared<ShareLease>();
  // Declared after the clock and the lease it is built from, since members are initialised in
  // declaration order and destroyed in reverse.
  ShareRunner runner{lease, clock};
};

TEST_F(ShareRunnerTest, StartingFindsTheSourceInAFreshListOrRefuses) {
  LocalShareState pending;
  pending.isPending = true;
  // s2 disappears from the lease before the start, so the list fetched by the start lacks it. The
  // refusal also ends the pending state, and the two remaining sources are kept in the new state.
  lease->sources.removeAt(1);
  const LocalShareState gone = await(runner.start(pending, ShareQuality::clear, false, "s2"));
  EXPECT_EQ(gone.refusal, ShareRefusal::startFailed);
  EXPECT_FALSE(gone.running);
  EXPECT_FALSE(gone.isPending);
  EXPECT_EQ(gone.monitors.size(), 2);  // the fresh list

  lease->fails = {"start"};
  EXPECT_EQ(await(runner.start(pending, ShareQuality::clear, false, "s1")).refusal, ShareRefusal::startFailed);
  lease->fails.clear();
  // Starts from the refused state, which shows that a successful start clears an earlier refusal.
  // The sound flag is true because the lease answered that sound is on.
  const LocalShareState ok = await(runner.start(gone, ShareQuality::smooth, true, "s1"));
  ASSERT_TRUE(ok.running);
  EXPECT_EQ(ok.running->source.id, "s1");
  EXPECT_TRUE(ok.running->sound);
  EXPECT_EQ(ok.refusal, std::nullopt);
  // A second start changes nothing.
  EXPECT_EQ(await(runner.start(ok, ShareQuality::clear, false, "s2")), ok);
}

TEST_F(ShareRunnerTest, SwitchingMovesTheSoundOffThenOn) {
  const LocalShareState state = running(true);
  const LocalShareState switched = await(runner.switchMonitor(state, "s2"));
  // The source is looked up in a fresh list, then the picture moves, and only then does the sound
  // follow: off for the old source s1, on for the new source s2.
  EXPECT_EQ(lease->asked, QStringList({"list", "switch s2 0", "sound off s1", "sound on s2"}));
  EXPECT_EQ(switched.running->source.id, "s2");
  EXPECT_TRUE(switched.running->sound);

  // Sound that cannot be turned on again does not undo the switch. The share goes on from s1
  // without sound, and the failure shows only in the sound flag.
  lease->fails = {"sound"};
  EXPECT_FALSE(await(runner.switchMonitor(switched, "s1")).running->sound);
  lease->fails = {"switch"};
  // The switch itself fails here, so the share stays on s2 with a refusal beside it. A failed
  // switch must not look like a stopped share.
  const LocalShareState refused = await(runner.switchMonitor(switched, "s1"));
  EXPECT_EQ(refused.refusal, ShareRefusal::switchFailed);
  EXPECT_EQ(refused.running->source.id, "s2");
  EXPECT_EQ(await(runner.switchMonitor(switched, "nowhere")).refusal, ShareRefusal::switchFailed);
}

TEST_F(ShareRunnerTest, QualityChangesRepublishTheSameSourceOnce) {
  LocalShareState state = running();
  // The pending flag is set by hand to show that it is cleared even when the quality is unchanged
  // and the lease is asked nothing.
  state.isPending = true;
  const LocalShareState same = await(runner.changeQuality(state, ShareQuality::clear));
  EXPECT_TRUE(lease->asked.isEmpty());
  EXPECT_FALSE(same.isPending);
  EXPECT_EQ(same.running, state.running);
  // A new quality goes through the lease's switch operation with the source already running. No
  // "list" is logged, because that source is taken from the state and not looked up again.
  const LocalShareState smooth = await(runner.changeQuality(state, ShareQuality::smooth));
  EXPECT_EQ(lease->asked, QStringList({"switch s1 1"}));
  EXPECT_EQ(smooth.running->quality, ShareQuality::smooth);
  lease->fails = {"switch"};
  // This call starts again from the clear state, so after the failure the quality must still read
  // clear and not the requested clearAndSmooth.
  const LocalShareState refused = await(runner.changeQuality(state, ShareQuality::clearAndSmooth));
  EXPECT_EQ(refused.refusal, ShareRefusal::qualityFailed);
  EXPECT_EQ(refused.running->quality, ShareQuality::clear);
}

TEST_F(ShareRunnerTest, ResizeAppliesOnlyToAWindowOfANewSizeAndStopAlwaysClears) {
  LocalShareState onScreen = running();
  // A screen ignores a new frame size: the state comes back equal to the one passed in.
  EXPECT_EQ(await(runner.resize(onScreen, 800, 600)), onScreen);
  LocalShareState onWindow = await(runner.start({}, ShareQuality::clear, false, "w1"));
  lease->asked.clear();
  EXPECT_EQ(await(runner.resize(onWindow, 1920, 1080)), onWindow);
  const LocalShareState resized = await(runner.resize(onWindow, 800, 600));
  // The log covers both window calls above. Repeating 1920 by 1080 asked nothing, and only the
  // change to 800 by 600 reached the lease.
  EXPECT_EQ(lease->asked, QStringList({"size 800x600"}));
  EXPECT_EQ(resized.running->source.width, 800);
  lease->fails = {"size"};
  // A size that cannot be applied is dropped without a refusal, and the state keeps the 800 by 600
  // that was last applied.
  EXPECT_EQ(await(runner.resize(resized, 640, 480)), resized);

  LocalShareState refused = resized;
  // The refusal is put in by hand, so that the stop is seen to clear it together with the running
  // share.
  refused.refusal = ShareRefusal::switchFailed;
  const LocalShareState stopped = await(runner.stop(refused));  // the failing stop is ignored
  EXPECT_FALSE(stopped.running);
  EXPECT_EQ(stopped.refusal, std::nullopt);
}

TEST_F(ShareRunnerTest, WithoutALeaseStartsFailAndTheBoxAsksNothing) {
  // A runner may have no lease. Starting then refuses, listing gives no monitors and opening the
  // box only clears the old refusal, all without touching a null pointer.
  ShareRunner none(nullptr, clock);
  EXPECT_EQ(await(none.start({}, ShareQuality::clear, false, "s1")).refusal, ShareRefusal::startFailed);
  EXPECT_TRUE(await(none.enumerateMonitors({})).monitors.isEmpty());
  LocalShareState refused;
  refused.refusal = ShareRefusal::screenRecordingMissing;
  EXPECT_EQ(await(none.askForBox(refused)).refusal, std::nullopt);
  lease->recordingAllowed = false;
  // With a lease, opening the box asks for the screen recording permission, and a denial becomes a
  // refusal in the state.
  EXPECT_EQ(await(runner.askForBox({})).refusal, ShareRefusal::screenRecordingMissing);
  // The desktop has no phone screen to share.
  EXPECT_EQ(await(runner.startPhoneShare({}, ShareQuality::clear)).refusal, ShareRefusal::startFailed);
  // A listing that throws is turned into an empty list, so the caller never sees the exception.
  lease->listFails = true;
  EXPECT_TRUE(await(runner.enumerateMonitors({})).monitors.isEmpty());
}

TEST_F(ShareRunnerTest, PicturesComeInPassesAndAreKeptAcrossRelists) {
  LocalShareState state = await(runner.enumerateMonitors({}));
  // s2 has no picture yet, so the first map holds two pictures and the passes have to go on for
  // the third.
  lease->pictures = {{"s1", jpegOf(16, 9)}, {"w1", jpegOf(640, 400)}};
  QList<QHash<QString, QByteArray>> maps;
  bool done = false;
  // The lambda is kept in a named variable because its coroutine reads the captures through the
  // lambda object. A temporary would be gone by the time the task resumes after a wait.
  auto passes = [&]() -> QCoro::Task<void> {
    co_await runner.screenPictures(state, [&](QHash<QString, QByteArray> map) { maps.append(map); });
    done = true;
  };
  QCoro::Task<void> running = passes();
  clock.advance(Millis(250));
  lease->pictures.insert("s2", "not a jpeg");
  clock.advance(Millis(250));
  // Two maps come out although more than two passes may run, because a pass that finds nothing new
  // reports nothing. The second map holds s2 alone, so pictures already delivered are not sent
  // again, and bytes that are no JPEG are still handed on.
  ASSERT_EQ(maps.size(), 2);
  EXPECT_EQ(maps[0].keys().size(), 2);
  EXPECT_EQ(maps[1].keys(), QList<QString>({"s2"}));
  EXPECT_TRUE(done);

  for (const auto& map : maps) state = withPictures(state, map);
  // The window's picture is 640 by 400, so its width changes from 1920 to 640. The screens keep
  // their listed sizes, as the 1600 of s2 shows.
  EXPECT_EQ(state.monitors[2].width, 640);  // the window takes its picture's size
  EXPECT_EQ(state.monitors[1].width, 1600);
  // A relist keeps the pictures (and a window its size) for the same ids.
  lease->sources[2].width = 1920;
  // The start fetches a list in which the window is 1920 wide again. The width taken from its
  // picture wins, and the thumbnails are carried over by id.
  const LocalShareState started = await(runner.start(state, ShareQuality::clear, false, "w1"));
  EXPECT_EQ(started.monitors[0].thumbnail, lease->pictures.value("s1"));
  EXPECT_EQ(started.running->source.width, 640);
  // A new picture is a change of the state.
  LocalShareState other = state;
  other.monitors[0].thumbnail = jpegOf(8, 8);
  EXPECT_NE(other, state);
}

TEST_F(ShareRunnerTest, PicturesThatNeverArriveAreAskedFor3Seconds) {
  const LocalShareState state = await(runner.enumerateMonitors({}));
  bool done = false;
  auto passes = [&]() -> QCoro::Task<void> {
    co_await runner.screenPictures(state, [](QHash<QString, QByteArray>) { ADD_FAILURE() << "no picture exists"; });
    done = true;
  };
  QCoro::Task<void> running = passes();
  // One millisecond before the 3 second limit the task is still waiting, and the last millisecond
  // ends it.
  clock.advance(Millis(2'999));
  EXPECT_FALSE(done);
  clock.advance(Millis(1));
  EXPECT_TRUE(done);
  // The count fits one ask at the start and one after each 250 ms: 3000 / 250 = 12, and 12 + 1 =
  // 13.
  EXPECT_EQ(lease->pictureAsks.value("s1"), 13);
  // A timer left behind would resume a task that has already finished, so none may be pending.
  EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(ShareValuesTest, LabelsSizesAndLines) {
  const auto en = l10n::AppLocalizations::lookup("en");
  const auto tr = l10n::AppLocalizations::lookup("tr");
  const CaptureSource tall = screen("s1", 2560, 1440);
  const CaptureSource low = screen("s2", 1600, 900);
  // In clear quality the height shown is capped: 1440 lines become 1080p, while a screen of 900
  // lines keeps 900p. Smooth quality brings the same 900 lines down to 720p and doubles the rate
  // to 60.
  EXPECT_EQ((RunningShare{tall, ShareQuality::clear, false}).barLine(en), "Sharing S1 · 1080p · 30 fps");
  EXPECT_EQ((RunningShare{low, ShareQuality::clear, false}).pillLine(en), "Sharing S2 · 900p 30");
  EXPECT_EQ((RunningShare{low, ShareQuality::smooth, false}).barLine(tr), "S2 paylaşılıyor · 720p · 60 fps");
  CaptureSource nameless = tall;
  // Without a name the bar falls back to "your screen" and drops quality and rate, while the
  // caption keeps the size alone.
  nameless.name.reset();
  EXPECT_EQ((RunningShare{nameless, ShareQuality::clear, false}).barLine(en), "Sharing your screen");
  EXPECT_EQ(captionOf(nameless), "2560 × 1440");
  EXPECT_EQ(captionOf(tall), "S1 · 2560 × 1440");

  const CaptureSource longWindow = window("w1", QString(26, 'a') + "  bcdefghijkl");  // 40 characters
  EXPECT_EQ(shortLabelOf(longWindow), QString(26, 'a') + "…");                        // 27 cut, trailing space gone
  // A label of 28 characters is left whole. A longer one is cut to 27 so that the ellipsis brings
  // it to 28 at most, and spaces at the cut are removed first.
  EXPECT_EQ(shortLabelOf(window("w2", QString(28, 'x'))), QString(28, 'x'));
  // Only a window has a frame size key, which matches resize: a screen's size does not follow the
  // frames.
  EXPECT_EQ(frameSizeKeyOf(longWindow), "w1");
  EXPECT_EQ(frameSizeKeyOf(tall), std::nullopt);

  // The same refusal reads differently by place: the surface gives the whole reason, the bar only
  // the action to take.
  EXPECT_EQ(shareRefusalLine(tr, ShareRefusal::screenRecordingMissing, ShareRefusalHome::surface).text,
            "Paylaşmak için Ravok'un ekran kaydı izni gerekiyor");
  EXPECT_EQ(shareRefusalLine(en, ShareRefusal::screenRecordingMissing, ShareRefusalHome::bar).text,
            "Allow screen capture");
  EXPECT_EQ(shareRefusalLine(en, ShareRefusal::qualityFailed, ShareRefusalHome::bar),
            (ShareRefusalLine{"Couldn't change quality. Try again.", std::nullopt}));

  EXPECT_EQ(jpegSizeOf(jpegOf(321, 123)), std::make_pair(321, 123));
  // These bytes begin like a JPEG but end before any frame header, so there is no size to read and
  // the answer is empty instead of a read past the end.
  EXPECT_EQ(jpegSizeOf("\xFF\xD8\xFF"), std::nullopt);
  EXPECT_EQ(jpegSizeOf(QByteArray("PNG")), std::nullopt);
  // An empty state means that nothing is shared. Only ShareStarted creates a share; a sound change
  // that arrives without one leaves the state empty instead of inventing a share.
  const auto started = reduceShare(std::nullopt, ShareStarted{tall, true, ShareQuality::smooth});
  EXPECT_EQ(reduceShare(started, ShareResized{800, 600})->source.height, 600);
  EXPECT_EQ(reduceShare(std::nullopt, ShareSoundChanged{true}), std::nullopt);
}

// --- devices ---

QCoro::Task<QList<calls::media::MediaDevice>> threeOfEach() {
  using calls::media::DeviceKind;
  // Mixes the kinds, and includes a "default" entry and one with an empty id, so the camera list
  // has something to filter out. cam-2 stands before cam-1 to show that the order is kept.
  co_return QList<calls::media::MediaDevice>{
      {"default", "Default", DeviceKind::audioInput}, {"", "Unnamed", DeviceKind::audioInput},
      {"mic-1", "USB", DeviceKind::audioInput},       {"out-1", "Speakers", DeviceKind::audioOutput},
      {"cam-2", "Front", DeviceKind::videoInput},     {"cam-1", "Back", DeviceKind::videoInput}};
}

TEST(CameraTest, TickingAndRefusals) {
  LiveKitCameraDevices cameras([] { return threeOfEach(); });
  const QList<CameraDevice> listed = await(cameras.videoInputs());
  EXPECT_EQ(listed, QList<CameraDevice>({{"cam-2", "Front"}, {"cam-1", "Back"}}));
  EXPECT_EQ(tickedCameraId(listed, QString("cam-1")), "cam-1");
  // A remembered camera that is no longer listed falls back to the first one, here cam-2. With no
  // cameras at all nothing is ticked.
  EXPECT_EQ(tickedCameraId(listed, QString("unplugged")), "cam-2");
  EXPECT_EQ(tickedCameraId({}, QString("cam-1")), std::nullopt);

  // The refusal is worked out from the error text alone, ignoring case. "not allowed" with or
  // without the space and "denied" mean denied, and the remaining text, "device busy", counts as
  // failed.
  const struct {
    const char* error;
    CameraRefusal refusal;
  } cases[] = {{"NotAllowedError: Permission dismissed", CameraRefusal::denied},
               {"notallowed", CameraRefusal::denied},
               {"Access DENIED", CameraRefusal::denied},
               {"camera is not allowed", CameraRefusal::denied},
               {"device busy", CameraRefusal::failed}};
  for (const auto& c : cases) EXPECT_EQ(cameraRefusalOf(QString::fromLatin1(c.error)), c.refusal) << c.error;
  const auto tr = l10n::AppLocalizations::lookup("tr");
  EXPECT_EQ(cameraRefusalLine(tr, CameraRefusal::denied),
            (CameraRefusalLineSpec{"Kamerayı açmak için Ravok'un kameraya erişmesi gerekiyor",
                                   QString("ms-settings:privacy-webcam")}));
  // Only a denial carries a settings address, since a camera that failed for another reason is not
  // helped by a permission page.
  EXPECT_EQ(cameraRefusalLine(tr, CameraRefusal::failed).settingsAddress, std::nullopt);
  EXPECT_EQ(LocalCameraState::off().copyWith(CameraFacing::front).facing, CameraFacing::front);

  // The stand-in for a missing camera is named in the app's language.
  using calls::media::DeviceKind;
  LiveKitCameraDevices pattern([]() -> QCoro::Task<QList<calls::media::MediaDevice>> {
    co_return QList<calls::media::MediaDevice>{{"test-pattern", "Test pattern", DeviceKind::videoInput}};
  });
  l10n::Translations translations;
  translations.install("tr");
  EXPECT_EQ(await(pattern.videoInputs()), QList<CameraDevice>({{"test-pattern", "Test deseni"}}));
  // The same object answers in the new language, so the label is looked up each time the cameras
  // are listed and not stored at construction.
  translations.install("en");
  EXPECT_EQ(await(pattern.videoInputs()).first().label, "Test pattern");
}

TEST(CameraTest, PauseFollowsTheWindowOnlyWhereEnabled) {
  auto lease = std::make_shared<ShareLease>();
  Broadcast<bool> hidden;
  // The stream captures the broadcast by reference. The broadcast is declared outside both scopes
  // below, so it outlives the two CameraPause objects that listen to it.
  auto stream = [&hidden](std::function<void(bool)> l) { return hidden.listen(std::move(l)); };
  {
    // Without the third argument pausing is off, so neither the hidden window nor the destructor
    // at the end of the scope asks the lease anything.
    CameraPause desktop(lease, stream);
    hidden.publish(true);
  }
  EXPECT_TRUE(lease->asked.isEmpty());  // the desktop never pauses, and disposing calls nothing
  {
    CameraPause paused(lease, stream, true);
    hidden.publish(true);
    hidden.publish(true);
  }
  // Hiding twice pauses once. No shown window was ever published, so the unpause comes from
  // destroying the object while the camera was paused.
  EXPECT_EQ(lease->asked, QStringList({"camera paused", "camera unpaused"}));
}

}  // namespace
}  // namespace ravok::roommedia
