// Two room controllers on the GStreamer engine, through the loopback service's token route and
// its SFU: they hear each other's tone; a track declared unencrypted is given up and nothing of it
// plays, and once declared again it is heard within 2 s; deafening reaches the other's presence;
// the noise-suppression level reaches the registered plug-in.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <iostream>

#include "call_client.h"
#include "core/calls/livekit_room_controller.h"
#include "core/calls/participant_audio.h"
#include "plugin.h"
#include "service_fixture.h"
#include "sfu.h"
#include "support/task_helpers.h"

namespace ravok::callmedia::test {
namespace {

using calls::LiveKitRoomController;
using devservice::test::Account;
using ravok::test::await;
using ravok::test::sleepUntil;
using ravok::test::waitUntil;

QByteArray keyOf(int n) { return QByteArray(32, char('k' + n)); }

// One device: a client core (its tone for a microphone, what it decodes kept) and a controller
// over the core's engine.
struct Side {
  Side(const QString& identity, double tone)
      : client(identity, tone), runtime(*client.engine, noise), controller(runtime, leaves) {}

  // The received microphone track of `publisher` in this side's room, or none.
  std::shared_ptr<media::RemotePublication> microphoneOf(const QString& publisher) const {
    const auto room = controller.room();
    if (!room) return nullptr;
    for (const auto& participant : room->remoteParticipants()) {
      if (participant->identity() == publisher) return calls::microphoneIn(participant->publications());
    }
    return nullptr;
  }
  qsizetype heard(const QString& publisher) const {
    const auto publication = microphoneOf(publisher);
    return publication ? client.audioOfTrack(publication->sid()).size() : 0;
  }
  QVector<qint16> audioOf(const QString& publisher) const {
    const auto publication = microphoneOf(publisher);
    return publication ? client.audioOfTrack(publication->sid()) : QVector<qint16>{};
  }
  const calls::RoomParticipant* presenceOf(const QString& identity) const {
    for (const auto& participant : controller.roomPresence().participants) {
      if (participant.identity == identity) return &participant;
    }
    return nullptr;
  }

  CallClient client;
  calls::NoiseSuppressionEngine noise;
  calls::LiveKitRoomRuntime runtime;
  calls::RoomLeaves leaves;
  LiveKitRoomController controller;
};

class RoomControllerMediaTest : public devservice::test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    accounts = {signUp("ann@example.com", "ann"), signUp("ben@example.com", "ben")};
    conversation = direct(accounts[0], accounts[1]);
    for (int i = 0; i < 2; ++i) sides.push_back(std::make_unique<Side>(identityOf(i), tones[i]));
  }
  void TearDown() override {
    for (auto& side : sides) await(side->controller.disconnect(), 10000);
    sides.clear();
    ServiceTest::TearDown();
  }

  QString identityOf(int i) const {
    return accounts[std::size_t(i)].userId + ':' + QString::number(accounts[std::size_t(i)].deviceId);
  }
  QString room() const { return QStringLiteral("call:") + conversation; }
  Side& side(int i) { return *sides[std::size_t(i)]; }

  calls::RoomJoin joinOf(int i, NoiseSuppressionLevel level = NoiseSuppressionLevel::off) {
    const devservice::test::Reply token =
        call("POST", "/v1/calls/token", {{"conversation_id", conversation}}, accounts[std::size_t(i)].access);
    EXPECT_EQ(token.status, 200);
    calls::RoomJoin join;
    join.ownKey = crypto::SecretBytes::copyOf(keyOf(i));
    join.url = token.body.value("livekit_url").toString();
    join.token = token.body.value("livekit_token").toString();
    join.noiseSuppression = level;
    return join;
  }
  // Both join and hold each other's key.
  void joinBoth() {
    for (int i = 0; i < 2; ++i) {
      await(side(i).controller.connect(joinOf(i)), 20000);
      ASSERT_EQ(side(i).controller.connectionState(), calls::CallConnectionState::connected);
    }
    for (int i = 0; i < 2; ++i) side(i).controller.setRemoteKey(keyOf(1 - i), 0, identityOf(1 - i));
  }
  bool hearsMore(int i, int j, qsizetype more, int timeoutMs = 10000) {
    const qsizetype from = side(i).heard(identityOf(j));
    return waitUntil([&] { return side(i).heard(identityOf(j)) >= from + more; }, timeoutMs);
  }

  const double tones[2] = {440.0, 550.0};
  std::vector<Account> accounts;
  QString conversation;
  std::vector<std::unique_ptr<Side>> sides;
};

TEST_F(RoomControllerMediaTest, TwoControllersHearEachOthersTone) {
  joinBoth();
  ASSERT_TRUE(hearsMore(0, 1, 48000 * 4, 20000));
  ASSERT_TRUE(hearsMore(1, 0, 48000 * 4, 20000));
  for (int i = 0; i < 2; ++i) {
    const ToneFit fit = cleanToneWithin([&] { return side(i).audioOf(identityOf(1 - i)); }, tones[1 - i], 3.0);
    std::cout << i << " hears " << 1 - i << ": worst r " << fit.worstR << ", amplitude " << fit.amplitude << "\n";
    EXPECT_GT(fit.worstR, 0.99) << i << " hearing " << 1 - i;
    EXPECT_GT(fit.amplitude, 1000) << i << " hearing " << 1 - i;
  }
}

