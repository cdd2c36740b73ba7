// The self-updater with a release key made for the run, a loopback download site and a stand-in host
// end of "ravok/self_update"; and SelfUpdate's state over it.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "core/update/self_update.h"
#include "support/fake_clock.h"
#include "support/fake_window_manager.h"
#include "support/loopback_responder.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"
#include "update_keys.h"

using namespace ravok;
using namespace ravok::update;
using namespace ravok::test;

namespace {

// Drives the Windows self-updater end to end against a loopback site that serves a signed feed and
// an installer, and a message bus whose native end is answered here. publish() rewrites the feed,
// updater() builds the object on first use, start() collects its events, and settled() or
// waitUntil() lets the asynchronous work finish before anything is asserted. The updater and its
// HTTP client share one fake clock, so daily checks are stepped by hand. The later tests put
// SelfUpdate over a scripted runner to see how calls and runner events move its state, and the
// last one exercises WindowShown alone.
const QString kRunning = QStringLiteral("1.0.11");

HttpResponse ok(const QByteArray& body) {
  HttpResponse response;
  response.body = body;
  return response;
}

class SelfUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site.listen());
    // Both handlers read the fixture's fields at request time, so a test may republish or swap the
    // installer after SetUp and the next request gets the new bytes.
    site.on("GET", "/download/windows/appcast.xml", [this](const HttpRequest&) { return ok(feed); });
    site.on("GET", "/files/setup.exe", [this](const HttpRequest&) { return ok(installer); });
    // Plays the host. An "install" call is recorded before the reply is given, so a test can see
    // what was asked even when the reply is a refusal.
    bus.setHandler(kSelfUpdateChannel, ChannelSide::Native, [this](const MethodCall& call) -> QCoro::Task<QVariant> {
      if (call.method == QLatin1String("state")) {
        co_return QVariantMap{
            {"runningVersion", kRunning}, {"runningBuild", "41"}, {"runningFrom", "C:/Ravok/ravok.exe"}};
      }
      if (call.method == QLatin1String("install")) {
        installs << call.arguments.toMap();
        co_return installReply;
      }
      // A method other than the two above ends in an exception, not in an empty answer that could
      // pass for success.
      throw NotImplementedException();
    });
    publish({"1.3.0"});
  }

  // A signed feed offering `versions`, each with the one installer.
  void publish(const QStringList& versions) {
    // Size and signature are taken from `installer` as it is now. Bytes changed afterwards no
    // longer match the feed until it is published again.
    QByteArray items;
    for (const QString& v : versions)
      items += feedItem(v, site.httpUrl("/files/setup.exe").toString(), installer.size(), keys.sign(installer));
    feed = keys.document(feedOf(items));
  }

  // Built on the first call and not in SetUp, so that what a test sets beforehand, such as
  // window.visible = false, is in place when WindowShown is made.
  WindowsSelfUpdater& updater() {
    if (!updater_) {
      WindowsSelfUpdater::Parts parts;
      parts.config = WindowsUpdateConfig{site.httpUrl("/download/windows/appcast.xml"), keys.publicKey, true};
      parts.native =
          std::make_shared<ChannelWindowsUpdateNative>(MethodChannel(kSelfUpdateChannel, ChannelSide::App, &bus));
      parts.http = std::make_shared<IoUpdateHttp>(IoUpdateHttp::Options{.clock = &clock});
      parts.downloadsFolder = [this] { return folder; };
      parts.shown = std::make_shared<WindowShown>(window);
      parts.clock = &clock;
      updater_ = std::make_unique<WindowsSelfUpdater>(std::move(parts));
    }
    return *updater_;
  }
  // Each event is kept as its name, a space and its detail, for example "ready 1.3.0", so one
  // string comparison covers both.
  void start() {
    await(updater().start([this](const QString& event, const QString& detail) { events << event + ' ' + detail; }));
  }
  // Waits for the end of a check whatever its outcome: found, nothing newer or failed. Callers
  // assert the result, or a check that never ends would go unnoticed.
  bool settled() {
    return waitUntil([this] { return !await(updater().state()).value("checking").toBool(); });
  }
  // Sorted by name, as QDir does by default, which the comparisons with whole lists rely on. A
  // folder that does not exist also gives an empty list.
  QStringList files() const { return QDir(folder).entryList(QDir::Files); }
  int installerFetches() const { return int(site.requestsTo("/files/setup.exe").size()); }
  QString installerPath() const { return QDir(folder).filePath("setup-1.3.0.exe"); }

  ReleaseKeys keys;
  QByteArray installer = crypto::randomBytes(64 * 1024);
  QByteArray feed;
  LoopbackResponder site;
  ChannelMessenger bus;
  QList<QVariantMap> installs;
  QVariant installReply = QVariantMap{{"started", true}};
  FakeClock clock;
  FakeWindowManager window;
  TempDir dir;
  // Only a path: the fixture does not create the folder, so a test that wants files in it
  // beforehand has to make it. It is built from `dir`, which must stay declared above it.
  QString folder = dir.filePath("updates");
  QStringList events;
  // Declared last so that it is destroyed first, while the clock, window and bus it points to
  // still exist.
  std::unique_ptr<WindowsSelfUpdater> updater_;
};

