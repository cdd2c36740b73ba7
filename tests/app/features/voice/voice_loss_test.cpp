// The voice holder through outages, in virtual time: the socket's 30 s grace, the lost state, the
// one rejoin within 120 s and none after, a loss while connecting, the session's stop and a call,
// and the short outage after which the service must hear the own "voice_join" again.

#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using Status = VoiceChannelStatus;
const QString v1 = QStringLiteral("v1");

TEST_F(VoiceBlocTest, AnOutageOf29SecondsChangesNothingAndOneOf30EndsInLostWhileReconnecting) {
  join();
  const VoiceChannelState in = state();
  socketDown();
  clock.advance(Millis(29'000));
  socketUp();
  EXPECT_EQ(state(), in);
  clock.advance(Millis(60'000));
  EXPECT_EQ(state(), in);

  socket.started = true;
  socketDown();
  clock.advance(Millis(30'000));
  EXPECT_EQ(state().status, Status::lost);
  EXPECT_TRUE(state().isReconnecting);
  EXPECT_TRUE(state().isSessionUp());
  EXPECT_EQ(state().channelName, QStringLiteral("Lounge"));
}

TEST_F(VoiceBlocTest, ASocketBackWithinTheWindowSendsExactlyOneRejoinWithTheMuteAndDeafenKept) {
  join(v1, true, true);
  socketDown();
  clock.advance(Millis(30'000));
  ASSERT_EQ(state().status, Status::lost);
  EXPECT_TRUE(state().isMuted);
  EXPECT_TRUE(state().isDeafened);
  const size_t leases = media.made.size();
  clock.advance(Millis(60'000));
  socketUp();
  socket.set(network::WsConnectionState::Connected);  // a second report while the rejoin runs
  EXPECT_EQ(media.made.size(), leases + 1);
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_TRUE(state().isMuted);
  EXPECT_TRUE(state().isDeafened);
  EXPECT_EQ(media.last().deafens, QList<bool>{true});
  EXPECT_EQ(logged(QStringLiteral("voice_join v1")), 2);
}

TEST_F(VoiceBlocTest, WithTheSocketStillDownWhenTheWindowEndsNoRejoinFollowsEvenWhenItComesBack) {
  join();
  socketDown();
  clock.advance(Millis(30'000));
  clock.advance(Millis(120'000));
  EXPECT_EQ(state().status, Status::lost);
  EXPECT_FALSE(state().isReconnecting);
  EXPECT_FALSE(state().isSessionUp());
  const size_t leases = media.made.size();
  socketUp();
  EXPECT_EQ(media.made.size(), leases);
  EXPECT_EQ(state().status, Status::lost);
}

TEST_F(VoiceBlocTest, ALossWhileConnectingLeavesLostWithoutARejoinWindow) {
  media.upAtOnce = false;
  join();
  media.last().endWith(roommedia::LeaseEnd::lost());
  EXPECT_EQ(state().status, Status::lost);
  EXPECT_FALSE(state().isReconnecting);
  clock.advance(Millis(1'000));
  socketUp();
  EXPECT_EQ(media.made.size(), 1u);
}

TEST_F(VoiceBlocTest, TheSessionsStopWhileLostClearsReconnectingAtTheNextSocketState) {
  join();
  socketDown();
  clock.advance(Millis(30'000));
  ASSERT_TRUE(state().isReconnecting);
  socket.started = false;
  socket.set(network::WsConnectionState::Disconnected);
  EXPECT_EQ(state().status, Status::lost);
  EXPECT_FALSE(state().isReconnecting);
}

TEST_F(VoiceBlocTest, ACallThatTakesTheRoomWhileLostAndReconnectingTurnsTheStateOut) {
  join();
  socketDown();
  clock.advance(Millis(30'000));
  ASSERT_TRUE(state().isReconnecting);
  media.callTakesRoom();
  EXPECT_EQ(state(), VoiceChannelState::out());
}

TEST_F(VoiceBlocTest, LeavingWhileLostSendsNoLeave) {
  join();
  socketDown();
  clock.advance(Millis(30'000));
  ASSERT_EQ(state().status, Status::lost);
  log.clear();
  signaling.socketDown = false;
  bloc().add(VoiceChannelLeaveRequested{});
  EXPECT_EQ(logged(QStringLiteral("voice_leave v1")), 0);
  EXPECT_EQ(state(), VoiceChannelState::out());
}

TEST_F(VoiceBlocTest, TheRoomsOwnReconnectingIsMirroredWhileInTheChannel) {
  join();
  media.last().publishReconnecting(true);
  EXPECT_TRUE(state().isReconnecting);
  media.last().publishReconnecting(false);
  EXPECT_FALSE(state().isReconnecting);
}

// The service drops a member whose last socket closed. Within the 30 s grace the session goes on,
// so the holder says "voice_join" again once the socket is back, and the others' roster holds it.
TEST_F(VoiceBlocTest, AfterAShortOutageTheOwnJoinIsSentAgainOnceTheSocketIsBack) {
  join();
  ASSERT_EQ(signaling.joins, 1);
  socketDown();
  clock.advance(Millis(10'000));
  socketUp();
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_EQ(signaling.joins, 2);
  socket.set(network::WsConnectionState::Connected);  // a repeat of the same state
  EXPECT_EQ(signaling.joins, 2);
}

TEST_F(VoiceBlocTest, AJoinWhoseAnnouncementCouldNotGoOutIsAnnouncedOnceTheSocketIsBack) {
  signaling.socketDown = true;
  join();
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_EQ(signaling.joins, 0);
  socketUp();
  EXPECT_EQ(signaling.joins, 1);
}

}  // namespace
}  // namespace ravok::voice::test
