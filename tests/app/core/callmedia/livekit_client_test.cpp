// The loopback SFU and the app's client cores with LiveKit's own client (its Rust SDK over
// libwebrtc, the npm package @livekit/rtc-node): two of its peers hear each other's tones, with and
// without its shared-key frame encryption; beside two client cores it sees their participants and
// encrypted tracks and receives their frames, while the cores refuse every frame of its plain
// track and hear each other; a core resumes while it stays. Every socket and candidate is on
// 127.0.0.1, in the program's own network namespace. Each case prints its frame counts and fits.

#include <gtest/gtest.h>

#include <iostream>

#include "call_client.h"
#include "livekit_peer.h"
#include "service_fixture.h"
#include "sfu.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {
namespace {

using devservice::test::Account;
using ravok::test::waitUntil;

// Before main, while the process has no thread: a namespace is per thread once there are several.
const QString kNoLoopbackNetwork = enterLoopbackNetwork();

// The last two seconds of what was heard, fitted to the tone sent, once they hold it cleanly.
ToneFit heardCleanly(const std::function<QVector<qint16>()>& heard, double frequency) {
  return cleanToneWithin(heard, frequency, 2.0, 20000);
}

class LiveKitClientTest : public devservice::test::ServiceTest {
 protected:
  void SetUp() override {
    if (!kNoLoopbackNetwork.isEmpty())
      GTEST_SKIP() << "LiveKit's client is not run: " << kNoLoopbackNetwork.toStdString();
    ServiceTest::SetUp();
    // As a LiveKit server: LiveKit's client connects its subscriber connection before any track.
    devservice::SfuOfferForm form;
    form.dataChannels = true;
    service->sfu()->setOfferForm(form);
  }
  void TearDown() override {
    peers.clear();
    clients.clear();
    ServiceTest::TearDown();
  }

  // `count` people in one conversation (direct for two, a group otherwise).
  void meet(int count) {
    ++meetings;
    for (int i = 0; i < count; ++i) {
      accounts.push_back(signUp(QStringLiteral("lk%1.%2@example.com").arg(meetings).arg(i),
                                QStringLiteral("lk%1x%2").arg(meetings).arg(i)));
    }
    conversation = count == 2 ? direct(accounts[0], accounts[1])
                              : group(accounts[0], QList<Account>(accounts.begin() + 1, accounts.end()));
  }
  QString identityOf(int i) const {
    return accounts[std::size_t(i)].userId + ':' + QString::number(accounts[std::size_t(i)].deviceId);
  }
  QString room() const { return QStringLiteral("call:") + conversation; }
  std::pair<QString, QString> tokenOf(int i) {
    const devservice::test::Reply reply =
        call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, accounts[std::size_t(i)].access);
    EXPECT_EQ(reply.status, 200);
    return {reply.body.value("livekit_url").toString(), reply.body.value("livekit_token").toString()};
  }
  // Person i as LiveKit's client; skips the test where its binding does not load.
  LiveKitPeer* startPeer(int i, double tone, const QString& sharedKey = {}) {
    const auto [url, token] = tokenOf(i);
    peers.push_back(std::make_unique<LiveKitPeer>(url, token, tone, sharedKey));
    LiveKitPeer* peer = peers.back().get();
    if (!peer->loaded()) {
      skipped = peer->unavailable().isEmpty() ? QStringLiteral("it did not start") : peer->unavailable();
      return nullptr;
    }
    return peer;
  }
  // Person i as a client core holding the keys of `keyed`.
  CallClient& startCore(int i, double tone, const QList<int>& keyed) {
    clients.push_back(std::make_unique<CallClient>(identityOf(i), tone));
    CallClient& core = *clients.back();
    for (const int j : keyed) core.keys->setKey(identityOf(j), 0, QByteArray(32, char('a' + j)));
    const auto [url, token] = tokenOf(i);
    core.join(url, token);
    core.publishTone();
    return core;
  }

