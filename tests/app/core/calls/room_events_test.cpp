// The room's events as the controller turns them into facts: the reconnect window and its 30 s
// grace, speakers held 300 ms, departures held while reconnecting, the deafened mark, the room's
// end by the SFU, a lost own encryption, and remote shares with their sound.

#include "room_controller_fixture.h"

namespace ravok::calls::test {
namespace {

namespace e = media::room_events;

class RoomEventsTest : public RoomControllerTest {
 protected:
  // The pointer leads into the list of the presence passed in, so it is good only while that list
  // lives unchanged. A missing identity gives nullptr, and most callers below dereference the
  // result at once, so they rely on the participant being present.
  const RoomParticipant* in(const RoomPresence& presence, const QString& identity) {
    for (const RoomParticipant& p : presence.participants) {
      if (p.identity == identity) return &p;
    }
    return nullptr;
  }
};

// Each row is a script of the SFU's reconnect events over virtual time.
TEST_F(RoomEventsTest, TheReconnectWindowAndItsGrace) {
  // `reconnecting` lists the values the controller must announce in order, while `losses` and
  // `restarts` count its other two streams. `connected` is the state once the script has run.
  struct Row {
    const char* name;
    std::function<void(RoomControllerTest&, FakeSfu&, FakeClock&)> script;
    QList<bool> reconnecting;
    int losses;
    int restarts;
    bool connected;
  };
  // A step of 0 seconds moves no time and only lets the pending events arrive. The scripts take
  // one right after the first `beginReconnect`, so that the window opens before the clock moves
  // on.
  const auto step = [](FakeClock& clock, int seconds) {
    clock.advance(std::chrono::seconds(seconds));
    FakeSfu::settle();
  };
  const Row rows[] = {
      {"a full reconnect of 29 s",
       [&](RoomControllerTest&, FakeSfu& sfu, FakeClock& clock) {
         // The return comes at 29 s, one second before the grace ends, so nothing is lost. The
         // `true` marks a full reconnect, which is what makes the finish count as one room
         // restart.
         sfu.beginReconnect("me:1", true);
         step(clock, 0);
         step(clock, 29);
         sfu.finishReconnect("me:1");
       },
       {true, false},
       0,
       1,
       true},
      {"a resume of 29 s",
       [&](RoomControllerTest&, FakeSfu& sfu, FakeClock& clock) {
         // The timing is the same as in the row above, but `false` makes it a resume: the room
         // comes back without a restart being announced.
         sfu.beginReconnect("me:1", false);
         step(clock, 0);
         step(clock, 29);
         sfu.finishReconnect("me:1");
       },
       {true, false},
       0,
       0,
       true},
      {"30 s without a reconnection",
       [&](RoomControllerTest&, FakeSfu& sfu, FakeClock& clock) {
         // 29 s and then 1 s reach the 30 s limit with no finish. The window still closes with a
         // `false`, but together with one loss, and the controller is no longer connected.
         sfu.beginReconnect("me:1", false);
         step(clock, 0);
         step(clock, 29);
         step(clock, 1);
       },
       {true, false},
       1,
       0,
       false},
      {"a second event inside the window marks the full reconnect",
       [&](RoomControllerTest&, FakeSfu& sfu, FakeClock& clock) {
         // The window opens as a resume and turns into a full reconnect at 20 s. The finish at 29
         // s therefore counts one restart, and the second event adds no further `true` to the
         // announced values.
         sfu.beginReconnect("me:1", false);
         step(clock, 0);
         step(clock, 20);
         sfu.beginReconnect("me:1", true);
         step(clock, 9);
         sfu.finishReconnect("me:1");
       },
       {true, false},
       0,
       1,
       true},
      {"a second event inside the window does not extend it",
       [&](RoomControllerTest&, FakeSfu& sfu, FakeClock& clock) {
         // The limit runs from the first event: 20 s + 10 s = 30 s, so the room is lost. If the
         // second event started the time anew, only 10 s would have passed and no loss would be
         // heard. No restart counts either, because the full reconnect never finishes.
         sfu.beginReconnect("me:1", false);
         step(clock, 0);
         step(clock, 20);
         sfu.beginReconnect("me:1", true);
         step(clock, 10);
       },
       {true, false},
       1,
       0,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The device of the previous row goes first, since every row joins a fresh one and the scripts
    // address it as "me:1".
    devices.clear();
    Device& me = joined();
    // The listeners are attached after the join and before the script, so the recorded values come
    // from the reconnect under test.
    Heard<bool> reconnecting(me.controller.reconnectingChanges());
    Heard<std::monostate> losses(me.controller.connectionLosses());
    Heard<std::monostate> restarts(me.controller.roomRestarts());
    row.script(*this, sfu, clock);
    settle();
    EXPECT_EQ(reconnecting.values, row.reconnecting);
    EXPECT_EQ(losses.values.size(), row.losses);
    EXPECT_EQ(restarts.values.size(), row.restarts);
    EXPECT_EQ(me.controller.connectionState() == CallConnectionState::connected, row.connected);
    // This holds for every row: a loss ends the reconnecting state just as a successful return
    // does.
    EXPECT_FALSE(me.controller.isReconnecting());
  }
}

// The SFU reports a speaker for one instant: the presence shows them speaking for 300 ms, and the
// own participant alike; someone without a microphone never speaks.
TEST_F(RoomEventsTest, ASpeakerForOneInstantIsMarked300Ms) {
  peer("bob:1", 'b');
  Device& me = joined();
  // One entry for each announced presence, with the virtual time at which it came. The number of
  // entries matters as much as their content, because a superfluous announcement would fail the
  // size checks.
  struct Seen {
    qint64 at;
    bool bob;
    bool self;
  };
  QList<Seen> seen;
  const Subscription listening = me.controller.roomPresenceChanges().listen([&](const RoomPresence& presence) {
    // Bob is dereferenced unchecked, so he has to stay in the room for as long as this listener is
    // attached.
    seen.append({clock.nowMs(), in(presence, "bob:1")->speaking, presence.selfSpeaking});
  });
  // Bob, then the own participant, each for one instant.
  for (const QString& speaker : {QStringLiteral("bob:1"), QStringLiteral("me:1")}) {
    SCOPED_TRACE(speaker.toStdString());
    seen.clear();
    const qint64 start = clock.nowMs();
    // The speaker is reported and withdrawn without any time passing between the two. The
    // withdrawal must not announce anything by itself; it only leaves the mark to run out.
    sfu.setActiveSpeakers(roomName, {speaker});
    settle();
    sfu.setActiveSpeakers(roomName, {});
    settle();
    // At 299 ms there is still just the first announcement. The single millisecond that follows
    // brings the second one, which pins the release to exactly 300 ms.
    clock.advance(Millis(299));
    settle();
    ASSERT_EQ(seen.size(), 1);
    clock.advance(Millis(1));
    settle();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].at - start, 0);
    EXPECT_EQ(seen[1].at - start, 300);
    // Exactly one flag may be set: the own participant shows up in `selfSpeaking`, whereas Bob is
    // marked in the participant list.
    const bool bob = speaker == QLatin1String("bob:1");
    EXPECT_EQ(seen[0].bob, bob);
    EXPECT_EQ(seen[0].self, !bob);
    EXPECT_FALSE(seen[1].bob || seen[1].self);
  }