TEST_F(SelfUpdaterTest, NothingNewerDownloadsNothing) {
  // Neither is above 1.0.11: the first equals it, and the second is lower whatever its build
  // suffix says.
  publish({"1.0.11", "1.0.9+50"});
  start();
  ASSERT_TRUE(settled());
  EXPECT_EQ(installerFetches(), 0);
  EXPECT_TRUE(events.isEmpty());
  const QVariantMap state = await(updater().state());
  // Finding nothing newer is a normal outcome, so no error is left behind.
  EXPECT_EQ(state.value("lastError"), QVariant());
  EXPECT_EQ(state.value("runningVersion"), kRunning);
  EXPECT_EQ(state.value("available"), true);
  EXPECT_EQ(state.value("lastCheck"), clock.nowMs());
}

TEST_F(SelfUpdaterTest, AVerifiedDownloadIsReportedOnlyWhileTheWindowIsShown) {
  window.visible = false;
  // 9.9.9 would be the highest, but its suffix is no plain version text, so 1.3.0 is the one to
  // choose.
  publish({"1.2.0", "1.3.0", "9.9.9+/../../outside"});
  start();
  ASSERT_TRUE(waitUntil([&] { return updater().downloadedFile().has_value(); }));
  EXPECT_EQ(files(), QStringList{"setup-1.3.0.exe"});
  // Used in a file name as it stands, setup-9.9.9+/../../outside.exe would lead from the updates
  // folder to this path one level above it.
  EXPECT_FALSE(QFile::exists(dir.filePath("outside.exe")));
  EXPECT_TRUE(events.isEmpty());
  window.show();
  EXPECT_EQ(events, QStringList{"ready 1.3.0"});
  window.hide();
  window.show();
  EXPECT_EQ(events.size(), 1);  // once per download
  // A daily check finds the download and does nothing.
  clock.advance(WindowsSelfUpdater::kCheckInterval);
  EXPECT_EQ(installerFetches(), 1);
}

TEST_F(SelfUpdaterTest, StartClearsOldSetupFilesButKeepsTheLog) {
  QDir().mkpath(folder);
  // Two names in the updater's own form, one finished and one partial, and two that have to
  // survive.
  for (const char* name : {"setup-0.9.0.exe", "setup-1.0.0.exe.part", "setup.log", "notes.txt"}) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Below the running version, so no download can add a file to the list compared at the end.
  publish({"1.0.0"});
  start();
  ASSERT_TRUE(settled());
  EXPECT_EQ(files(), QStringList({"notes.txt", "setup.log"}));
}