// Ann's microphone declared unencrypted to Ben: Ben gives it up at once and nothing of it plays;
// declared as it is again, Ben asks for it again and hears it within 2 s.
TEST_F(RoomControllerMediaTest, ATrackDeclaredUnencryptedIsGivenUpAndHeardAgainOnceDeclaredBack) {
  joinBoth();
  ASSERT_TRUE(hearsMore(1, 0, 48000, 20000));
  const auto publication = side(1).microphoneOf(identityOf(0));
  const QString sid = publication->sid();
  service->sfu()->redeclareTrack(room(), sid, devservice::SfuTrackDeclaration{false, std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return !publication->track() && !publication->isSubscribed(); }, 5000));
  ravok::test::sleepUntil([] { return false; }, 200);  // what was already past the cryptor
  const qsizetype before = side(1).heard(identityOf(0));
  const quint64 forwarded = service->sfu()->forwardedPackets(room(), identityOf(0), "audio", identityOf(1));
  ravok::test::sleepUntil([] { return false; }, 1000);
  EXPECT_EQ(side(1).heard(identityOf(0)), before) << "no sample of the given-up track";
  EXPECT_LE(service->sfu()->forwardedPackets(room(), identityOf(0), "audio", identityOf(1)), forwarded + 5);
  EXPECT_TRUE(hearsMore(0, 1, 24000)) << "the other way goes on";

  QElapsedTimer clock;
  clock.start();
  service->sfu()->redeclareTrack(room(), sid, std::nullopt);
  // The tone itself in the latest tenth of a second, not what the decoder fills a gap with.
  ASSERT_TRUE(waitUntil(
      [&] {
        return side(1).heard(identityOf(0)) >= before + 4800 &&
               fitTone(side(1).audioOf(identityOf(0)), tones[0], 0.1).worstR > 0.99;
      },
      5000));
  const qint64 heardAgain = clock.elapsed();
  std::cout << "heard again after " << heardAgain << " ms\n";
  EXPECT_LT(heardAgain, 2000);
  ASSERT_TRUE(hearsMore(1, 0, 48000));
  EXPECT_GT(cleanToneWithin([&] { return side(1).audioOf(identityOf(0)); }, tones[0], 0.5).worstR, 0.99);
}

// Ann deafens: Ben's presence shows it and Ann hears nothing; undeafened, both come back.
TEST_F(RoomControllerMediaTest, DeafeningReachesTheOthersPresence) {
  joinBoth();
  ASSERT_TRUE(hearsMore(0, 1, 24000, 20000));
  side(0).controller.setDeafened(true);
  ASSERT_TRUE(waitUntil([&] {
    const auto* ann = side(1).presenceOf(identityOf(0));
    return ann && ann->deafened;
  }));
  ravok::test::sleepUntil([] { return false; }, 600);  // what was on its way drains
  const qsizetype before = side(0).heard(identityOf(1));
  ravok::test::sleepUntil([] { return false; }, 700);
  EXPECT_LT(side(0).heard(identityOf(1)) - before, 4800) << "nothing but a straggler";

  side(0).controller.setDeafened(false);
  EXPECT_TRUE(waitUntil([&] { return !side(1).presenceOf(identityOf(0))->deafened; }));
  EXPECT_TRUE(hearsMore(0, 1, 24000));
}

// The level of a join reaches the plug-in the host registered, and so does a change of it. Last
// in the file: the plug-in stays attached to the process's capture for the rest of it (at "off").
TEST_F(RoomControllerMediaTest, TheNoiseSuppressionLevelReachesTheRegisteredPlugIn) {
  ravok::PluginRegistrar registrar;
  ravok_noise_suppression::RavokNoiseSuppressionPlugin::RegisterWithRegistrar(registrar);
  calls::NoiseSuppressionEngine plugIn;
  await(side(0).controller.connect(joinOf(0, NoiseSuppressionLevel::medium)), 20000);
  ASSERT_EQ(side(0).controller.connectionState(), calls::CallConnectionState::connected);
  const auto running = await(plugIn.running());
  ASSERT_TRUE(running);
  EXPECT_EQ(running->level, NoiseSuppressionLevel::medium);
  EXPECT_EQ(await(side(0).controller.setNoiseSuppressionLevel(NoiseSuppressionLevel::off)),
            calls::NoiseSuppressionOutcome::engaged);
  EXPECT_EQ(await(plugIn.running())->level, NoiseSuppressionLevel::off);
  ChannelMessenger::instance().setHandler(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::Native,
                                          nullptr);
}

}  // namespace
}  // namespace ravok::callmedia::test
