// Rooms of the in-process SFU with the real frame cryptor at both ends: participants exchange
// numbered frames, keys decide what is heard, and a hostile SFU gets nothing past the cryptor.

#include <gtest/gtest.h>

#include "core/calls/call_crypto.h"
#include "core/calls/media/ravok_covered_codecs.h"
#include "core/calls/room_identity.h"
#include "qt_printers.h"
#include "support/fake_sfu.h"
#include "support/task_helpers.h"

namespace ravok::calls::media {
namespace {

using ravok::test::await;
using ravok::test::FakeSfu;
using ravok::test::WireFrame;
using State = FrameCryptorState;

// Turns an event into a short text that the tests compare literally, so changing a wording here
// breaks their expected lists. The visitor picks its branch by the event's static type, and a type
// without a branch becomes "other" rather than a compile error.
QString describe(const RoomEvent& event) {
  namespace e = room_events;
  return std::visit(
      [](const auto& v) -> QString {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, e::ParticipantConnected>) return "joined " + v.participant->identity();
        if constexpr (std::is_same_v<T, e::ParticipantDisconnected>) return "left " + v.participant->identity();
        if constexpr (std::is_same_v<T, e::TrackPublished>) return "published " + v.participant->identity();
        if constexpr (std::is_same_v<T, e::TrackUnpublished>) return "unpublished " + v.participant->identity();
        if constexpr (std::is_same_v<T, e::TrackSubscribed>) return "subscribed " + v.participant->identity();
        if constexpr (std::is_same_v<T, e::TrackUnsubscribed>) return "unsubscribed " + v.participant->identity();
        if constexpr (std::is_same_v<T, e::LocalTrackPublished>) return QStringLiteral("own published");
        if constexpr (std::is_same_v<T, e::TrackCryptorState>) {
          return (v.local ? "own cryptor " : "cryptor " + v.identity + " ") + toString(v.state);
        }
        // Just two reasons have a text of their own. Whatever else ends a room, such as a dropped
        // connection, reads "ended: other".
        if constexpr (std::is_same_v<T, e::Disconnected>) {
          return v.reason == DisconnectReason::participantRemoved ? QStringLiteral("ended: removed")
                 : v.reason == DisconnectReason::roomDeleted      ? QStringLiteral("ended: deleted")
                                                                  : QStringLiteral("ended: other");
        }
        if constexpr (std::is_same_v<T, e::ReconnectAttempt>) return QStringLiteral("reconnect attempt");
        if constexpr (std::is_same_v<T, e::Resuming>) return QStringLiteral("resuming");
        if constexpr (std::is_same_v<T, e::Reconnecting>) return QStringLiteral("reconnecting");
        if constexpr (std::is_same_v<T, e::Reconnected>) return QStringLiteral("reconnected");
        if constexpr (std::is_same_v<T, e::ActiveSpeakersChanged>) return "speakers " + v.identities.join(',');
        if constexpr (std::is_same_v<T, e::TrackMuted>) return "muted " + v.identity;
        if constexpr (std::is_same_v<T, e::ParticipantAttributesChanged>) return "attributes " + v.identity;
        if constexpr (std::is_same_v<T, e::TrackInfoUpdated>) return "info " + v.participant->identity();
        return QStringLiteral("other");
      },
      event);
}

// One participant device: its key provider, its room and the events it heard.
struct Member {
  // Must be in a form that RoomIdentity::parse accepts, such as "ann:1", because frameKey
  // dereferences the parse result without checking it.
  QString identity;
  // Drawn once for each member, so two members derive different keys while repeated frameKey calls
  // on one member agree.
  QByteArray seed = crypto::randomBytes(32);
  std::shared_ptr<FrameKeyProvider> keys = std::make_shared<FrameKeyProvider>(std::make_shared<ReplayMemory>());
  std::unique_ptr<MediaRoom> room;
  // A non-owning view of the object held by room, for reaching what the fake offers beyond the
  // MediaRoom interface. It must not be used after room is reset.
  ravok::test::FakeRoom* fake = nullptr;
  QStringList heard;
  // Declared last so that it is destroyed first, before the list its listener appends to and
  // before the room it listens to.
  Subscription listening;