  // A report inside the hold cancels the release.
  sfu.setActiveSpeakers(roomName, {"bob:1"});
  settle();
  // Bob falls silent at 0 ms, is reported again at 200 ms, and the check comes at 400 ms. A
  // release left over from the first silence would have fired at 300 ms and cleared the mark.
  sfu.setActiveSpeakers(roomName, {});
  clock.advance(Millis(200));
  sfu.setActiveSpeakers(roomName, {"bob:1"});
  settle();
  clock.advance(Millis(200));
  settle();
  EXPECT_TRUE(in(me.controller.roomPresence(), "bob:1")->speaking);

  // Without a microphone publication: never speaking, never muted.
  Peer& cat = peer("cat:1", 'c');
  // Cat stays in the room but has nothing published any more, so the speaker report that follows
  // names a participant who has no sound to mark.
  drive(cat.room->localParticipant()->unpublish(cat.microphone()->id()));
  settle();
  sfu.setActiveSpeakers(roomName, {"cat:1"});
  settle();
  const RoomParticipant* quiet = in(me.controller.roomPresence(), "cat:1");
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->speaking || quiet->muted || quiet->hasAudio);
}

// A participant who drops while the room reconnects stays, silent and marked as before, until the
// room is back; nobody is shuffled.
TEST_F(RoomEventsTest, DeparturesAreHeldWhileReconnecting) {
  Peer& bob = peer("bob:1", 'b');
  Peer& cat = peer("cat:1", 'c');
  peer("dan:1", 'd');
  Device& me = joined();
  // Cat is muted before the reconnect so that there is a mark to preserve. A muted microphone
  // still counts as audio, which lets the later check tell the kept mark from the dropped audio.
  drive(cat.room->localParticipant()->setMicrophoneEnabled(false, {}));
  settle();
  ASSERT_TRUE(in(me.controller.roomPresence(), "cat:1")->muted);
  ASSERT_TRUE(in(me.controller.roomPresence(), "cat:1")->hasAudio);

  sfu.beginReconnect("me:1", false);
  settle();
  // Cat leaves before Bob, yet the expected order stays Bob, Cat, Dan. Held participants keep
  // their old places instead of being sorted by departure.
  drive(cat.room->disconnect());
  drive(bob.room->disconnect());
  settle();
  // Only departures are held: someone who joins inside the window appears at once, behind those
  // already listed.
  Peer& eve = peer("eve:1", 'e');
  Q_UNUSED(eve);
  QStringList order;
  for (const RoomParticipant& p : me.controller.roomPresence().participants) order.append(p.identity);
  EXPECT_EQ(order, (QStringList{"bob:1", "cat:1", "dan:1", "eve:1"}));
  const RoomParticipant* standBy = in(me.controller.roomPresence(), "cat:1");
  EXPECT_TRUE(standBy->muted);
  EXPECT_FALSE(standBy->hasAudio || standBy->speaking || standBy->cameraOn);

  // The finish releases the held departures together, so Bob and Cat vanish while Dan and Eve keep
  // their relative order.
  sfu.finishReconnect("me:1");
  settle();
  order.clear();
  for (const RoomParticipant& p : me.controller.roomPresence().participants) order.append(p.identity);
  EXPECT_EQ(order, (QStringList{"dan:1", "eve:1"}));
}