  QString conversation;
  std::vector<Account> accounts;
  std::vector<std::unique_ptr<LiveKitPeer>> peers;
  std::vector<std::unique_ptr<CallClient>> clients;
  QString skipped;
  int meetings = 0;
};

#define START_PEER(peer, ...)                 \
  LiveKitPeer* peer = startPeer(__VA_ARGS__); \
  if (!peer) GTEST_SKIP() << "LiveKit's client (@livekit/rtc-node) cannot load here: " << skipped.toStdString()

TEST_F(LiveKitClientTest, TwoLiveKitPeersHearEachOtherWithAndWithoutTheirSharedKey) {
  for (const QString& key : {QString(), QStringLiteral("000102030405060708090a0b0c0d0e0f")}) {
    const char* mode = key.isEmpty() ? "plain" : "shared-key encryption";
    SCOPED_TRACE(mode);
    peers.clear();
    accounts.clear();
    meet(2);
    START_PEER(first, 0, 440.0, key);
    START_PEER(second, 1, 660.0, key);
    for (LiveKitPeer* peer : {first, second}) {
      ASSERT_TRUE(peer->waitFor("connected")) << peer->failure().toStdString();
    }
    ASSERT_TRUE(first->waitFor("track")) << "the first peer got no track";
    ASSERT_TRUE(second->waitFor("track")) << "the second peer got no track";
    EXPECT_EQ(first->trackOf(identityOf(1)).value("encrypted").toBool(), !key.isEmpty());
    const ToneFit heardByFirst = heardCleanly([&] { return first->audioFrom(identityOf(1)); }, 660.0);
    const ToneFit heardBySecond = heardCleanly([&] { return second->audioFrom(identityOf(0)); }, 440.0);
    std::cout << "two LiveKit peers, " << mode << ": the first received " << first->framesFrom(identityOf(1))
              << " frames, r " << heardByFirst.worstR << ", amplitude " << heardByFirst.amplitude / 32768.0
              << "; the second received " << second->framesFrom(identityOf(0)) << " frames, r " << heardBySecond.worstR
              << ", amplitude " << heardBySecond.amplitude / 32768.0 << " (0.30 sent)\n";
    EXPECT_GT(heardByFirst.worstR, 0.99);
    EXPECT_GT(heardBySecond.worstR, 0.99);
    EXPECT_NEAR(heardByFirst.amplitude / 32768.0, 0.3, 0.06);
    EXPECT_NEAR(heardBySecond.amplitude / 32768.0, 0.3, 0.06);
    EXPECT_EQ(service->sfu()->strayCandidates(room(), identityOf(0)), 0);
  }
}

TEST_F(LiveKitClientTest, BesideTwoClientCoresEachSeesTheOthersAndOnlyTheCoresHearEachOther) {
  meet(3);
  CallClient& ana = startCore(0, 440.0, {0, 1});
  CallClient& ben = startCore(1, 660.0, {0, 1});
  START_PEER(peer, 2, 880.0);
  ASSERT_TRUE(peer->waitFor("connected")) << peer->failure().toStdString();
  // It sees both cores and their encrypted tracks, and their frames reach it (noise to it, as it
  // has no key).
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        peer->waitFor("track", [&](const QJsonObject& line) { return line.value("identity") == identityOf(i); }))
        << "no track of core " << i;
    EXPECT_TRUE(peer->trackOf(identityOf(i)).value("encrypted").toBool()) << i;
  }
  ASSERT_TRUE(waitUntil(
      [&] { return peer->framesFrom(identityOf(0)) >= 200 && peer->framesFrom(identityOf(1)) >= 200; }, 20000));
  // The cores hear each other, and refuse every frame of its plain track.
  const ToneFit anaHearsBen = heardCleanly([&] { return ana.audioFrom(identityOf(1)); }, 660.0);
  const ToneFit benHearsAna = heardCleanly([&] { return ben.audioFrom(identityOf(0)); }, 440.0);
  ASSERT_TRUE(waitUntil(
      [&] {
        return ana.framesRefused(identityOf(2), media::TrackKind::audio) >= 100 &&
               ben.framesRefused(identityOf(2), media::TrackKind::audio) >= 100;
      },
      15000));
  std::cout << "beside two cores: LiveKit's peer received " << peer->framesFrom(identityOf(0)) << " and "
            << peer->framesFrom(identityOf(1)) << " frames of them; ana hears ben with r " << anaHearsBen.worstR
            << ", ben hears ana with r " << benHearsAna.worstR << "; of the peer's track ana refused "
            << ana.framesRefused(identityOf(2), media::TrackKind::audio) << " frames and played "
            << ana.framesOpened(identityOf(2), media::TrackKind::audio) << ", ben refused "
            << ben.framesRefused(identityOf(2), media::TrackKind::audio) << " and played "
            << ben.framesOpened(identityOf(2), media::TrackKind::audio) << "\n";
  EXPECT_GT(anaHearsBen.worstR, 0.99);
  EXPECT_GT(benHearsAna.worstR, 0.99);
  for (CallClient* core : {&ana, &ben}) {
    EXPECT_EQ(core->framesOpened(identityOf(2), media::TrackKind::audio), 0);
    EXPECT_EQ(core->audioCountFrom(identityOf(2)), 0);
  }
}