  // The room name "c9" is part of the derivation and matches the token used in join. A different
  // version gives a different key from the same seed, which is how the index switch test gets its
  // second key.
  QByteArray frameKey(qint64 version = 0) const {
    const RoomIdentity who = *RoomIdentity::parse(identity);
    return CallCrypto::deriveLiveKitKey("c9", version, seed, who.deviceId, who.userId).exposeCopy();
  }
  // Relies on the microphone being the first publication, which holds because join publishes it
  // before a test can add a camera.
  std::shared_ptr<ravok::test::FakeLocalTrack> microphone() const {
    return fake->fakeLocal()->fakePublications.first()->fakeTrack();
  }
  // Gives null when this member does not know the sender, and also when the publication is known
  // but its track has not arrived. The sender must have published something, since first() needs a
  // non-empty list.
  std::shared_ptr<ravok::test::FakeRemoteTrack> trackOf(const Member& sender) const {
    const auto participant = fake->remote(sender.identity);
    return participant ? participant->fakePublications.first()->fakeTrack() : nullptr;
  }
  // Takes what was heard so far.
  QStringList takeHeard() { return std::exchange(heard, {}); }
};

class FakeRoomTest : public ::testing::Test {
 protected:
  // Joins room "c9" with frame encryption and the own key at index 0, and publishes a microphone.
  Member& join(const QString& identity, std::shared_ptr<MediaHooks> hooks = nullptr, bool autoSubscribe = true) {
    auto member = std::make_unique<Member>();
    member->identity = identity;
    // The own key goes in before the microphone is published, because a sender without its own key
    // sends no frames.
    member->keys->setKey(identity, 0, member->frameKey());
    RoomOptions options;
    options.frameKeys = member->keys;
    options.hooks = std::move(hooks);
    member->room = engine.createRoom(options);
    member->fake = static_cast<ravok::test::FakeRoom*>(member->room.get());
    // The vector may move its unique_ptrs as it grows, but the Member itself stays where it is.
    // That keeps both this captured pointer and the returned reference valid through later joins.
    Member* raw = member.get();
    // Listening starts before connect, so the events of the join itself are recorded as well.
    member->listening = member->room->events().listen([raw](const RoomEvent& e) { raw->heard.append(describe(e)); });
    ConnectOptions connect;
    connect.autoSubscribe = autoSubscribe;
    await(member->room->connect("wss://sfu.test", FakeSfu::token("c9", identity), connect));
    await(member->room->localParticipant()->setMicrophoneEnabled(true, AudioCaptureOptions{}));
    members.push_back(std::move(member));
    return *raw;
  }
  // Every member holds every other member's key at index 0.
  void shareKeys() {
    // May be called again after a later join: the seeds do not change, so members who already hold
    // a key just receive the same bytes again.
    for (const auto& holder : members) {
      for (const auto& owner : members) {
        if (holder != owner) holder->keys->setKey(owner->identity, 0, owner->frameKey());
      }
    }
  }
  // Both ends are included, so numbers(4, 6) is 4, 5, 6. The tests use it for the frame numbers a
  // receiver should have.
  static QList<quint32> numbers(quint32 from, quint32 to) {
    QList<quint32> out;
    for (quint32 n = from; n <= to; ++n) out.append(n);
    return out;
  }

