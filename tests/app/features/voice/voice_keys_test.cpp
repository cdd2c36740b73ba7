// The voice holder's keys in virtual time: the first hand-out, keys received, rotation after a
// departure (coalesced for 10 s, own sending switched 4 s after the new seed went out) and the
// re-key after the own user came back on the roster or said its join again after an outage.

#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

const QString v1 = QStringLiteral("v1");

class VoiceKeysTest : public VoiceBlocTest {
 protected:
  // In v1 with ada, bo and cy, each of whose one device handed its key over.
  void inWithThree() {
    roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("bo"), QStringLiteral("cy")});
    join();
    for (const char* user : {"ada", "bo", "cy"}) signaling.keyFrom(v1, QString::fromLatin1(user), 1, 0, user[0]);
    signaling.sentKeys.clear();
  }
};

TEST_F(VoiceKeysTest, ARoomOfOnlyBotsBesidesTheOwnUserHearsNoKeyAtTheJoin) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("helper!"), QStringLiteral("dj!")});
  join();
  EXPECT_EQ(state().status, VoiceChannelStatus::inChannel);
  EXPECT_TRUE(signaling.sentKeys.empty());
}

TEST_F(VoiceKeysTest, AKeyIsInstalledOnceAndAnOlderVersionAfterANewerOneIsNot) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  join();
  signaling.keyFrom(v1, QStringLiteral("ada"), 1, 2, 'x');
  signaling.keyFrom(v1, QStringLiteral("ada"), 1, 1, 'y');
  signaling.keyFrom(v1, QStringLiteral("ada"), 1, 2, 'x');                    // a repeat
  signaling.keyFrom(QStringLiteral("v9"), QStringLiteral("ada"), 1, 5, 'z');  // another channel
  ASSERT_EQ(media.last().remoteKeys.size(), 1u);
  EXPECT_EQ(media.last().remoteKeys[0].identity, QStringLiteral("ada:1"));
  EXPECT_EQ(media.last().remoteKeys[0].version, 2);
}

