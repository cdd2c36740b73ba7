// Sharing a window of an X server of the test's own (Xvfb): it is listed among the desktop
// sources with a JPEG thumbnail, captured through ximagesrc, sent through the loopback SFU and
// decoded at the other side at the window's own size.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>

#include "call_client.h"
#include "service_fixture.h"
#include "support/task_helpers.h"
#include "x_display.h"

namespace ravok::callmedia::test {
namespace {

using ravok::test::await;
using ravok::test::waitUntil;

// Runs one window share end to end between two signed-in accounts. The fixture brings up the X
// display before the service, and the test then joins two clients to the same call with tokens
// from the service. The sharer finds the window by its id among its engine's sources, captures
// that source and publishes it; the watcher's counters then show what arrived, at what size and
// whether it decrypted.
class ScreenShareTest : public devservice::test::ServiceTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so without a display the service is not set up and
    // the test body does not run.
    if (!display.start()) GTEST_SKIP() << "no Xvfb could be started";
    ServiceTest::SetUp();
  }
  VirtualDisplay display;
};

TEST_F(ScreenShareTest, AWindowIsListedSharedAndDecodedAtItsOwnSize) {
  // Declared before the clients, so it is destroyed after them and outlasts the capture.
  const TestWindow window(400, 300);
  const devservice::test::Account alice = signUp("alice@example.com", "alice");
  const devservice::test::Account bob = signUp("bob@example.com", "bob");
  const QString conversation = direct(alice, bob);
  const auto identityOf = [](const devservice::test::Account& a) {
    return a.userId + ':' + QString::number(a.deviceId);
  };
  CallClient sharer(identityOf(alice));
  CallClient watcher(identityOf(bob));
  for (CallClient* client : {&sharer, &watcher}) {
    // Both clients hold both keys, each under its owner's identity: the sharer encrypts with
    // alice's, and the watcher needs that same key to open her frames.
    client->keys->setKey(identityOf(alice), 0, QByteArray(32, 'a'));
    client->keys->setKey(identityOf(bob), 0, QByteArray(32, 'b'));
    const devservice::test::Reply token = call("POST", "/v1/calls/token", {{"conversation_id", conversation}},
                                               client == &sharer ? alice.access : bob.access);
    ASSERT_EQ(token.status, 200);
    client->join(token.body.value("livekit_url").toString(), token.body.value("livekit_token").toString());
  }

  const QString sourceId = QStringLiteral("window:%1").arg(window.id());
  const QList<media::DesktopSource> sources = await(sharer.engine->desktopSources());
  const auto listed =
      std::find_if(sources.begin(), sources.end(), [&](const media::DesktopSource& s) { return s.id == sourceId; });
  ASSERT_NE(listed, sources.end());
  EXPECT_EQ(listed->name, "Shared notes");
  EXPECT_TRUE(listed->isWindow);
  // A JPEG starts with the marker FF D8, followed by the FF of its next marker.
  EXPECT_TRUE(listed->thumbnail.startsWith("\xff\xd8\xff"));
  EXPECT_EQ(sources.first().id, "screen:0");

  media::ScreenCaptureOptions capture;  // a layer of 1920 × 1080 at most
  capture.sourceId = sourceId;
  const media::MediaEngine::ScreenShareTracks tracks = await(sharer.engine->createScreenShareTracks(capture, false));
  media::VideoPublishOptions publish;
  // With a single layer, no smaller copy of the picture can reach the watcher and upset the size
  // check.
  publish.simulcast = false;
  publish.codec = QStringLiteral("vp9");
  await(sharer.room->localParticipant()->publishVideo(tracks.video, publish));

  EXPECT_TRUE(waitUntil([&] { return watcher.videoFramesFrom(identityOf(alice)) >= 5; }, 15000));
  EXPECT_EQ(watcher.videoSizeFrom(identityOf(alice)), QSize(400, 300));
  // The share went as VP9, encrypted, and every frame opened.
  QString mimeType;
  for (const auto& participant : watcher.room->remoteParticipants()) {
    for (const auto& publication : participant->publications()) mimeType = publication->info().mimeType;
  }
  EXPECT_EQ(mimeType.toLower(), "video/vp9");
  // Zero refusals would also hold if nothing had arrived, so the next check asks for opened frames
  // too.
  EXPECT_EQ(watcher.framesRefused(identityOf(alice), media::TrackKind::video), 0);
  EXPECT_GT(watcher.framesOpened(identityOf(alice), media::TrackKind::video), 0);
  sharer.leave();
  watcher.leave();
}

}  // namespace
}  // namespace ravok::callmedia::test