  // Declaration order matters: the engine is built on the SFU, and the members with their rooms
  // come last so that they are destroyed before either.
  FakeSfu sfu;
  ravok::test::FakeMediaEngine engine{sfu};
  std::vector<std::unique_ptr<Member>> members;
};

TEST_F(FakeRoomTest, TwoAndThenThreeParticipantsHearEachOther) {
  Member& ann = join("ann:1");
  Member& bob = join("bob:1");
  shareKeys();
  EXPECT_EQ(ann.microphone()->sendFrames(5), 5);
  EXPECT_EQ(bob.trackOf(ann)->received, numbers(1, 5));

  Member& cat = join("cat:2");
  shareKeys();
  // Room events are queued, so the lists are compared after settling. Received frames can be
  // checked right after sending.
  FakeSfu::settle();
  EXPECT_EQ(ann.takeHeard(), (QStringList{"own published", "joined bob:1", "published bob:1", "subscribed bob:1",
                                          "own cryptor ok", "joined cat:2", "published cat:2", "subscribed cat:2"}));
  // A newcomer gets no "joined" or "published" for those already in the room, only the
  // subscriptions to their tracks.
  EXPECT_EQ(cat.takeHeard(), (QStringList{"subscribed ann:1", "subscribed bob:1", "own published"}));
  ann.microphone()->sendFrames(5);
  bob.microphone()->sendFrames(3);
  cat.microphone()->sendFrames(4);
  EXPECT_EQ(bob.trackOf(ann)->received, numbers(1, 10));
  // Frames 1 to 5 went out before cat joined, and the sender's numbering goes on, so cat starts at
  // 6.
  EXPECT_EQ(cat.trackOf(ann)->received, numbers(6, 10));
  EXPECT_EQ(ann.trackOf(bob)->received, numbers(1, 3));
  EXPECT_EQ(ann.trackOf(cat)->received, numbers(1, 4));
  EXPECT_EQ(bob.trackOf(cat)->received, numbers(1, 4));
  EXPECT_EQ(bob.trackOf(cat)->cryptorState(), State::ok);
  QStringList order;
  for (const auto& p : bob.room->remoteParticipants()) order << p->identity();
  EXPECT_EQ(order, (QStringList{"ann:1", "cat:2"})) << "participants in the order they came";
}

TEST_F(FakeRoomTest, WithoutAKeyNothingIsHeardOrSent) {
  Member& ann = join("ann:1");
  Member& bob = join("bob:1");
  FakeSfu::settle();
  // Discards the events of the joins, leaving the list to the cryptor states that follow.
  bob.takeHeard();
  ann.microphone()->sendFrames(3);
  EXPECT_TRUE(bob.trackOf(ann)->received.isEmpty());
  EXPECT_EQ(bob.trackOf(ann)->cryptorState(), State::missingKey);

  bob.keys->setKey(ann.identity, 0, ann.frameKey());
  ann.microphone()->sendFrames(3);
  // Frames 1 to 3 arrived without a key and are lost: installing the key later does not bring them
  // back, and hearing begins at 4.
  EXPECT_EQ(bob.trackOf(ann)->received, numbers(4, 6));
  FakeSfu::settle();
  // The cryptor reports changes of state and not single frames: three undecryptable frames give
  // one missingKey, and three good ones give one ok.
  EXPECT_EQ(bob.takeHeard(), (QStringList{"cryptor ann:1 missingKey", "cryptor ann:1 ok"}));

  // A sender whose own key is not installed sends nothing at all.
  RoomOptions options;
  options.frameKeys = std::make_shared<FrameKeyProvider>();
  auto keyless = engine.createRoom(options);
  await(keyless->connect("wss://sfu.test", FakeSfu::token("c9", "dan:1"), ConnectOptions{}));
  await(keyless->localParticipant()->setMicrophoneEnabled(true, AudioCaptureOptions{}));
  const auto dan = static_cast<ravok::test::FakeRoom*>(keyless.get());
  // The count is taken just before sending, so an unchanged size shows that the frames stopped at
  // the sender and did not reach the SFU.
  const qsizetype forwarded = sfu.forwarded.size();
  EXPECT_EQ(dan->fakeLocal()->fakePublications.first()->fakeTrack()->sendFrames(3), 0);
  EXPECT_EQ(sfu.forwarded.size(), forwarded);
  // This room was made without join and has no listener, so the event is read from the fake's own
  // history.
  EXPECT_EQ(describe(dan->history.last()), "own cryptor missingKey");
}

TEST_F(FakeRoomTest, AKeyIndexSwitchLosesNoFrame) {
  Member& ann = join("ann:1");
  Member& bob = join("bob:1");
  Member& cat = join("cat:1");
  shareKeys();
  // The SFU holds back ann's third frame to bob until after the switch.
  std::optional<WireFrame> late;
  int toBob = 0;
  // Returning false withholds a frame. The counter advances just for frames to bob, because the
  // first condition short-circuits for cat. Bob's third frame is copied and held, so bob first
  // gets 1, 2 and 4.
  sfu.frameFilter = [&](WireFrame& frame) {
    if (frame.to != "bob:1" || ++toBob != 3) return true;
    late = frame;
    return false;
  };
  ann.microphone()->sendFrames(4);
  // The new key reaches the receivers first, then ann sends under it.
  const QByteArray next = ann.frameKey(1);
  bob.keys->setKey(ann.identity, 1, next);
  cat.keys->setKey(ann.identity, 1, next);
  ann.keys->setKey(ann.identity, 1, next);
  // Installing a key does not switch to it; this call does. Ann's own key for index 1 has to be in
  // place before it, or the next frames would have no key to be sealed with.
  ann.room->setOwnKeyIndex(1);
  ann.microphone()->sendFrames(4);
  ASSERT_TRUE(late);
  // The late frame was sealed under index 0, so it opens only because the new key was added beside
  // the old one and did not replace it.
  sfu.inject(*late);
  // The held frame comes in last, giving 1, 2, 4, 5, 6, 7, 8, 3. Sorting leaves the question of
  // whether one is missing or doubled.
  QList<quint32> heard = bob.trackOf(ann)->received;
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, numbers(1, 8));
  EXPECT_EQ(cat.trackOf(ann)->received, numbers(1, 8));
  // The last byte of a frame on the wire carries the key index, here 1 after the switch.
  EXPECT_EQ(std::uint8_t(sfu.forwarded.last().bytes.back()), 1);
}