TEST_F(LiveKitClientTest, AClientCoreResumesWhileTheLiveKitPeerStays) {
  meet(3);
  CallClient& ana = startCore(0, 440.0, {0, 1});
  CallClient& ben = startCore(1, 660.0, {0, 1});
  START_PEER(peer, 2, 880.0);
  ASSERT_TRUE(peer->waitFor("connected")) << peer->failure().toStdString();
  ASSERT_TRUE(waitUntil([&] { return peer->framesFrom(identityOf(0)) >= 100; }, 20000));
  ASSERT_GT(heardCleanly([&] { return ben.audioFrom(identityOf(0)); }, 440.0).worstR, 0.99);

  const int reconnected = ana.count<media::room_events::Reconnected>();
  service->sfu()->askToResume(room(), identityOf(0));
  ASSERT_TRUE(waitUntil([&] { return ana.count<media::room_events::Reconnected>() > reconnected; }, 15000));
  ASSERT_TRUE(waitUntil([&] { return service->sfu()->syncReport(room(), identityOf(0)).count == 1; }, 5000));
  // What came after the resume: the peer keeps receiving the core, the cores keep hearing each other.
  const int framesBefore = peer->framesFrom(identityOf(0));
  const qsizetype benHeard = ben.audioCountFrom(identityOf(0));
  const qsizetype anaHeard = ana.audioCountFrom(identityOf(1));
  ASSERT_TRUE(waitUntil(
      [&] {
        return peer->framesFrom(identityOf(0)) >= framesBefore + 200 &&
               ben.audioCountFrom(identityOf(0)) >= benHeard + 96000 &&
               ana.audioCountFrom(identityOf(1)) >= anaHeard + 96000;
      },
      20000));
  const ToneFit benHearsAna = heardCleanly([&] { return ben.audioFrom(identityOf(0)); }, 440.0);
  const ToneFit anaHearsBen = heardCleanly([&] { return ana.audioFrom(identityOf(1)); }, 660.0);
  const devservice::SfuSyncReport sync = service->sfu()->syncReport(room(), identityOf(0));
  std::cout << "a core resumed: its sync state named " << sync.subscribed.size() << " subscribed and "
            << sync.published.size() << " published tracks; LiveKit's peer received " << framesBefore << " then "
            << peer->framesFrom(identityOf(0)) << " frames of it; ben hears ana with r " << benHearsAna.worstR
            << ", ana hears ben with r " << anaHearsBen.worstR << "\n";
  EXPECT_EQ(sync.subscribed.size(), 2);
  EXPECT_EQ(sync.published.size(), 1);
  EXPECT_GT(benHearsAna.worstR, 0.99);
  EXPECT_GT(anaHearsBen.worstR, 0.99);
  EXPECT_FALSE(peer->saw("disconnected"));
}

}  // namespace
}  // namespace ravok::callmedia::test
