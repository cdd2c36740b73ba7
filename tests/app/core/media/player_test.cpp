// The confined attachment player, poster frames and the video-output failure rule.

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <coroutine>

#include "core/media/attachment_player.h"
#include "core/media/poster_frame.h"
#include "core/media/video_output_fallback.h"
#include "media_clips.h"
#include "support/fake_clock.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::media {
namespace {

using test::await;

// Something a fake can hold its caller on until the test lets it go.
class Gate {
 public:
  // Holds a bare pointer to its gate, so a gate must outlive every coroutine suspended on it.
  struct Awaiter {
    Gate* gate;
    // An open gate does not suspend at all: once release() has run, later waits pass straight
    // through.
    bool await_ready() const noexcept { return gate->open_; }
    void await_suspend(std::coroutine_handle<> handle) { gate->waiting_.push_back(handle); }
    void await_resume() const noexcept {}
  };
  QCoro::Task<void> wait() {
    Awaiter awaiter{this};
    co_await std::move(awaiter);
  }
  void release() {
    // Opened before anyone is resumed, so a coroutine that waits again while it is being resumed
    // passes instead of queueing up anew.
    open_ = true;
    // The list is emptied before the first resume, so resumed code that touches the gate cannot
    // change the vector being walked, and a second release() resumes nobody twice. The waiters run
    // inside this call, so a test can check their effects as soon as release() returns.
    for (auto handle : std::exchange(waiting_, {})) handle.resume();
  }