TEST_F(FakeRoomTest, AHostileSfuGetsNothingPastTheCryptor) {
  Member& ann = join("ann:1");
  Member& bob = join("bob:1");
  shareKeys();
  const auto received = [&] { return bob.trackOf(ann)->received; };
  const auto state = [&] { return bob.trackOf(ann)->cryptorState(); };

  ann.microphone()->sendFrames(3);
  // A copy, so the loop below does not walk the SFU's own list while frames are being injected.
  const QList<WireFrame> sent = sfu.forwarded;
  // Replays of every frame, in any order, are refused.
  for (const WireFrame& frame : sent) sfu.inject(frame);
  EXPECT_EQ(received(), numbers(1, 3));
  EXPECT_EQ(state(), State::decryptionFailed);

  // Reordered frames pass; dropped ones are simply missing.
  QList<WireFrame> held;
  sfu.frameFilter = [&](WireFrame& frame) {
    held.append(frame);
    return false;
  };
  ann.microphone()->sendFrames(4);  // 4..7
  sfu.frameFilter = nullptr;
  // held[0] is frame 4, so these three calls deliver 6, 4, 7. An older number is accepted after a
  // newer one as long as it has not been seen before. Frame 5 in held[1] is kept back for the
  // tampering below.
  sfu.inject(held[2]);
  sfu.inject(held[0]);
  sfu.inject(held[3]);
  EXPECT_EQ(received(), (numbers(1, 3) + QList<quint32>{6, 4, 7}));
  EXPECT_EQ(state(), State::ok);

  // Any changed byte is refused.
  for (const qsizetype at : {qsizetype(0), qsizetype(40), held[1].bytes.size() - 2}) {
    WireFrame tampered = held[1];
    tampered.bytes[at] = char(tampered.bytes[at] ^ 0x40);
    sfu.inject(tampered);
    EXPECT_EQ(state(), State::decryptionFailed) << at;
  }
  // Three frames from the first round plus 6, 4 and 7 make six; none of the tampered copies was
  // added.
  EXPECT_EQ(received().size(), 6);

  // A frame under a key that bob holds for someone else.
  bob.keys->setKey(ann.identity, 0, crypto::randomBytes(32));
  ann.microphone()->sendFrames(1);
  EXPECT_EQ(received().size(), 6);
  EXPECT_EQ(state(), State::decryptionFailed);
  // Checks the playback side separately, because a frame could be missing from received and still
  // have been played.
  EXPECT_TRUE(bob.trackOf(ann)->played.size() == 6) << "nothing refused was ever played";
}