TEST_F(SelfUpdaterTest, InstallAskedBeforeAnyDownloadInstallsAsSoonAsItIsVerified) {
  window.visible = false;
  start();
  // True means the request was taken, not that Setup runs: nothing is downloaded yet, and the host
  // is asked only once the file has been verified.
  EXPECT_TRUE(await(updater().install()));
  ASSERT_TRUE(waitUntil([&] { return !installs.isEmpty(); }));
  EXPECT_EQ(
      installs[0],
      (QVariantMap{{"setup", installerPath()}, {"releaseSigner", true}, {"log", QDir(folder).filePath("setup.log")}}));
  EXPECT_TRUE(updater().setupRunning());
  EXPECT_TRUE(events.isEmpty());

  // Setup ends while the app still runs.
  auto ended = bus.send(kSelfUpdateChannel, ChannelSide::Native, MethodCall{"setupEnded", 3});
  // The 3 sent by the host comes back in the message. The failure is reported although the window
  // is still hidden, unlike "ready", which waits for it to be shown.
  EXPECT_EQ(events, QStringList{"failed Setup ended (3) with Ravok still running"});
  EXPECT_FALSE(updater().setupRunning());
  EXPECT_FALSE(QFile::exists(installerPath()));
}

TEST_F(SelfUpdaterTest, InstallWithNothingNewerFails) {
  publish({"1.0.11"});
  start();
  ASSERT_TRUE(settled());
  // The same empty result is silent after an ordinary check. It becomes an event and an error here
  // because the user asked for an install.
  EXPECT_TRUE(await(updater().install()));
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_EQ(events, QStringList{"failed nothing newer than 1.0.11"});
  EXPECT_EQ(updater().lastError(), QStringLiteral("nothing newer than 1.0.11"));
}

TEST_F(SelfUpdaterTest, AnInstallerChangedOnDiskIsRefusedBeforeTheHostSeesIt) {
  start();
  // Waiting for "ready" makes sure the file was complete and had passed its first check before it
  // is altered.
  ASSERT_TRUE(waitUntil([&] { return events == QStringList{"ready 1.3.0"}; }));
  QFile file(installerPath());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // ReadWrite does not truncate, so the write replaces a byte in place and the size still matches.
  // The refusal has to come from the signature, checked again at install.
  file.seek(100);
  file.write("x");
  file.close();
  EXPECT_FALSE(await(updater().install()));
  EXPECT_TRUE(installs.isEmpty());
  EXPECT_FALSE(QFile::exists(installerPath()));
  EXPECT_EQ(updater().lastError(), QStringLiteral("the installer's signature does not verify"));
}