 private:
  bool open_ = false;
  std::vector<std::coroutine_handle<>> waiting_;
};

// An option store that notes each call before it may throw, so refused calls are in the list too.
class FakeOptions final : public NativeMpvOptions {
 public:
  QCoro::Task<void> setOption(QString name, QString value) override {
    calls << "set " + name + "=" + value;
    // Thrown inside a coroutine, so the error reaches the caller when it awaits the task. The
    // value is not stored.
    if (name == failSet) throw std::runtime_error("refused");
    values[name] = value;
    co_return;
  }
  QCoro::Task<QString> readOption(QString name) override {
    calls << "read " + name;
    if (name == failRead) throw std::runtime_error("refused");
    // An override wins over the stored value, which lets a test play a player that accepts an
    // option but reports something else. A name found in neither map reads as an empty string.
    co_return readBack.contains(name) ? readBack.value(name) : values.value(name);
  }
  // The whitelist is there from the start because openAttachment only reads it and does not set
  // it; cases that alter or remove it stand for a player created without the right one.
  QHash<QString, QString> values{{"demuxer-lavf-o", "protocol_whitelist=file"}};
  QHash<QString, QString> readBack;  // what a read gives instead of the value set
  // Name of the one option whose set or read throws; left empty, the named options all go through.
  QString failSet, failRead;
  QStringList calls;
};

// Records what reaches the playlist and its properties. Option calls go to a list of their own, so
// the order between the two lists is not captured; a refused open shows as an empty list here.
class FakePlayer final : public Player {
 public:
  // A null pointer stands for a player whose options cannot be reached, and so cannot be confined.
  NativeMpvOptions* nativeOptions() override { return native ? &options : nullptr; }
  QCoro::Task<void> add(QString path) override {
    calls << "add " + path;
    co_return;
  }
  QCoro::Task<void> jump(int index) override {
    calls << QStringLiteral("jump %1").arg(index);
    co_return;
  }
  QCoro::Task<void> setProperty(QString name, QString value) override {
    calls << "property " + name + "=" + value;
    co_return;
  }
  bool native = true;
  FakeOptions options;
  QStringList calls;
};

// The comma separates both protocols and options, which is the hard part: after
// "protocol_whitelist=file", the word "http" extends the list and is refused, while "probesize=32"
// has its own equals sign and starts a new option. A repeated whitelist is refused even when both
// name file, as is a missing or empty one.
TEST(AttachmentPlayer, TheWhitelistMustHoldOnlyTheFileProtocol) {
  const struct {
    const char* text;
    bool allowed;
  } cases[] = {
      {"protocol_whitelist=file", true},
      {"probesize=32,protocol_whitelist=file", true},
      {"protocol_whitelist=file,probesize=32", true},
      {"protocol_whitelist=file,http", false},  // a second protocol, not a further option
      {"protocol_whitelist=file,http,probesize=1", false},
      {"protocol_whitelist=http", false},
      {"protocol_whitelist=file,protocol_whitelist=file", false},
      {"protocol_whitelist=", false},
      {"probesize=32", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowsOnlyTheFileProtocol(c.text), c.allowed) << c.text;
}

// The prefix and level match in any letter case, and the prefix must be "vo" as a whole first
// segment: "vo/gpu/wayland" counts, "vox" and "video" do not. The GPU message counts at error
// level from another prefix, but not as a mere warning.
TEST(AttachmentPlayer, VideoOutputFailuresAreFatalVoLinesOrAMissingGpuContext) {
  const QString gpu = QStringLiteral("Failed initializing any suitable GPU context!");
  const struct {
    PlayerLogLine line;
    bool failure;
  } cases[] = {
      {{"vo", "fatal", "x"}, true},      {{"VO/gpu", "FATAL", "x"}, true},  {{"vo/gpu/wayland", "fatal", ""}, true},
      {{"cplayer", "error", gpu}, true}, {{"vo", "error", "other"}, false}, {{"vo", "warn", gpu}, false},
      {{"video", "fatal", "x"}, false},  {{"vox", "fatal", "x"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isVideoOutputFailure(c.line), c.failure) << c.line.prefix.toStdString();
}

TEST(AttachmentPlayer, OpensOnlyAfterReadingTheConfinementBack) {
  const struct {
    const char* name;
    std::function<void(FakeOptions&)> arrange;
    bool opens;
  } cases[] = {
      {"confined", [](FakeOptions&) {}, true},
      {"a reference option reads yes", [](FakeOptions& o) { o.readBack["access-references"] = "yes"; }, false},
      {"autoload reads empty", [](FakeOptions& o) { o.readBack["autoload-files"] = ""; }, false},
      {"a second protocol", [](FakeOptions& o) { o.values["demuxer-lavf-o"] = "protocol_whitelist=file,http"; }, false},
      {"no whitelist", [](FakeOptions& o) { o.values.remove("demuxer-lavf-o"); }, false},
      {"setting fails", [](FakeOptions& o) { o.failSet = "load-unsafe-playlists"; }, false},
      {"reading fails", [](FakeOptions& o) { o.failRead = "demuxer-lavf-o"; }, false},
  };
  for (const auto& c : cases) {
    FakePlayer player;
    c.arrange(player.options);
    EXPECT_EQ(await(openAttachment(player, "/v.mp4", false)), c.opens) << c.name;
    // Compares two flags: the player has seen no call exactly when opening was refused, so an
    // unconfined player never gets the path.
    EXPECT_EQ(player.calls.isEmpty(), !c.opens) << c.name;
  }

  FakePlayer player;
  EXPECT_TRUE(await(openAttachment(player, "/v.mp4")));
  // Pins the order: all three options are set before any is read back, and the whitelist is read
  // last.
  EXPECT_EQ(player.options.calls,
            (QStringList{"set access-references=no", "set load-unsafe-playlists=no", "set autoload-files=no",
                         "read access-references", "read load-unsafe-playlists", "read autoload-files",
                         "read demuxer-lavf-o"}));
  // Without the third argument the file plays, and pause is cleared before the jump.
  EXPECT_EQ(player.calls, (QStringList{"add /v.mp4", "property pause=no", "jump 0"}));
  FakePlayer paused;
  EXPECT_TRUE(await(openAttachment(paused, "/v.mp4", false)));
  // The paused way sets pause first and then picks the entry through playlist-pos, without a jump.
  EXPECT_EQ(paused.calls, (QStringList{"add /v.mp4", "property pause=yes", "property playlist-pos=0"}));

  FakePlayer foreign;
  // With no option access there is nothing to read back, so opening fails before the file is
  // added.
  foreign.native = false;
  EXPECT_FALSE(await(openAttachment(foreign, "/v.mp4")));
  EXPECT_TRUE(foreign.calls.isEmpty());
}

// Answers at once by default. With hang set, open and dispose each stop at a gate of their own, so
// a test can let the late open finish first and the late dispose afterwards.
class FakePosterPlayer final : public PosterPlayer {
 public:
  QCoro::Task<bool> open(QString path) override {
    opened = path;
    if (hang) co_await openGate.wait();
    co_return opens;
  }
  QCoro::Task<bool> seek() override { co_return true; }
  QCoro::Task<std::optional<QByteArray>> screenshot() override { co_return shot; }
  QCoro::Task<std::optional<qint64>> durationMs() override { co_return duration; }
  QCoro::Task<void> dispose() override {
    // Counted on entry, while disposed is set only at the end: a dispose stuck at its gate shows
    // as one disposal with disposed still false.
    ++disposals;
    if (hang) co_await disposeGate.wait();
    disposed = true;
  }
  bool hang = false, opens = true, disposed = false;
  int disposals = 0;
  // Three states matter: bytes, an empty array and no value. The last two must both end in no
  // poster.
  std::optional<QByteArray> shot = QByteArray("jpeg");
  std::optional<qint64> duration = 2000;
  QString opened;
  Gate openGate, disposeGate;
};

TEST(PosterFrame, AnsweredFrameCarriesTheDurationAndCleansUpOnce) {
  test::FakeClock clock;
  const struct {
    const char* name;
    std::function<void(FakePosterPlayer&)> arrange;
    std::optional<VideoPoster> poster;
  } cases[] = {
      {"a frame", [](FakePosterPlayer&) {}, VideoPoster{"jpeg", 2000}},
      {"no length", [](FakePosterPlayer& p) { p.duration.reset(); }, VideoPoster{"jpeg", std::nullopt}},
      {"empty screenshot", [](FakePosterPlayer& p) { p.shot = QByteArray(); }, std::nullopt},
      {"no screenshot", [](FakePosterPlayer& p) { p.shot.reset(); }, std::nullopt},
      {"cannot open", [](FakePosterPlayer& p) { p.opens = false; }, std::nullopt},
  };
  for (const auto& c : cases) {
    auto player = std::make_shared<FakePosterPlayer>();
    c.arrange(*player);
    int cleanUps = 0;
    auto task = takePosterFrame(
        player, "/tmp/v.mp4", [&cleanUps] { ++cleanUps; }, clock);
    // The fake clock is never advanced here, so each case has to finish by itself and not through
    // the time limit.
    EXPECT_EQ(test::resultOf(task), c.poster) << c.name;
    EXPECT_EQ(player->opened, QStringLiteral("/tmp/v.mp4"));
    EXPECT_TRUE(player->disposed) << c.name;
    EXPECT_EQ(cleanUps, 1) << c.name;
    // The time limit must be cancelled once there is an answer. One clock serves all cases, so a
    // timer left behind would show up in the later ones too.
    EXPECT_EQ(clock.pendingTimers(), 0) << c.name;
  }
}

TEST(PosterFrame, AHangingPlayerGivesNoneAfterTenSecondsAndIsCleanedUpTwice) {
  test::FakeClock clock;
  auto player = std::make_shared<FakePosterPlayer>();
  player->hang = true;
  int cleanUps = 0;
  auto task = takePosterFrame(
      player, "/tmp/v.mp4", [&cleanUps] { ++cleanUps; }, clock);
  // One millisecond short of the limit, then the last one: 9,999 + 1 = 10,000 ms checks both sides
  // of the boundary.
  clock.advance(Millis(9'999));
  EXPECT_FALSE(task.isReady());
  clock.advance(Millis(1));
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(test::resultOf(task), std::nullopt);
  // Dispose has been entered although open never came back, and it now hangs too. The answer does
  // not wait for it, and the first clean-up has already run.
  EXPECT_EQ(player->disposals, 1);
  EXPECT_EQ(cleanUps, 1);

  player->openGate.release();  // a late frame changes nothing
  EXPECT_EQ(cleanUps, 1);
  player->disposeGate.release();  // the player lets go of the file at last
  EXPECT_EQ(cleanUps, 2);
}

TEST(PosterFrame, AClosingPlayerSharesTheBudget) {
  test::FakeClock clock;
  auto player = std::make_shared<FakePosterPlayer>();
  int cleanUps = 0;
  // The frame comes at once, but the player takes long to close.
  auto slowClose = std::make_shared<Gate>();
  // Everything but dispose answers immediately, so the time that passes is spent on closing alone.
  struct SlowToClose final : PosterPlayer {
    std::shared_ptr<Gate> gate;
    QCoro::Task<bool> open(QString) override { co_return true; }
    QCoro::Task<bool> seek() override { co_return true; }
    QCoro::Task<std::optional<QByteArray>> screenshot() override { co_return QByteArray("jpeg"); }
    QCoro::Task<std::optional<qint64>> durationMs() override { co_return 5; }
    QCoro::Task<void> dispose() override { co_await gate->wait(); }
  };
  auto slow = std::make_shared<SlowToClose>();
  slow->gate = slowClose;
  auto task = takePosterFrame(
      slow, "/v", [&cleanUps] { ++cleanUps; }, clock);
  // The frame is already in hand when the ten seconds run out in dispose, so it is still returned,
  // and the first clean-up runs with the answer. The second follows once dispose completes.
  clock.advance(Millis(10'000));
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(test::resultOf(task), (VideoPoster{"jpeg", 5}));
  EXPECT_EQ(cleanUps, 1);
  slowClose->release();
  EXPECT_EQ(cleanUps, 2);
}

class LibmpvTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test starts without its clip.
  void SetUp() override { ASSERT_TRUE(test::makeClip(clip)); }
  // Must stay above clip, whose initialiser uses it: members are initialised in the order they are
  // declared.
  test::TempDir dir;
  QString clip = dir.filePath("clip.mp4");
};

TEST_F(LibmpvTest, TakesThePosterFrameAndLengthOfAClipWithoutAnyOutput) {
  int cleanUps = 0;
  const auto poster = await(takePosterFrame(
      createPosterPlayer(), clip, [&cleanUps] { ++cleanUps; }, Clock::system()));
  ASSERT_TRUE(poster);
  EXPECT_EQ(QImage::fromData(poster->bytes, "JPEG").size(), QSize(320, 240));
  ASSERT_TRUE(poster->durationMs);
  // The length comes from the real file, so it may be up to 50 ms away from two seconds.
  EXPECT_NEAR(double(*poster->durationMs), 2000.0, 50.0);
  EXPECT_TRUE(test::waitUntil([&cleanUps] { return cleanUps >= 1; }));

  // Not a video: none, and still cleaned up.
  QFile text(dir.filePath("notes.mp4"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("just some words");
  text.close();
  EXPECT_EQ(await(takePosterFrame(
                createPosterPlayer(), text.fileName(), [&cleanUps] { ++cleanUps; }, Clock::system())),
            std::nullopt);
  // The counter carries on from the first poster: one clean-up from each of the two calls.
  EXPECT_EQ(cleanUps, 2);
}

TEST_F(LibmpvTest, OpeningWithoutPlayLeavesThePlayerPausedOnTheFile) {
  auto player = createAttachmentPlayer({"null", "null"});
  ASSERT_TRUE(await(openAttachment(*player, clip, false)));
  // A successful open only means that the confinement held and the file was handed over; loaded()
  // tells whether it could really be loaded.
  ASSERT_TRUE(await(player->loaded()));
  EXPECT_EQ(await(player->readOption("pause")), QStringLiteral("yes"));
  EXPECT_EQ(await(player->readOption("path")), clip);
  // Only our code runs in it: no configuration files, user scripts or stream-site hook.
  for (const auto& [option, value] :
       {std::pair{"access-references", "no"}, std::pair{"config", "no"}, std::pair{"load-scripts", "no"},
        std::pair{"ytdl", "no"}, std::pair{"vo", "null"}, std::pair{"demuxer-lavf-o", "protocol_whitelist=file"}}) {
    EXPECT_EQ(await(player->readOption(option)), QString(value)) << option;
  }
  EXPECT_TRUE(await(player->seekTo(0.5)));
  EXPECT_EQ(await(player->screenshot()).size(), QSize(320, 240));
  await(player->dispose());
  // A second dispose must do no harm, and reading an option afterwards must throw instead of
  // reaching a player that is gone.
  await(player->dispose());
  EXPECT_THROW(await(player->readOption("pause")), std::runtime_error);
}

TEST_F(LibmpvTest, AConfinedPlayerNeverFollowsAPlaylistToTheNetwork) {
  QTcpServer listener;
  ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&listener, &QTcpServer::newConnection, [&] {
    // Takes all pending connections per signal, counts each and drops it without an answer.
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
      ++connections;
      socket->abort();
    }
  });
  const QString playlist = dir.filePath("list.m3u");
  QFile file(playlist);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The first entry points at the listener and the second at a good local clip. A player that
  // followed the list would either connect or load the clip, so the checks below cover both.
  file.write(QStringLiteral("#EXTM3U\nhttp://127.0.0.1:%1/x.mp4\n%2\n").arg(listener.serverPort()).arg(clip).toUtf8());
  file.close();

  auto confined = createAttachmentPlayer({"null", "null"});
  QList<PlayerLogLine> errors;
  QObject::connect(confined.get(), &Player::logLine, [&errors](const PlayerLogLine& line) { errors << line; });
  ASSERT_TRUE(await(openAttachment(*confined, playlist)));
  EXPECT_FALSE(await(confined->loaded()));  // not a media file, and its entries are not followed
  // Expected to run out: a full second passes without any connection.
  EXPECT_FALSE(test::waitUntil([&connections] { return connections > 0; }, 1000));
  EXPECT_FALSE(errors.isEmpty());  // the engine's error lines reach the player's log
  for (const PlayerLogLine& line : errors) EXPECT_TRUE(line.level == "error" || line.level == "fatal");
  await(confined->dispose());

  // The same playlist in a player without the confinement reaches out.
  MpvPlayer open(MpvPlayerOptions{"null", "null", {}});
  // The control run: add and jump are called directly, so openAttachment never sets its options.
  // The connection it makes shows that the playlist and the listener work, without which the
  // silence above would prove nothing.
  await(open.add(playlist));
  await(open.jump(0));
  EXPECT_TRUE(test::waitUntil([&connections] { return connections > 0; }, 10000));
  await(open.dispose());
}

}  // namespace
}  // namespace ravok::media