TEST_F(FakeRoomTest, TheSfuEndsAndResumesRoomsAsScripted) {
  Member& ann = join("ann:1");
  Member& bob = join("bob:1");
  Member& cat = join("cat:1");
  FakeSfu::settle();
  for (const auto& m : members) m->takeHeard();

  // The flag picks the kind of reconnect: true is announced as "reconnecting", false as
  // "resuming". Both start with an attempt and end in "reconnected".
  sfu.beginReconnect("ann:1", true);
  EXPECT_EQ(ann.room->connectionState(), RoomConnectionState::reconnecting);
  sfu.finishReconnect("ann:1");
  sfu.beginReconnect("ann:1", false);
  sfu.finishReconnect("ann:1");
  sfu.setActiveSpeakers("c9", {"bob:1"});
  sfu.removeParticipant("cat:1");
  FakeSfu::settle();
  // A departure is taken apart in a fixed order: the track is unsubscribed, then unpublished, and
  // then the participant leaves.
  EXPECT_EQ(ann.takeHeard(),
            (QStringList{"reconnect attempt", "reconnecting", "reconnected", "reconnect attempt", "resuming",
                         "reconnected", "speakers bob:1", "unsubscribed cat:1", "unpublished cat:1", "left cat:1"}));
  EXPECT_TRUE(bob.room->remoteParticipants().first()->identity() == "ann:1");
  EXPECT_TRUE(ann.room->remoteParticipants().first()->isSpeaking());
  EXPECT_EQ(cat.takeHeard().last(), "ended: removed");
  EXPECT_EQ(cat.room->connectionState(), RoomConnectionState::disconnected);

  // No removal or room deletion is involved here, so the reason falls under "other".
  sfu.dropConnection("bob:1");
  FakeSfu::settle();
  EXPECT_EQ(bob.takeHeard().last(), "ended: other");
  sfu.deleteRoom("c9");
  FakeSfu::settle();
  EXPECT_EQ(ann.takeHeard().last(), "ended: deleted");
}

TEST_F(FakeRoomTest, AnOwnLeaveIsSilentAndMayHang) {
  Member& ann = join("ann:1");
  Member& bob = join("bob:1");
  FakeSfu::settle();
  ann.takeHeard();
  // With the gate closed the SFU does not complete a leave, so the state during a hanging
  // disconnect can be examined.
  sfu.leaveGate.close();
  auto leaving = ann.room->disconnect();
  bob.microphone()->sendFrames(2);  // published before the leave, delivered nowhere now
  // Even a removal by the SFU during the leave must not reach ann as an event, while bob is still
  // told that ann left.
  sfu.removeParticipant("ann:1");
  FakeSfu::settle();
  EXPECT_FALSE(leaving.isReady()) << "the leave hangs at the gate";
  EXPECT_TRUE(ann.takeHeard().isEmpty()) << "nothing after the own leave began";
  EXPECT_TRUE(bob.takeHeard().contains("left ann:1"));
  sfu.leaveGate.open();
  // The task has to be awaited after the gate opens; only then is the room expected to be
  // disconnected.
  await(std::move(leaving));
  EXPECT_EQ(ann.room->connectionState(), RoomConnectionState::disconnected);
}