TEST_F(SelfUpdaterTest, ADownloadThatDoesNotVerifyIsDeleted) {
  // The length stays the same, so only the signature can fail; the feed published in SetUp still
  // carries the one for the earlier bytes.
  installer = crypto::randomBytes(installer.size());  // not the bytes the feed signed
  start();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(files().isEmpty());
  EXPECT_EQ(updater().lastError(), QStringLiteral("the installer's signature does not verify"));
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(SelfUpdaterTest, LaterDeletesTheDownloadAndTheHostsRefusalIsAFailure) {
  start();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
  await(updater().later());
  EXPECT_TRUE(files().isEmpty());
  EXPECT_FALSE(updater().ready());

  // With the file gone, the next daily check downloads it again and reports it a second time.
  clock.advance(WindowsSelfUpdater::kCheckInterval);
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  installReply = QVariantMap{{"started", false}, {"why", "Setup is not the Release signer's (unknown CA)"}};
  EXPECT_FALSE(await(updater().install()));
  // The host's "why" becomes the error word for word, and a refused installer is not kept for
  // another try.
  EXPECT_EQ(updater().lastError(), QStringLiteral("Setup is not the Release signer's (unknown CA)"));
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(SelfUpdaterTest, AHostThatDoesNotSayWhatRunsLeavesChecksFailing) {
  // An empty handler replaces the one from SetUp, so the question of what is running gets no
  // usable answer.
  bus.setHandler(kSelfUpdateChannel, ChannelSide::Native, {});
  start();
  ASSERT_TRUE(settled());
  EXPECT_EQ(updater().lastError(), QStringLiteral("the running version is not known"));
  // The running version is needed before the feed is worth fetching, so the check fails without a
  // request.
  EXPECT_EQ(site.requestsTo("/download/windows/appcast.xml").size(), 0);
}

// --- the app-facing state ---

class FakeRunner final : public SelfUpdateRunner {
 public:
  // Keeps the listener so that a test can send runner events itself, at the moment it chooses.
  QCoro::Task<void> start(Listener l) override {
    listener = std::move(l);
    co_return;
  }
  QCoro::Task<QVariantMap> state() override { co_return map; }
  QCoro::Task<bool> install() override {
    ++installs;
    co_return installAnswer;
  }
  QCoro::Task<void> later() override {
    ++laters;
    co_return;
  }
  Listener listener;
  QVariantMap map{{"available", true}, {"ready", true}, {"version", "1.3.0"}};
  bool installAnswer = true;
  int installs = 0, laters = 0;
};

TEST(SelfUpdateTest, ABuildWithoutAnUpdaterStaysUnavailable) {
  FakeWindowManager window;
  SelfUpdate selfUpdate(SelfUpdate::forThisPlatform(window), UpdateDownloadAddress::forBuild());
  EXPECT_FALSE(selfUpdate.hasRunner());
  await(selfUpdate.start());
  await(selfUpdate.install());
  EXPECT_EQ(selfUpdate.state(), SelfUpdateState());
  EXPECT_EQ(selfUpdate.downloadAddress().path(), QStringLiteral("/download/windows"));
}

TEST(SelfUpdateTest, TheStateFollowsTheRunnerAndTheUser) {
  auto owned = std::make_unique<FakeRunner>();
  // Taken before ownership moves into SelfUpdate; valid only as long as selfUpdate lives.
  FakeRunner& runner = *owned;
  SelfUpdate selfUpdate(std::move(owned), QUrl("https://ravok.app/download/windows"));
  await(selfUpdate.start());
  // The values stand in the order toString() prints them: available, ready, version, updating,
  // failed, fromPrompt.
  EXPECT_EQ(selfUpdate.state(), (SelfUpdateState{true, true, "1.3.0", false, false, false}));

  runner.installAnswer = false;
  await(selfUpdate.installFromPrompt());
  // A refused install clears ready and sets failed; fromPrompt records that it was started from
  // the prompt.
  EXPECT_EQ(selfUpdate.state(), (SelfUpdateState{true, false, "1.3.0", false, true, true}));
  await(selfUpdate.closeFailedPrompt());
  EXPECT_EQ(selfUpdate.state(), (SelfUpdateState{true, false, "1.3.0", false, false, false}));
  EXPECT_EQ(runner.laters, 1);

  runner.installAnswer = true;
  await(selfUpdate.install());
  // An accepted install leaves updating set until the runner reports a failure.
  EXPECT_TRUE(selfUpdate.state().updating);
  runner.listener("ready", "1.4.0");  // ignored while updating
  EXPECT_EQ(selfUpdate.state().version, QStringLiteral("1.3.0"));
  runner.listener("failed", "Setup ended (1) with Ravok still running");
  EXPECT_EQ(selfUpdate.state(), (SelfUpdateState{true, false, "1.3.0", false, true, false}));
  // The same event that was ignored during the update now takes effect: it brings the new version
  // and clears the failure.
  runner.listener("ready", "1.4.0");
  EXPECT_EQ(selfUpdate.state(), (SelfUpdateState{true, true, "1.4.0", false, false, false}));
  await(selfUpdate.later());
  EXPECT_FALSE(selfUpdate.state().ready);
  EXPECT_EQ(runner.laters, 2);

  EXPECT_EQ(selfUpdate.state().copyWith({.failed = true}).version, QStringLiteral("1.4.0"));
  EXPECT_EQ(SelfUpdateState().toString(), QStringLiteral("SelfUpdateState(available: false, ready: false, version: "
                                                         "null, updating: false, failed: false, fromPrompt: false)"));
}

TEST(WindowShownTest, TakesTheAnswerUnlessAnEventCameFirstAndFollowsShowAndHide) {
  FakeWindowManager window;
  window.visible = true;
  WindowShown shown(window);
  EXPECT_TRUE(shown.value());
  // Minimizing is not hiding; the value changes on hide and show.
  window.report(lifecycle::WindowEvent::minimize);
  EXPECT_TRUE(shown.value());
  window.hide();
  EXPECT_FALSE(shown.value());

  FakeWindowManager failing;
  failing.failing = [](const QString&) { return true; };
  // When the window cannot be asked, it counts as not shown.
  EXPECT_FALSE(WindowShown(failing).value());
}

}  // namespace
