// Leases of the one room, scripted through token routes that wait or fail: who ends how, when a
// lease takes the room, the keys a lease installs and the stand-down chain.

#include "room_media_fixture.h"

namespace ravok::roommedia::test {
namespace {

using calls::RoomIdentity;

// Runs the loop until the lease has ended or `limit` turns passed.
void settleUntilEnded(RoomLease& lease) {
  // It returns quietly when the turns run out, so the caller has to check end() itself.
  for (int i = 0; i < 50 && !lease.end(); ++i) ravok::test::FakeSfu::settle();
}

TEST(LeaseEndTest, TextForms) {
  EXPECT_EQ(LeaseEnd::released().toString(), "Released");
  EXPECT_EQ(LeaseEnd::taken().toString(), "Taken");
  EXPECT_EQ(LeaseEnd::lost().toString(), "Lost");
  EXPECT_EQ(LeaseEnd::closed(calls::RoomEnding::ejected).toString(), "Closed(ejected)");
  EXPECT_EQ(LeaseEnd::closed(calls::RoomEnding::roomDeleted).toString(), "Closed(roomDeleted)");
  // The tests below compare failure texts, so these forms are what they match: a lease that was
  // taken fails its up() with exactly this text.
  EXPECT_STREQ(LeaseEnded(LeaseEnd::taken()).what(), "LeaseEnded(Taken)");
  EXPECT_NE(LeaseEnd::closed(calls::RoomEnding::ejected), LeaseEnd::closed(calls::RoomEnding::roomDeleted));
}

TEST_F(RoomMediaTest, TwoChannelJoinsAtOnceConnectOnlyTheSecond) {
  RoomDevice& me = roomDevice();
  QList<bool> inUse;
  QObject::connect(&me.media, &LiveKitRoomMedia::inUseChanged, [&](bool on) { inUse.append(on); });
  const auto first = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  // No turn of the loop runs between the joins, and the token desk answers only on a later turn.
  // The first join therefore has no token yet when the second replaces it, and it never connects.
  const auto second = me.media.joinChannel(QStringLiteral("v2"), 0, {}, seedOf('b'));
  EXPECT_EQ(first->end(), LeaseEnd::taken());
  EXPECT_EQ(upFailure(*first), "LeaseEnded(Taken)");
  drive(second->up());
  EXPECT_EQ(me.engine.rooms.size(), 1) << "one connect";
  EXPECT_EQ(me.room()->roomName, "v2");
  EXPECT_EQ(me.media.holderRoomKey(), "v2");
  EXPECT_EQ(inUse, QList<bool>{true}) << "in use from the first begin on";
  // ended() still answers for a lease that ended earlier, so a late caller does not wait forever.
  EXPECT_EQ(drive(first->ended()), LeaseEnd::taken());
}

TEST_F(RoomMediaTest, ACallTakesTheVoiceRoomOnlyOnceItsTokenArrived) {
  RoomDevice& me = roomDevice();
  const auto voice = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(voice->up());
  bool reconnectingClosed = false;
  bool restartedClosed = false;
  // The second callback runs when the stream closes. Both streams have to close with the lease, or
  // their listeners would go on waiting on a room that another lease holds.
  Subscription r1 = voice->reconnecting().listen([](bool) {}, [&] { reconnectingClosed = true; });
  Subscription r2 = voice->restarted().listen([](const std::monostate&) {}, [&] { restartedClosed = true; });

  // A call whose token fails leaves the voice room alone.
  me.callDesk.failures.insert(QStringLiteral("conv-0"), std::make_exception_ptr(std::runtime_error("no token")));
  const auto refused = me.media.joinCall(QStringLiteral("call-0"), QStringLiteral("conv-0"), seedOf('c'));
  EXPECT_EQ(upFailure(*refused), "no token");
  EXPECT_EQ(refused->end(), std::nullopt) << "a failed join does not end its lease";
  EXPECT_EQ(voice->end(), std::nullopt);
  EXPECT_EQ(me.media.holderRoomKey(), "v1");
  EXPECT_TRUE(me.media.inUse());

  // The gate is closed before the join so that the token request stops there, which leaves time to
  // look at the voice room.
  me.callDesk.gate(QStringLiteral("conv-1")).close();
  const auto call = me.media.joinCall(QStringLiteral("call-1"), QStringLiteral("conv-1"), seedOf('d'));
  settle();
  EXPECT_EQ(voice->end(), std::nullopt) << "the holder keeps the room while the call waits for its token";
  EXPECT_EQ(me.media.connectionState(), calls::CallConnectionState::connected);
  // Listening starts while the call still waits, so the list shows that the lease is announced
  // when it takes the room and not when it is asked for.
  QList<QString> took;
  Subscription leases = me.media.leases().listen([&](const auto& lease) { took.append(lease->roomKey()); });
  me.callDesk.gate(QStringLiteral("conv-1")).open();
  drive(call->up());
  EXPECT_EQ(voice->end(), LeaseEnd::taken());
  EXPECT_TRUE(reconnectingClosed);
  EXPECT_TRUE(restartedClosed);
  EXPECT_EQ(took, QList<QString>{"call-1"});
  // The two ids serve different ends: call-1 is the lease's room key, while conv-1 is the key its
  // token is asked with and so names the fake room.
  EXPECT_EQ(me.room()->roomName, "conv-1");
  EXPECT_EQ(me.engine.rooms.size(), 2);
  // After the end, requests differ in how they answer: starting the camera throws, while setting
  // the share sound returns false.
  EXPECT_THROW(drive(voice->startCamera()), LeaseEnded);
  EXPECT_FALSE(drive(voice->setShareSound(true, {}))) << "an ended lease only answers";
}

TEST_F(RoomMediaTest, ReleasingDuringTheConnectEndsTheTakeWithoutUp) {
  RoomDevice& me = roomDevice();
  sfu.connectGate.close();
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  settle();
  EXPECT_EQ(me.media.connectionState(), calls::CallConnectionState::connecting);
  auto releasing = lease->release();
  // The gate opens only after the release was asked for, so the connect completes for a lease that
  // is already going. It must end disconnected and its up() must fail.
  sfu.connectGate.open();
  drive(std::move(releasing));
  EXPECT_EQ(lease->end(), LeaseEnd::released());
  EXPECT_EQ(upFailure(*lease), "LeaseEnded(Released)");
  settle();
  EXPECT_EQ(me.media.connectionState(), calls::CallConnectionState::disconnected);
  EXPECT_FALSE(me.media.inUse());
  drive(lease->release());  // nothing once ended
}

TEST_F(RoomMediaTest, RemoteKeysWaitForTheRoomAndEndWithTheLease) {
  RoomDevice& me = roomDevice();
  me.signedIn.deviceId.reset();  // an installation from before devices
  sfu.connectGate.close();
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 4, {}, seedOf('a'));
  settle();
  const RoomIdentity bob{QStringLiteral("bob"), 2};
  // The connect is still held, so there is no room to take these keys. The lease keeps them and
  // installs them once the room is up, in the order they came.
  drive(lease->setRemoteKey(bob, seedOf('x'), 1));
  drive(lease->setRemoteKey(bob, seedOf('y'), 19));
  sfu.connectGate.open();
  drive(lease->up());
  EXPECT_EQ(me.room()->fakeLocal()->identity(), "me:1") << "no stored device id joins as device 1";
  // The index is the version modulo 16: 19 gives 3, and 21 below gives 5. Version 1 came first and
  // stays in slot 1, while the latest index follows the last arrival.
  EXPECT_EQ(me.keys()->latestIndex(QStringLiteral("bob:2")), 3) << "arrival order; version 19 is index 3";
  EXPECT_TRUE(me.keys()->slot(QStringLiteral("bob:2"), 1));
  EXPECT_EQ(me.keys()->latestIndex(QStringLiteral("me:1")), 4);
  // With the room up the key is installed at once, and the room also has to switch its own sending
  // to index 5.
  drive(lease->setOwnKey(seedOf('b'), 21));
  EXPECT_EQ(me.keys()->latestIndex(QStringLiteral("me:1")), 5);
  EXPECT_EQ(me.room()->ownKeyIndex, 5);