// Records what the engine asks at its hook points, and refuses as told.
class RecordingHooks final : public MediaHooks {
 public:
  QList<CodecCapability> videoCodecPreferences(QList<CodecCapability> offered) override {
    return coveredCodecsOnly(offered);
  }
  // An empty result accepts the codec. A returned text refuses it and becomes the message of the
  // exception that publishVideo throws.
  std::optional<QString> refuseCodec(const QString& codec) override {
    if (frameEncryptionCovers(codec)) return std::nullopt;
    return codec + " cannot be frame-encrypted";
  }
  // Records the question before answering, so a test can tell a publication that was refused from
  // one that was not asked about. Only audio is let through.
  bool maySubscribe(RemoteParticipant&, RemotePublication& publication) override {
    asked << publication.sid();
    return publication.info().kind == TrackKind::audio;
  }
  // Returning false turns a track away after it was subscribed, a later point than maySubscribe.
  bool trackArriving(RemoteParticipant& participant, RemotePublication&, RemoteTrack&) override {
    return !refuseFrom.contains(participant.identity());
  }
  void trackInfoUpdated(RemoteParticipant&, RemotePublication& publication) override {
    updated << publication.info().mimeType;
  }
  // refuseFrom is input set by the test; asked and updated are filled by the callbacks.
  QStringList asked, updated, refuseFrom;
};

TEST_F(FakeRoomTest, TheEngineAsksItsHooks) {
  auto hooks = std::make_shared<RecordingHooks>();
  // Has to be set before cat joins, because cat's microphone arrives at ann during that join.
  hooks->refuseFrom << "cat:1";
  Member& ann = join("ann:1", hooks);
  Member& bob = join("bob:1");
  Member& cat = join("cat:1");
  EXPECT_TRUE(ann.trackOf(bob)) << "bob's microphone arrived";
  EXPECT_FALSE(ann.trackOf(cat)) << "cat's track was turned away on arrival";

  // Publishing: the preferences are narrowed, an uncovered codec fails, the answer gets the start
  // bit rate (the hooks leave it to their default).
  const auto camera = await(engine.createCameraTrack(VideoCaptureOptions{}));
  VideoPublishOptions av1;
  av1.codec = "av1";
  // The refusal surfaces when the task is awaited. The explicit failure after it catches the case
  // where nothing is thrown.
  try {
    await(ann.room->localParticipant()->publishVideo(camera, av1));
    ADD_FAILURE() << "AV1 was published";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "av1 cannot be frame-encrypted");
  }
  await(ann.room->localParticipant()->publishVideo(camera, VideoPublishOptions{}));
  // Four entries are left of what the engine offered once videoCodecPreferences has narrowed it.
  EXPECT_EQ(ann.fake->lastVideoCodecPreferences.size(), 4);
  EXPECT_TRUE(ann.fake->lastRemoteAnswer.contains("a=fmtp:96 x-google-start-bitrate=3000"));
  // A Linux sender has one encoding and keeps it.
  EXPECT_EQ(camera->senderParameters()->encodings.size(), 1);
  // Two encodings where the sender has one: changing the number is refused with an exception.
  EXPECT_THROW(await(camera->setSenderParameters(SenderParameters{{RtpEncoding{}, RtpEncoding{}}})),
               std::runtime_error);

  // bob's video is not asked for by ann's hooks; a declared change is reported to them.
  const auto bobCamera = await(engine.createCameraTrack(VideoCaptureOptions{}));
  const auto published = await(bob.room->localParticipant()->publishVideo(bobCamera, VideoPublishOptions{}));
  // The publication is visible to ann although its track was not subscribed, so refusing a
  // subscription does not hide the publication.
  const auto video = ann.fake->remote("bob:1")->publication(published->sid());
  EXPECT_FALSE(video->isSubscribed());
  EXPECT_TRUE(hooks->asked.contains(published->sid()));
  // Works on a copy, so ann's view changes only through what the SFU declares.
  PublicationInfo info = video->info();
  info.mimeType = "video/AV1";
  sfu.declareTrackInfo("bob:1", published->sid(), info);
  EXPECT_EQ(hooks->updated, QStringList{"video/AV1"});

  // Without automatic subscription nothing arrives until asked for.
  Member& dan = join("dan:1", nullptr, false);
  // Null here means that the track is absent, not the participant: dan already knows ann and the
  // publication, as the next step uses it.
  EXPECT_FALSE(dan.trackOf(ann));
  await(dan.fake->remote("ann:1")->fakePublications.first()->setSubscribed(true));
  EXPECT_TRUE(dan.trackOf(ann));
}