TEST_F(VoiceKeysTest, TwoDeparturesWithinTenSecondsMakeOneRotationAndOneKeyFrameToTheDevicesLeft) {
  inWithThree();
  const qint64 start = clock.nowMs();
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("cy")});
  clock.advance(Millis(5'000));
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  clock.advance(Millis(4'999));
  EXPECT_TRUE(signaling.sentKeys.empty()) << "still coalescing";
  clock.advance(Millis(1));
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  const SentKey& sent = signaling.sentKeys[0];
  EXPECT_EQ(sent.version, 1);
  EXPECT_EQ(sent.devices, QStringList{QStringLiteral("ada:1")});
  EXPECT_EQ(sent.atMs, start + 10'000);
  clock.advance(Millis(60'000));
  EXPECT_EQ(signaling.sentKeys.size(), 1u);
}

TEST_F(VoiceKeysTest, TheOwnKeySwitchesFourSecondsAfterTheNewSeedWentOutNotAtOnce) {
  inWithThree();
  const size_t before = media.last().ownKeys.size();
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("cy")});
  clock.advance(Millis(10'000));
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  EXPECT_EQ(media.last().ownKeys.size(), before) << "the others must hold it before it is used";
  clock.advance(Millis(3'999));
  EXPECT_EQ(media.last().ownKeys.size(), before);
  clock.advance(Millis(1));
  ASSERT_EQ(media.last().ownKeys.size(), before + 1);
  const KeyWrite& own = media.last().ownKeys.back();
  EXPECT_EQ(own.version, 1);
  EXPECT_EQ(own.seed, signaling.sentKeys[0].seed);
  EXPECT_EQ(own.atMs, signaling.sentKeys[0].atMs + 4'000);
}

TEST_F(VoiceKeysTest, ADepartureWhileARotationIsAppliedMakesASecondRotationAfterIt) {
  inWithThree();
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("cy")});
  clock.advance(Millis(10'000));  // rotating: the apply is 4 s away
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  clock.advance(Millis(4'000));
  EXPECT_EQ(signaling.sentKeys.size(), 1u) << "the second coalesce starts once the first is applied";
  clock.advance(Millis(9'999));
  EXPECT_EQ(signaling.sentKeys.size(), 1u);
  clock.advance(Millis(1));
  ASSERT_EQ(signaling.sentKeys.size(), 2u);
  EXPECT_EQ(signaling.sentKeys[1].version, 2);
  EXPECT_EQ(signaling.sentKeys[1].devices, QStringList{QStringLiteral("ada:1")});
}

TEST_F(VoiceKeysTest, AfterARotationADeviceNotSentTheNewSeedGetsItAloneOnceItsKeyArrives) {
  inWithThree();
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("cy")});
  clock.advance(Millis(10'000));
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  EXPECT_EQ(signaling.sentKeys[0].devices, (QStringList{QStringLiteral("ada:1"), QStringLiteral("cy:1")}));
  // ada's second device speaks up: it alone gets the own seed, once.
  signaling.keyFrom(v1, QStringLiteral("ada"), 2, 0, 'q');
  signaling.keyFrom(v1, QStringLiteral("ada"), 2, 1, 'r');
  ASSERT_EQ(signaling.sentKeys.size(), 2u);
  EXPECT_EQ(signaling.sentKeys[1].devices, QStringList{QStringLiteral("ada:2")});
  EXPECT_EQ(signaling.sentKeys[1].version, 1);
}

TEST_F(VoiceKeysTest, TheOwnUserComingBackOnTheRosterHandsTheSeedAgainToEveryoneWithoutAVersionStep) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("bo")});
  join();
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  roster(v1, {QStringLiteral("ada"), QStringLiteral("bo")});
  EXPECT_EQ(signaling.sentKeys.size(), 1u);
  roster(v1, {QStringLiteral("ada"), QStringLiteral("bo"), QStringLiteral("me")});
  ASSERT_EQ(signaling.sentKeys.size(), 2u);
  EXPECT_EQ(signaling.sentKeys[1].version, signaling.sentKeys[0].version);
  EXPECT_EQ(signaling.sentKeys[1].seed, signaling.sentKeys[0].seed);
  EXPECT_EQ(signaling.sentKeys[1].devices, signaling.sentKeys[0].devices);
}

// The service dropped this member with its socket, so the others let its key go; the outage hid
// that from its own roster. Its join said again, it hands its seed out again (without a version
// step): the others' rotation after the drop reaches only the devices whose keys they hold.
TEST_F(VoiceKeysTest, AMemberDroppedWithItsSocketHandsItsSeedOutAgainWithTheJoinSaidAgain) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  join();
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  socketDown();
  clock.advance(Millis(3'000));
  socketUp();
  ASSERT_EQ(signaling.joins, 2);
  ASSERT_EQ(signaling.sentKeys.size(), 2u);
  EXPECT_EQ(signaling.sentKeys[1].devices, QStringList{QStringLiteral("ada:1")});
  EXPECT_EQ(signaling.sentKeys[1].version, signaling.sentKeys[0].version);
  EXPECT_EQ(signaling.sentKeys[1].seed, signaling.sentKeys[0].seed);
  // A socket that only reports itself again hands nothing out.
  socket.set(network::WsConnectionState::Connected);
  EXPECT_EQ(signaling.sentKeys.size(), 2u);
}

TEST_F(VoiceKeysTest, ARoomRestartedUnderTheHeldLeaseRekeysTheSameWay) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada")});
  join();
  media.last().publishRestarted();
  ASSERT_EQ(signaling.sentKeys.size(), 2u);
  EXPECT_EQ(signaling.sentKeys[1].devices, QStringList{QStringLiteral("ada:1")});
  EXPECT_EQ(signaling.sentKeys[1].version, 0);
}

TEST_F(VoiceKeysTest, AUserWhoseDevicesCannotBeListedIsLeftOutOfOneHandOut) {
  roster(v1, {QStringLiteral("me"), QStringLiteral("ada"), QStringLiteral("ghost")});
  join();
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  EXPECT_EQ(signaling.sentKeys[0].devices, QStringList{QStringLiteral("ada:1")});
}

}  // namespace
}  // namespace ravok::voice::test