  // A key of an ended lease never reaches the next room.
  me.voiceDesk.gate(QStringLiteral("v2")).close();
  const auto next = me.media.joinChannel(QStringLiteral("v2"), 0, {}, seedOf('c'));
  me.voiceDesk.gate(QStringLiteral("v2")).open();
  // The old lease must have ended before eve's key is given to it, or the check below would prove
  // nothing. Bob's keys are missing too: the new room starts without those of the last one.
  settleUntilEnded(*lease);
  ASSERT_EQ(lease->end(), LeaseEnd::taken());
  drive(lease->setRemoteKey(RoomIdentity{QStringLiteral("eve"), 1}, seedOf('z'), 2));
  drive(next->up());
  EXPECT_EQ(me.keys()->latestIndex(QStringLiteral("eve:1")), std::nullopt);
  EXPECT_EQ(me.keys()->latestIndex(QStringLiteral("bob:2")), std::nullopt);
}

TEST_F(RoomMediaTest, JoinFailuresReachUp) {
  RoomDevice& me = roomDevice();
  // The desk throws the stored exception when the token is asked for, and up() must pass it on
  // with its type, so that callers can tell a full channel from one that is gone.
  me.voiceDesk.failures.insert(QStringLiteral("full"), std::make_exception_ptr(network::VoiceChannelFullException()));
  me.voiceDesk.failures.insert(QStringLiteral("gone"), std::make_exception_ptr(network::VoiceChannelGoneException()));
  const auto full = me.media.joinChannel(QStringLiteral("full"), 0, {}, seedOf('a'));
  EXPECT_THROW(drive(full->up()), network::VoiceChannelFullException);
  const auto gone = me.media.joinChannel(QStringLiteral("gone"), 0, {}, seedOf('a'));
  EXPECT_THROW(drive(gone->up()), network::VoiceChannelGoneException);
  EXPECT_FALSE(me.media.inUse());

  me.signedIn.userId = QString();
  const auto nobody = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  EXPECT_EQ(upFailure(*nobody), "no signed-in user to join a room as");
}

TEST_F(RoomMediaTest, AConnectThatNeverConnectsFailsUp) {
  RoomDevice& me = roomDevice();
  const auto first = me.media.joinChannel(QStringLiteral("v0"), 0, {}, seedOf('a'));
  drive(first->up());
  // The first room's leave hangs past the stand-down's budget: the next connect waits for it.
  sfu.leaveGate.close();
  auto releasing = first->release();
  settle();
  clock.advance(Millis(4000));
  drive(std::move(releasing));
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  settle();
  EXPECT_EQ(me.media.connectionState(), calls::CallConnectionState::connecting);
  // Meanwhile the room is stopped from outside: the attempt ends without a room.
  drive(me.media.controller().disconnect());
  sfu.leaveGate.open();
  EXPECT_EQ(upFailure(*lease), "the room did not connect");
  // A failed connect does not end the lease, yet it holds no room, so starting a share or the
  // camera is refused with an error other than LeaseEnded.
  EXPECT_EQ(lease->end(), std::nullopt);
  EXPECT_EQ(me.media.holderRoomKey(), std::nullopt);
  EXPECT_THROW(drive(lease->startShare(calls::ShareQuality::clear, false, {})), std::logic_error);
  EXPECT_EQ(failureOf(lease->startCamera()), "the room is not this lease's yet");
}

TEST_F(RoomMediaTest, AStandDownOverFourSecondsIsLeftToTheChain) {
  RoomDevice& me = roomDevice();
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(lease->up());
  drive(lease->startCamera());
  FakeGate stopping;
  stopping.close();
  // The camera was started last, so its track is the last in the list. Its stop waits at the gate,
  // and that keeps the whole stand-down from finishing.
  const auto camera = me.engine.tracks.last();
  camera->stopGate = &stopping;
  // The capture has to exist before the release, since the line is written while the 4000 ms run
  // out.
  ravok::test::LogCapture log;
  auto releasing = lease->release();
  settle();
  EXPECT_FALSE(releasing.isReady());
  clock.advance(Millis(4000));
  drive(std::move(releasing));
  EXPECT_TRUE(
      log.lines.join('\n').contains("room stand-down still running after 4000 ms; the lease is released without it"));
  EXPECT_EQ(me.media.connectionState(), calls::CallConnectionState::disconnected);

  // The next take waits for the chain.
  const auto next = me.media.joinChannel(QStringLiteral("v2"), 0, {}, seedOf('b'));
  settle();
  // Still only v1's room: the second connect may not start while the old camera is stopping, even
  // though the first lease was already released.
  EXPECT_EQ(me.engine.rooms.size(), 1);
  stopping.open();
  drive(next->up());
  EXPECT_EQ(me.engine.rooms.size(), 2);
}

TEST_F(RoomMediaTest, TheRoomsFateEndsTheHolder) {
  RoomDevice& me = roomDevice();
  const auto lease = me.media.joinChannel(QStringLiteral("v1"), 0, {}, seedOf('a'));
  drive(lease->up());
  QList<bool> reconnecting;
  int restarts = 0;
  Subscription r1 = lease->reconnecting().listen([&](bool on) { reconnecting.append(on); });
  Subscription r2 = lease->restarted().listen([&](const std::monostate&) { ++restarts; });
  // The identity is user:device, here user me on device 1. A reconnect reports true and then false
  // and leaves the lease running.
  sfu.beginReconnect(QStringLiteral("me:1"), true);
  settle();
  sfu.finishReconnect(QStringLiteral("me:1"));
  settle();
  EXPECT_EQ(reconnecting, (QList<bool>{true, false}));
  EXPECT_EQ(restarts, 1) << "a voice room back after a full reconnect";
  EXPECT_EQ(lease->end(), std::nullopt);

  // A removal by the server ends the lease as closed with a reason, while the dropped connection
  // further down ends it as lost.
  sfu.removeParticipant(QStringLiteral("me:1"));
  settleUntilEnded(*lease);
  EXPECT_EQ(lease->end(), LeaseEnd::closed(calls::RoomEnding::ejected));

  const auto second = me.media.joinCall(QStringLiteral("c1"), QStringLiteral("conv-1"), seedOf('b'));
  drive(second->up());
  sfu.dropConnection(QStringLiteral("me:1"));
  settleUntilEnded(*second);
  EXPECT_EQ(second->end(), LeaseEnd::lost());
  // An empty text means that up() did not fail: it completed before the connection was lost, and
  // the later end does not change that.
  EXPECT_EQ(upFailure(*second), "") << "up stays completed";
  sfu.dropConnection(QStringLiteral("me:1"));  // nobody holds: nothing happens
  settle();
  EXPECT_FALSE(me.media.inUse());
}

}  // namespace
}  // namespace ravok::roommedia::test