TEST_F(FakeRoomTest, DevicesCaptureAndTheLocalPeerPair) {
  // The first call to here() fixes the answer for this object, so it has to come before the
  // engine's flag is cleared. A new object asks again and sees false.
  FrameEncryption support(engine);
  EXPECT_TRUE(support.here());
  engine.frameEncryption = false;
  EXPECT_TRUE(support.here()) << "asked once, then kept";
  EXPECT_FALSE(FrameEncryption(engine).here());

  engine.devices = {MediaDevice{"mic-1", "Desk mic", DeviceKind::audioInput},
                    MediaDevice{"out-1", "Speakers", DeviceKind::audioOutput}};
  EXPECT_EQ(await(engine.listDevices()).size(), 2);
  await(engine.selectAudioOutput(engine.devices[1]));
  EXPECT_EQ(engine.selectedOutput, engine.devices[1]);
  engine.setAudioEngineHeld(true);
  engine.failEngineStart = true;
  // Releasing the hold is what starts the audio engine, so the scripted start failure shows up in
  // this call and not when the hold is taken.
  EXPECT_THROW(engine.setAudioEngineHeld(false), std::runtime_error);

  // Sound is requested but cannot be captured. The share then goes ahead with its picture alone
  // instead of failing.
  engine.shareSoundAvailable = false;
  const auto share = await(engine.createScreenShareTracks(ScreenCaptureOptions{}, true));
  EXPECT_TRUE(share.video);
  EXPECT_FALSE(share.audio);
  engine.thumbnails["screen:1"] = "jpeg";
  EXPECT_EQ(await(engine.sourceThumbnail("screen:1", 0, 0)), QByteArray("jpeg"));
  // A source without a thumbnail gives an empty optional, not an exception or empty bytes.
  EXPECT_EQ(await(engine.sourceThumbnail("screen:2", 0, 0)), std::nullopt);

  auto microphone = await(engine.createAudioTrack(AudioCaptureOptions{}));
  // The level is set on the local track and read back below from the receiver's statistics, which
  // shows that the pair really links the two. 0.25 has an exact binary form, so comparing with
  // equality works.
  std::static_pointer_cast<ravok::test::FakeLocalTrack>(microphone)->audioLevel = 0.25;
  auto pair = await(engine.createLocalPeerPair());
  std::shared_ptr<RemoteTrack> arrived;
  // The listener is in place before connecting so that the arrival is not missed, and the
  // subscription is kept in a variable because it must outlive the settling below.
  Subscription waiting = pair->trackReceived().listen([&](const auto& track) { arrived = track; });
  await(pair->connect(microphone));
  FakeSfu::settle();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(await(pair->receiverStats()).first().values["audioLevel"].toDouble(), 0.25);
  // Set last, because it makes camera creation fail and the checks above need working capture.
  engine.captureFailure = "no camera";
  EXPECT_THROW(await(engine.createCameraTrack(VideoCaptureOptions{})), std::runtime_error);
}

}  // namespace
}  // namespace ravok::calls::media
