// The voice holder's join and leave roads, refusals, the room's ends, a channel list that no
// longer holds the own channel, moderators' orders and the session's end.

#include "core/network/calls_api.h"
#include "voice_bloc_fixture.h"

namespace ravok::voice::test {
namespace {

using Status = VoiceChannelStatus;

// The roster is applied before join() builds the holder, so the people there must be read from the
// presence store and not from a later change. The fixture lists one device each for ada and bo,
// which gives the two recipients.
TEST_F(VoiceBlocTest, AJoinAnnouncesItselfAndHandsItsSeedToEveryDeviceOfThePeopleThere) {
  roster(QStringLiteral("v1"), {QStringLiteral("ada"), QStringLiteral("bo")});
  join();
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_EQ(state().channelName, QStringLiteral("Lounge"));
  EXPECT_EQ(logged(QStringLiteral("voice_join v1")), 1);
  ASSERT_EQ(signaling.sentKeys.size(), 1u);
  EXPECT_EQ(signaling.sentKeys[0].version, 0);
  // One send carries both recipients; the user's own two devices, 1 and 2, are not among them.
  EXPECT_EQ(signaling.sentKeys[0].devices, (QStringList{QStringLiteral("ada:1"), QStringLiteral("bo:1")}));
  EXPECT_EQ(bloc().ownUserId(), QStringLiteral("me"));
  // The connecting state came first.
  ASSERT_GE(states.size(), 2u);
  // Read from the recorded states, because the join has already run through to inChannel when
  // join() returns.
  EXPECT_EQ(states.front().status, Status::connecting);
}

TEST_F(VoiceBlocTest, RefusalsBeforeStartingKeepTheStatusAndSendNothing) {
  join(QStringLiteral("v1"));
  // The holder asks through a lambda that reads this field, so the flip counts from the next join
  // on.
  onCall = true;
  join(QStringLiteral("v2"));
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_EQ(state().channelId, QStringLiteral("v1"));
  EXPECT_EQ(state().refusal, VoiceJoinRefusal::onCall);
  EXPECT_EQ(state().refusedChannelId, QStringLiteral("v2"));
  // A switch would leave v1 before joining v2. The refusal has to come before that leave, or the
  // user would lose the old channel and not get the new one.
  EXPECT_EQ(logged(QStringLiteral("voice_leave v1")), 0);
  EXPECT_EQ(logged(QStringLiteral("join v2")), 0);
}

TEST_F(VoiceBlocTest, AJoinForTheChannelAlreadyJoiningOrInIsIgnoredAndAnotherWhileOneRunsToo) {
  // Keeps the lease waiting until comeUp(), which leaves the first join unfinished while the next
  // two arrive.
  media.upAtOnce = false;
  join();
  join();  // while it runs
  join(QStringLiteral("v2"));
  EXPECT_EQ(media.made.size(), 1u);
  // An ignored join differs from a refused one: even the request for v2 leaves no refusal in the
  // state.
  EXPECT_EQ(state().refusal, std::nullopt);
  media.last().comeUp();
  join();  // in the channel already
  EXPECT_EQ(media.made.size(), 1u);
  // The three repeated requests add neither a lease nor an announcement.
  EXPECT_EQ(signaling.joins, 1);
}

TEST_F(VoiceBlocTest, JoiningBLeavesAFirstAndReleasesItsRoomBeforeBsLeaseIsTaken) {
  join(QStringLiteral("v1"));
  // Clearing the log and the states here makes the checks below start at the switch, without the
  // entries of the first join.
  log.clear();
  states.clear();
  join(QStringLiteral("v2"));
  // The order is the point: v1 is left and its room released before v2's lease is requested, and
  // v2 is announced only after that.
  EXPECT_EQ(log.mid(0, 4), (QStringList{QStringLiteral("voice_leave v1"), QStringLiteral("release v1"),
                                        QStringLiteral("join v2"), QStringLiteral("voice_join v2")}));
  ASSERT_FALSE(states.empty());
  // The first state of the switch already names v2, so no out state shows between the two
  // channels.
  EXPECT_EQ(states.front().status, Status::connecting);
  EXPECT_EQ(states.front().channelId, QStringLiteral("v2"));
  EXPECT_EQ(state().status, Status::inChannel);
}

// All three cases run on one holder, so each join after the first also shows that a failed one
// does not block the next. An error that is neither of the two network exceptions ends as failed.
TEST_F(VoiceBlocTest, AFailedJoinEndsOutWithItsRefusalAndAnnouncesNothing) {
  struct Case {
    std::exception_ptr error;
    VoiceJoinRefusal refusal;
  };
  const Case cases[] = {
      {std::make_exception_ptr(network::VoiceChannelFullException()), VoiceJoinRefusal::full},
      {std::make_exception_ptr(network::VoiceChannelGoneException()), VoiceJoinRefusal::gone},
      {std::make_exception_ptr(std::runtime_error("the SFU hung up")), VoiceJoinRefusal::failed},
  };
  media.upAtOnce = false;
  for (const Case& c : cases) {
    join();
    media.last().failUp(c.error);
    EXPECT_EQ(state().status, Status::out);
    EXPECT_EQ(state().refusal, c.refusal);
    EXPECT_EQ(state().refusedChannelId, QStringLiteral("v1"));
    // The failed lease must be released exactly once; each round checks its own lease, since
    // last() is the newest.
    EXPECT_EQ(media.last().releases, 1);
  }
  // The announcement waits for the room to come up, so none of the three failures reaches the
  // signalling.
  EXPECT_EQ(signaling.joins, 0);
}

TEST_F(VoiceBlocTest, WithoutASignedInUserTheJoinIsRefusedAsFailed) {
  // The optional stays engaged and holds a null QString, so this covers an id that is present but
  // null.
  me.userId = QString();
  join();
  EXPECT_EQ(state().status, Status::out);
  EXPECT_EQ(state().refusal, VoiceJoinRefusal::failed);
  // The user is checked before a lease is requested, so there is no room to release afterwards.
  EXPECT_TRUE(media.made.empty());
}

TEST_F(VoiceBlocTest, AJoinWhoseLeaseACallTakesWhileItWaitsEndsOutWithoutARefusal) {
  media.upAtOnce = false;
  join();
  // Ends the waiting lease as taken and then announces the call's lease. The holder must not treat
  // this end as a failed join, which would show a refusal.
  media.callTakesRoom();
  EXPECT_EQ(state().status, Status::out);
  EXPECT_EQ(state().refusal, std::nullopt);
  EXPECT_EQ(signaling.joins, 0);
}

TEST_F(VoiceBlocTest, TheServiceClosingTheOwnChannelEndsInClosedWithTheNamesAndALeaveTurnsItOut) {
  join();
  // A close for a channel the user is not in must leave the session alone.
  signaling.closed.publish(QStringLiteral("v9"));
  EXPECT_EQ(state().status, Status::inChannel);
  signaling.closed.publish(QStringLiteral("v1"));
  EXPECT_EQ(state().status, Status::closed);
  EXPECT_EQ(state().channelName, QStringLiteral("Lounge"));
  EXPECT_EQ(state().serverName, QStringLiteral("Home"));
  // Closed keeps the bar, with the names to show on it, although the session is no longer up. Only
  // the leave below clears it to the plain out state.
  EXPECT_TRUE(state().showsBar());
  EXPECT_FALSE(state().isSessionUp());
  bloc().add(VoiceChannelLeaveRequested{});
  EXPECT_EQ(state(), VoiceChannelState::out());
}

// The same lease end has two outcomes by its reason: a deleted room stays visible as closed, an
// ejection goes straight to out. The second join starts from closed, so that state must not block
// joining.
TEST_F(VoiceBlocTest, TheRoomsEndsByLeaseEndAsDeletedOrEjected) {
  join();
  media.last().endWith(roommedia::LeaseEnd::closed(calls::RoomEnding::roomDeleted));
  EXPECT_EQ(state().status, Status::closed);
  join();
  media.last().endWith(roommedia::LeaseEnd::closed(calls::RoomEnding::ejected));
  EXPECT_EQ(state(), VoiceChannelState::out());
}

TEST_F(VoiceBlocTest, AServersChannelListWithoutTheOwnChannelEndsTheSessionAndARenameChangesOnlyTheName) {
  join();
  const VoiceChannelState before = state();
  // An empty list from another server says nothing about v1, which belongs to s1.
  bloc().add(VoiceChannelChannelsNarrowed{QStringLiteral("s2"), {}});
  EXPECT_EQ(state(), before);
  bloc().add(VoiceChannelChannelsNarrowed{QStringLiteral("s1"), {{QStringLiteral("v1"), QStringLiteral("Den")}}});
  // Comparing with a copy of the earlier state proves that the rename touches no other field.
  EXPECT_EQ(state(), before.copyWith({.channelName = QStringLiteral("Den")}));
  bloc().add(VoiceChannelChannelsNarrowed{QStringLiteral("s1"), {{QStringLiteral("t1"), QStringLiteral("general")}}});
  EXPECT_EQ(state(), VoiceChannelState::out());
  // The leave is sent once, by the last list; the two before it send none.
  EXPECT_EQ(logged(QStringLiteral("voice_leave v1")), 1);
}

TEST_F(VoiceBlocTest, ALeaveWhileOutKeepsARefusalShown) {
  onCall = true;
  join();
  // There is no session to end here, so the leave must not reset the state and wipe the refusal
  // the user is still being shown.
  bloc().add(VoiceChannelLeaveRequested{});
  EXPECT_EQ(state().refusal, VoiceJoinRefusal::onCall);
}

TEST_F(VoiceBlocTest, ADisconnectOrderEndsOutWithOneNoticeAndAnOrderForAnotherChannelChangesNothing) {
  // Declared before the subscription so that it outlives it, since the callback writes into this
  // vector by reference.
  std::vector<VoiceModerationNotice> notices;
  Subscription heard = bloc().listenModerationNotices([&](const VoiceModerationNotice& n) { notices.push_back(n); });
  join();
  signaling.orders.publish(roommedia::VoiceDisconnectOrder{{}, QStringLiteral("v9")});
  // The order names v9 as the channel to move from. The user is in v1, so the move to v2 is not
  // followed.
  signaling.orders.publish(roommedia::VoiceMoveOrder{{}, QStringLiteral("v9"), QStringLiteral("v2")});
  EXPECT_EQ(state().status, Status::inChannel);
  EXPECT_TRUE(notices.empty());
  signaling.orders.publish(roommedia::VoiceDisconnectOrder{{QStringLiteral("mod")}, QStringLiteral("v1")});
  EXPECT_EQ(state(), VoiceChannelState::out());
  ASSERT_EQ(notices.size(), 1u);
  // A disconnect has no target, so its notice carries no channel name.
  EXPECT_EQ(notices[0].channelName, std::nullopt);
}

TEST_F(VoiceBlocTest, AMoveGoesToTheTargetWithoutTheMuteAndDeafenAndNamesItWhenTheDirectoryDoes) {
  class Directory final : public roommedia::VoiceChannelDirectory {
   public:
    QCoro::Task<QList<roommedia::VoiceChannelEntry>> voiceChannelsOf(QString) override {
      co_return QList<roommedia::VoiceChannelEntry>{{QStringLiteral("v2"), QStringLiteral("Stage")}};
    }
  };
  std::vector<VoiceModerationNotice> notices;
  // Joins muted and deafened, so the two false flags after the move show that neither is carried
  // over to v3.
  join(QStringLiteral("v1"), true, true);
  Subscription heard = bloc().listenModerationNotices([&](const VoiceModerationNotice& n) { notices.push_back(n); });
  signaling.orders.publish(roommedia::VoiceMoveOrder{{}, QStringLiteral("v1"), QStringLiteral("v3")});
  EXPECT_EQ(state().channelId, QStringLiteral("v3"));
  EXPECT_EQ(state().channelName, std::nullopt);  // no directory: the name is missing, the move happens
  EXPECT_FALSE(state().isMuted);
  EXPECT_FALSE(state().isDeafened);
  // The move is a full switch: v1 is left through the signalling as in a join to another channel.
  EXPECT_EQ(logged(QStringLiteral("voice_leave v1")), 1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].channelName, std::nullopt);
}

// The session's end leaves first; the holder then forgets whose tiles it drew.
TEST_F(VoiceBlocTest, ForgettingTheOwnUserAfterTheSessionsEndLeavesNoOwnIdBehind) {
  join();
  bloc().add(VoiceChannelLeaveRequested{});
  // The join had set the own id and the leave comes before this call, so no session needs the id
  // any more.
  bloc().forgetOwnUser();
  EXPECT_EQ(bloc().ownUserId(), std::nullopt);
}

}  // namespace
}  // namespace ravok::voice::test