// The comparison is exact and case-sensitive, so "TRUE", "1", "yes" and an empty value all count
// as not deafened. The closing "true" row shows that the mark returns after it was cleared.
TEST_F(RoomEventsTest, DeafenedOnlyForTheAttributeTrue) {
  Peer& bob = peer("bob:1", 'b');
  Device& me = joined();
  const struct {
    const char* value;
    bool deafened;
  } rows[] = {{"true", true}, {"TRUE", false}, {"1", false}, {"yes", false}, {"", false}, {"true", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    drive(bob.room->localParticipant()->setAttributes({{"deafened", row.value}}));
    settle();
    EXPECT_EQ(in(me.controller.roomPresence(), "bob:1")->deafened, row.deafened);
  }
}

// Each row fills one stream and leaves the other empty: a removal or a deleted room is an ending
// with its reason, whereas a dropped connection is a loss without one.
TEST_F(RoomEventsTest, TheSfuEndsTheRoomOrTheRoomIsLost) {
  const struct {
    const char* name;
    std::function<void(FakeSfu&)> act;
    QList<RoomEnding> endings;
    int losses;
  } rows[] = {
      {"removed", [](FakeSfu& sfu) { sfu.removeParticipant("me:1"); }, {RoomEnding::ejected}, 0},
      {"room deleted", [](FakeSfu& sfu) { sfu.deleteRoom(roomName); }, {RoomEnding::roomDeleted}, 0},
      {"dropped", [](FakeSfu& sfu) { sfu.dropConnection("me:1"); }, {}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    devices.clear();
    Device& me = joined();
    Heard<RoomEnding> endings(me.controller.roomEndings());
    Heard<std::monostate> losses(me.controller.connectionLosses());
    row.act(sfu);
    settle();
    EXPECT_EQ(endings.values, row.endings);
    EXPECT_EQ(losses.values.size(), row.losses);
    // The room media owner ends the lease and leaves; the controller does not leave by itself.
    EXPECT_EQ(me.controller.connectionState(), CallConnectionState::connected);
  }
}

// The own track's frames can no longer be encrypted: the room counts as lost. Remote tracks'
// states only hold their tracks.
TEST_F(RoomEventsTest, AnOwnTrackThatCanNoLongerBeEncryptedLosesTheRoom) {
  const struct {
    media::FrameCryptorState state;
    bool own;
    int losses;
  } rows[] = {
      {media::FrameCryptorState::encryptionFailed, true, 1}, {media::FrameCryptorState::missingKey, true, 1},
      {media::FrameCryptorState::internalError, true, 1},    {media::FrameCryptorState::ok, true, 0},
      {media::FrameCryptorState::decryptionFailed, true, 0}, {media::FrameCryptorState::encryptionFailed, false, 0}};
  Device& me = joined();
  // The remote row reuses this sid, so what sets it apart from the first row is the `own` flag and
  // the identity, not the track.
  const QString sid = microphoneIn(me.controller.localParticipant()->publications())->sid();
  for (const auto& row : rows) {
    SCOPED_TRACE(media::toString(row.state).toStdString() + (row.own ? " own" : " remote"));
    ravok::test::LogCapture log;
    Heard<std::monostate> losses(me.controller.connectionLosses());
    // The state is posted straight into the room, so no frame has to fail for real. One device
    // serves all rows, and since each row listens anew, its count starts at zero.
    me.room()->post(e::TrackCryptorState{row.own ? "me:1" : "bob:1", row.own, sid, row.state});
    settle();
    EXPECT_EQ(losses.values.size(), row.losses);
    if (row.losses) {
      EXPECT_TRUE(log.lines.contains(QStringLiteral("our track %1 can no longer be encrypted (%2); ending the room as "
                                                    "media lost")
                                         .arg(sid, media::toString(row.state))))
          << log.lines.join('\n').toStdString();
    }
  }
}

// A screen share without declared dimensions, paused at the sharer; its sound arrives switched off,
// and while deafened every arriving sound is switched off.
TEST_F(RoomEventsTest, RemoteSharesAndTheirSound) {
  Peer& bob = peer("bob:1", 'b');
  Device& me = joined();
  Heard<QList<RemoteShare>> shares(me.controller.remoteSharesChanges());
  auto tracks = drive(peerEngine.createScreenShareTracks(media::ScreenCaptureOptions{}, true));
  drive(bob.room->localParticipant()->publishVideo(tracks.video, media::VideoPublishOptions{}));
  drive(bob.room->localParticipant()->publishAudio(tracks.audio, media::AudioPublishOptions{}));
  settle();
  ASSERT_FALSE(shares.values.isEmpty());
  // The last announced list is the one to check, because the picture and its sound are published
  // separately and may be announced in several steps.
  const RemoteShare share = shares.values.last().first();
  EXPECT_EQ(share.identity, "bob:1");
  EXPECT_EQ(share.userId(), "bob");
  EXPECT_EQ(share.width, std::nullopt);
  EXPECT_FALSE(share.paused);
  // `soundOn` is true although the publication itself is switched off here, as checked below. The
  // two are separate: one describes the share, the other what this device lets through.
  EXPECT_TRUE(share.soundOn);
  EXPECT_EQ(me.controller.remoteShares(), QList<RemoteShare>{share});
  // The sound was published last and the microphone came first with the peer, which is why
  // `last()` and `first()` pick them. The microphone stays enabled, so only the share's sound
  // starts off.
  const auto sound = me.room()->remote("bob:1")->fakePublications.last();
  EXPECT_FALSE(sound->isEnabled()) << "a share's sound starts off";
  EXPECT_TRUE(me.room()->remote("bob:1")->fakePublications.first()->isEnabled());

  drive(tracks.video->setMuted(true));
  settle();
  EXPECT_TRUE(me.controller.remoteShares().first().paused);

  // Deafening comes before Cat joins, so the check covers a microphone that arrives afterwards and
  // not one that was already there.
  me.controller.setDeafened(true);
  settle();
  Peer& cat = peer("cat:1", 'c');
  Q_UNUSED(cat);
  EXPECT_FALSE(me.room()->remote("cat:1")->fakePublications.first()->isEnabled());

  drive(me.controller.disconnect());
  // The getters are checked before `settle()`: they must be empty as soon as the disconnect has
  // completed. The listeners need to have heard the empty list only after settling.
  EXPECT_TRUE(me.controller.remoteShares().isEmpty());
  EXPECT_EQ(me.controller.roomPresence(), RoomPresence{});
  settle();
  EXPECT_TRUE(shares.values.last().isEmpty());
}

}  // namespace
}  // namespace ravok::calls::test
