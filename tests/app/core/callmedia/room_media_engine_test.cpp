// The room media of real client cores on the GStreamer engine, through the app's token routes
// (the calls and voice-channel APIs of the loopback service) and its SFU, the seeds handed over
// by the test: a call's lease takes the room of a voice channel, a call camera started before the
// room reaches the peer, a shared window decodes at its size and follows a resize, and what taking
// a held room costs next to taking a free one.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <iostream>

#include "app/core/network/fake_session_tokens.h"
#include "call_client.h"
#include "core/calls/participant_audio.h"
#include "core/network/api_client.h"
#include "core/network/calls_api.h"
#include "core/roommedia/livekit_room_media.h"
#include "service_fixture.h"
#include "sfu.h"
#include "support/fake_secure_store.h"
#include "support/task_helpers.h"
#include "x_display.h"

namespace ravok::callmedia::test {
namespace {

using devservice::test::Account;
using ravok::test::await;
using ravok::test::waitUntil;
using roommedia::LeaseEnd;
using roommedia::LiveKitRoomMedia;
using roommedia::RoomLease;

// A key of 32 equal bytes, so two sides agree on one by naming the same letter: Cid joins the call
// with seedOf('c') and Ann stores seedOf('c') for Cid. A different letter on either side would
// leave the sound undecodable.
crypto::SecretBytes seedOf(char c) { return crypto::SecretBytes::copyOf(QByteArray(32, c)); }

// Answers the room media's questions about the signed-in device from two plain fields, without
// suspending. Both optionals hold a value even before the fields are set (an empty id and 0), so
// Side fills them before it makes the room media.
class SignedIn final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(deviceId); }
  QString userId;
  qint64 deviceId = 0;
};

// One device as the app makes it: a client core's engine, the room runtime over it, the calls and
// voice-channel APIs for its token routes, and the room media.
struct Side {
  // Members are initialised in the order they are declared, whatever the order written here. That
  // order matters: the client takes the finished identity, the runtime dereferences the client's
  // engine, and the five settings services take the store.
  Side(const QString& baseUrl, const Account& account, double tone)
      : identity(account.userId + ':' + QString::number(account.deviceId)),
        client(identity, tone),
        runtime(*client.engine, noise),
        microphone(store),
        speaker(store),
        camera(store),
        noiseSuppression(store),
        autoGainControl(store) {
    tokens.signIn(account.access, account.refresh, account.userId);
    network::ApiClientOptions options;
    options.baseUrl = baseUrl;
    // The callback completes at once and does nothing, so whatever it is called for has no effect
    // in these tests.
    http = network::buildApiDio(
        tokens, [](std::optional<QString>) -> QCoro::Task<void> { co_return; }, std::move(options));
    // Built in order of use: the client stands on http, and both route APIs stand on the client.
    api = std::make_unique<network::ApiClient>(*http);
    callsApi = std::make_unique<network::CallsApi>(*api);
    voiceApi = std::make_unique<network::VoiceChannelApi>(*api);
    // The same two values make up identity, as "userId:deviceId", so what the room media reads
    // here matches the name the tests look for among a room's participants.
    signedIn.userId = account.userId;
    signedIn.deviceId = account.deviceId;
    // Stored and awaited before the room media exists, so that a join finds the level already off.
    // The tests compare what is heard with a known tone, which suppression could alter.
    await(noiseSuppression.setLevel(NoiseSuppressionLevel::off));
    // The token callbacks hold raw pointers to the two APIs, so the APIs must outlive the room
    // media. They do, because media is declared after them and so destroyed first.
    media = std::make_unique<LiveKitRoomMedia>(
        runtime, [calls = callsApi.get()](QString key) { return calls->getToken(std::move(key)); },
        [voice = voiceApi.get()](QString key) { return voice->getToken(std::move(key)); }, signedIn,
        LiveKitRoomMedia::Choices{microphone, speaker, camera, noiseSuppression, autoGainControl, readiness}, leaves);
  }

  // The received publication of `publisher` of that kind in this side's room, or none.
  std::shared_ptr<calls::media::RemotePublication> publicationOf(const QString& publisher,
                                                                 calls::media::TrackKind kind) const {
    // There is no room before a join or after a leave. That gives null here, which the helpers
    // below turn into empty results, so they can be polled from before the join on.
    const auto room = media->controller().room();
    if (!room) return nullptr;
    for (const auto& participant : room->remoteParticipants()) {
      if (participant->identity() != publisher) continue;
      for (const auto& publication : participant->publications()) {
        // The first publication of the kind wins. A camera and a shared window are both video, so
        // with both published by one participant this could return either; the tests here publish
        // one of them at a time.
        if (publication->info().kind == kind) return publication;
      }
    }
    return nullptr;
  }
  // Looks the publication up anew on each call and returns the samples kept for its track id.
  // Until the publication arrives the result is empty, so a wait on its size simply goes on.
  QVector<qint16> audioOf(const QString& publisher) const {
    const auto publication = publicationOf(publisher, calls::media::TrackKind::audio);
    return publication ? client.audioOfTrack(publication->sid()) : QVector<qint16>{};
  }
  int videoFramesOf(const QString& publisher) const {
    const auto publication = publicationOf(publisher, calls::media::TrackKind::video);
    return publication ? client.videoFramesOfTrack(publication->sid()) : 0;
  }
  // Without a publication this is an invalid size of -1 by -1, which equals none of the sizes the
  // tests wait for.
  QSize videoSizeOf(const QString& publisher) const {
    const auto publication = publicationOf(publisher, calls::media::TrackKind::video);
    return publication ? client.videoSizeOfTrack(publication->sid()) : QSize();
  }

  QString identity;
  CallClient client;
  calls::NoiseSuppressionEngine noise;
  calls::LiveKitRoomRuntime runtime;
  calls::RoomLeaves leaves;
  ravok::test::FakeSecureStore store;
  settings::ChosenMicrophoneService microphone;
  settings::ChosenSpeakerService speaker;
  settings::ChosenCameraService camera;
  settings::NoiseSuppressionService noiseSuppression;
  settings::AutoGainControlService autoGainControl;
  calls::HighReadinessValue readiness;
  ravok::test::FakeSessionTokens tokens;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<network::CallsApi> callsApi;
  std::unique_ptr<network::VoiceChannelApi> voiceApi;
  SignedIn signedIn;
  // Declared last so that it is destroyed first, while the runtime, settings, APIs and leaves it
  // was given still exist.
  std::unique_ptr<LiveKitRoomMedia> media;
};

// Ann and Ben share a server with a voice channel; Ann and Cid have a direct conversation to call in.
class RoomMediaEngineTest : public devservice::test::ServiceTest {
 protected:
  // The base fixture comes first, since the sign-ups and the sides' base URL need the running
  // service. The ids then build on each other: the server's id is in the channel and invite
  // routes, and the invite's code is in the one Ben redeems.
  void SetUp() override {
    ServiceTest::SetUp();
    ann = signUp("ann@example.com", "ann");
    ben = signUp("ben@example.com", "ben");
    const Account cid = signUp("cid@example.com", "cid");
    server = call("POST", "/v1/servers", {{"name", "home"}}, ann.access).body.value("id").toString();
    channel = call("POST", "/v1/servers/" + server + "/channels", {{"kind", "voice"}, {"name", "talk"}}, ann.access)
                  .body.value("id")
                  .toString();
    const QString code =
        call("POST", "/v1/servers/" + server + "/invites", {}, ann.access).body.value("code").toString();
    call("POST", "/v1/invites/" + code + "/redeem", {}, ben.access);
    conversation = direct(ann, cid);
    const QString base = service->baseUrl().toString();
    a = std::make_unique<Side>(base, ann, tones[0]);
    b = std::make_unique<Side>(base, ben, tones[1]);
    c = std::make_unique<Side>(base, cid, tones[2]);
  }
  void TearDown() override {
    // Leases are released while the sides they work on still exist, and the sides go before the
    // service. Every kept lease is released, also one that has already ended, such as Ann's voice
    // lease once her call took the room.
    for (auto* lease : held) await(lease->release(), 10000);
    held.clear();
    leases.clear();
    c.reset();
    b.reset();
    a.reset();
    ServiceTest::TearDown();
  }

  // The shared pointer in leases keeps the raw pointer in held valid until TearDown, even when the
  // test's own copy is gone. A lease that is not passed through here must be released by its test.
  std::shared_ptr<RoomLease> keep(std::shared_ptr<RoomLease> lease) {
    leases.push_back(lease);
    held.push_back(lease.get());
    return lease;
  }
  // Ann and Ben in the voice channel, each holding the other's key.
  std::pair<std::shared_ptr<RoomLease>, std::shared_ptr<RoomLease>> voiceRoom() {
    const calls::OccupantKinds kinds{{a->signedIn.userId, b->signedIn.userId}, {}};
    auto annVoice = keep(a->media->joinChannel(channel, 0, kinds, seedOf('a')));
    auto benVoice = keep(b->media->joinChannel(channel, 0, kinds, seedOf('b')));
    // Each side stores the other's key under the other's identity, before either join is awaited,
    // so that the first sound to arrive can be decoded. parse is dereferenced unchecked and relies
    // on the "userId:deviceId" form that Side builds.
    await(annVoice->setRemoteKey(*calls::RoomIdentity::parse(b->identity), seedOf('b'), 0));
    await(benVoice->setRemoteKey(*calls::RoomIdentity::parse(a->identity), seedOf('a'), 0));
    await(annVoice->up(), 20000);
    await(benVoice->up(), 20000);
    return {annVoice, benVoice};
  }
  // Ann and Cid in the call, each holding the other's key.
  std::pair<std::shared_ptr<RoomLease>, std::shared_ptr<RoomLease>> callRoom() {
    // Ann's call uses 'd' where her voice channel uses 'a', so Cid, who holds only 'd' for her,
    // can decode the call but not her voice-channel sound. If Ann is in a voice channel, her
    // joinCall is the step that takes its room. Ann's lease is first in the returned pair although
    // Cid joins first.
    auto cidCall = keep(c->media->joinCall(callId, conversation, seedOf('c')));
    await(cidCall->setRemoteKey(*calls::RoomIdentity::parse(a->identity), seedOf('d'), 0));
    auto annCall = keep(a->media->joinCall(callId, conversation, seedOf('d')));
    await(annCall->setRemoteKey(*calls::RoomIdentity::parse(c->identity), seedOf('c'), 0));
    await(cidCall->up(), 20000);
    await(annCall->up(), 20000);
    return {annCall, cidCall};
  }
  static bool inPresence(Side& side, const QString& key, const QString& identity) {
    // Reads the view of one channel or call, not the controller's current room, so it can tell a
    // view that is no longer live. The list is kept in a variable so that begin and end belong to
    // the same container.
    const auto people = side.media->view(key).roomPresence().participants;
    return std::any_of(people.begin(), people.end(), [&](const auto& p) { return p.identity == identity; });
  }

  // In the order a, b, c. The pitches differ, so a fit against 440 Hz shows that the sound is
  // Ann's and not just that something is playing.
  const double tones[3] = {440.0, 550.0, 660.0};
  const QString callId = QStringLiteral("call-1");
  Account ann;
  Account ben;
  QString server;
  QString channel;
  QString conversation;
  std::unique_ptr<Side> a;
  std::unique_ptr<Side> b;
  std::unique_ptr<Side> c;
  std::vector<std::shared_ptr<RoomLease>> leases;
  std::vector<RoomLease*> held;
};

// Ben must hear Ann first, otherwise her later absence from his room would prove nothing.
TEST_F(RoomMediaEngineTest, ACallsLeaseTakesTheVoiceRoomAndCarriesItsTone) {
  auto [annVoice, benVoice] = voiceRoom();
  ASSERT_TRUE(waitUntil([&] { return b->audioOf(a->identity).size() >= 48000; }, 20000)) << "Ben hears Ann";

  auto [annCall, cidCall] = callRoom();
  // ended() waits for the end and gives its reason, which tells a taken room from a released one.
  // Ben's end() reads the present state without waiting: his lease must be untouched by what Ann
  // does.
  EXPECT_EQ(await(annVoice->ended()), LeaseEnd::taken());
  EXPECT_EQ(benVoice->end(), std::nullopt);
  // Ben learns of the leave through the SFU, so this check waits. The two after it read Ann's own
  // views and do not.
  EXPECT_TRUE(waitUntil([&] { return !inPresence(*b, channel, a->identity); }, 10000)) << "Ben's room loses Ann";
  EXPECT_TRUE(inPresence(*a, callId, c->identity));
  EXPECT_TRUE(a->media->view(channel).roomPresence().participants.isEmpty()) << "Ann's voice view is not live";

  // A sample count alone could be reached with silence or gap filling, so the tone is fitted as
  // well, and the amplitude floor rules out a faint trace of it. Three times 48000 samples leave
  // room for a clean stretch of 2.0 s.
  ASSERT_TRUE(waitUntil([&] { return c->audioOf(a->identity).size() >= 48000 * 3; }, 20000));
  const ToneFit fit = cleanToneWithin([&] { return c->audioOf(a->identity); }, tones[0], 2.0);
  std::cout << "Cid hears Ann's call: worst r " << fit.worstR << ", amplitude " << fit.amplitude << "\n";
  EXPECT_GT(fit.worstR, 0.99);
  EXPECT_GT(fit.amplitude, 1000);
}

TEST_F(RoomMediaEngineTest, ACallCameraStartedBeforeTheRoomShowsAtThePeer) {
  const auto camera = a->media->callCamera(callId);
  // No lease exists yet. The camera belongs to the call id, and callRoom joins with that same id,
  // which is how the running camera finds its way into the room.
  await(camera->startCamera());
  ASSERT_TRUE(a->media->view(callId).localCameraTrack()) << "the preview before the room";
  auto [annCall, cidCall] = callRoom();
  EXPECT_TRUE(waitUntil([&] { return c->videoFramesOf(a->identity) >= 5; }, 20000));
  std::cout << "Cid sees Ann's camera at " << c->videoSizeOf(a->identity).width() << "x"
            << c->videoSizeOf(a->identity).height() << "\n";
  EXPECT_LE(c->videoSizeOf(a->identity).width(), 640) << "the test pattern offers at most 640x360";
  // Once the room is up, the call's view and the controller must show the same track, not a
  // preview beside a second capture.
  EXPECT_EQ(a->media->view(callId).localCameraTrack(), a->media->controller().localCameraTrack());
}

// Taking a room a voice channel holds against taking a free one, in turns in the same run. A
// measurement, run by hand (--gtest_also_run_disabled_tests): a ratio of timings is no pass/fail
// test on a shared machine, whose load can double either side.
TEST_F(RoomMediaEngineTest, DISABLED_TakingAHeldRoomCostsLittleMoreThanAFreeOne) {
  QList<qint64> free;
  QList<qint64> taken;
  for (int round = 0; round < 7; ++round) {
    // Free and held joins alternate within each round, so a slow spell of the machine falls on
    // both kinds.
    for (const bool withVoice : {false, true}) {
      std::shared_ptr<RoomLease> voice;
      if (withVoice) voice = keep(a->media->joinChannel(channel, 0, {}, seedOf('a')));
      // The voice lease is fully up before the timer starts, so the timing covers taking an
      // established room and not a join still under way.
      if (voice) await(voice->up(), 20000);
      QElapsedTimer timer;
      timer.start();
      auto annCall = a->media->joinCall(callId, conversation, seedOf('d'));
      await(annCall->up(), 20000);
      (withVoice ? taken : free).append(timer.elapsed());
      // Outside the timing. It empties the room, so that the next free join really starts from
      // none.
      await(annCall->release(), 10000);
    }
  }
  std::sort(free.begin(), free.end());
  std::sort(taken.begin(), taken.end());
  // With seven sorted values, index 3 is the median. Medians of 80 ms free and 120 ms taken give
  // 1.5. The floor of 1 keeps a free median of 0 ms from dividing by zero.
  const double ratio = double(taken[3]) / double(std::max<qint64>(1, free[3]));
  std::cout << "joinCall to up: free " << free[3] << " ms, held by a voice lease " << taken[3] << " ms (medians of 7), "
            << ratio << "x (1.5x at most is the aim)\n";
}

class RoomMediaShareTest : public RoomMediaEngineTest {
 protected:
  void SetUp() override {
    // The display starts before any client core is made. Skipping returns from SetUp before the
    // base one runs; GoogleTest then leaves out the test body but still calls TearDown, which
    // meets empty lists and null sides.
    if (!display.start()) GTEST_SKIP() << "no Xvfb could be started";
    RoomMediaEngineTest::SetUp();
  }
  VirtualDisplay display;
};

TEST_F(RoomMediaShareTest, ASharedWindowDecodesAtItsSizeAndFollowsAResize) {
  TestWindow window(400, 300);
  auto [annCall, cidCall] = callRoom();
  // The capture ends before its window goes, whatever the test's outcome.
  const std::shared_ptr<RoomLease> sharing = annCall;
  // The guard must stay below the window's declaration: locals are destroyed in reverse order, so
  // the share stops first. It holds its own reference to the lease.
  const auto stop = qScopeGuard([sharing] { await(sharing->stopShare(), 10000); });
  const QString sourceId = QStringLiteral("window:%1").arg(window.id());
  const QList<calls::CaptureSource> sources = await(annCall->listSources());
  const auto listed = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.id == sourceId; });
  // Stops the test before the iterator is dereferenced for the share.
  ASSERT_NE(listed, sources.end());
  EXPECT_FALSE(await(annCall->startShare(calls::ShareQuality::clear, false, *listed)));
  const auto track = a->media->controller().localShareTrack();
  ASSERT_TRUE(track);
  ASSERT_TRUE(waitUntil([&] { return c->videoSizeOf(a->identity) == QSize(400, 300); }, 20000));

  QList<calls::ShareFrameSize> settled;
  // Subscribed before the resize so that the change cannot be missed, and declared after the list
  // so that the subscription ends before the list it appends to.
  Subscription sizes = annCall->listenLocalShareSizes([&](const calls::ShareFrameSize& s) { settled.append(s); });
  window.resize(320, 240);
  // ShareFrameSize takes the height first: a window of 320 by 240 is {240, 320}. Sizes reported on
  // the way there are allowed.
  ASSERT_TRUE(waitUntil([&] { return settled.contains(calls::ShareFrameSize{240, 320}); }, 10000));
  calls::CaptureSource resized = *listed;
  resized.width = 320;
  resized.height = 240;
  // The new size reaches the sender's settings through this call. The source keeps its id and
  // changes only its width and height.
  await(annCall->applyShareSize(calls::ShareQuality::clear, resized));
  const auto encodings = track->senderParameters();
  ASSERT_TRUE(encodings);
  // The expected limit is worked out for 320 by 240 by the publish settings themselves, so this
  // checks that the new size was applied, not a fixed bitrate.
  EXPECT_EQ(encodings->encodings.first().maxBitrate,
            calls::SharePublishSettings::forSource(true, calls::ShareQuality::clear, resized).mainLayer().maxBitrate);
  EXPECT_TRUE(waitUntil([&] { return c->videoSizeOf(a->identity) == QSize(320, 240); }, 10000));
  EXPECT_EQ(a->media->controller().localShareTrack(), track) << "the capture was not restarted";
}

// The service tells who shares from what the SFU carries, and holds moderators' orders in the SFU:
// a server-muted member's microphone reaches nobody, and a disconnected member still in the room
// 2 s after the order is removed from it.
TEST_F(RoomMediaShareTest, VoicePresenceFollowsTheSfuAndModeratorsOrdersHoldThere) {
  TestWindow window(320, 240);
  auto annSocket = connect(ann.access);
  auto benSocket = connect(ben.access);
  ASSERT_TRUE(annSocket->waitConnected() && benSocket->waitConnected());
  // The service hears of the voice join over the sockets, separately from the media join in
  // voiceRoom; the presence messages read below arrive on Ben's socket.
  annSocket->send("voice_join", {{"channel_id", channel}});
  benSocket->send("voice_join", {{"channel_id", channel}});
  auto [annVoice, benVoice] = voiceRoom();
  // Reads on through Ben's presence messages, at most 20, until one shows the flag as wanted.
  // Messages are used up as they are read, so waiting for true first also clears the earlier ones
  // that said false. A flag missing from the message reads as false.
  const auto flagOf = [&](const QString& userId, const char* flag, bool wanted) {
    for (int i = 0; i < 20; ++i) {
      const std::optional<QJsonObject> told = benSocket->next("voice_presence", 10000);
      if (!told) return false;
      for (const QJsonValue& occupant : told->value("occupants").toArray()) {
        if (occupant["user_id"].toString() == userId && occupant[flag].toBool() == wanted) return true;
      }
    }
    return false;
  };
  const QList<calls::CaptureSource> sources = await(annVoice->listSources());
  const QString sourceId = QStringLiteral("window:%1").arg(window.id());
  const auto listed = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.id == sourceId; });
  ASSERT_NE(listed, sources.end());
  EXPECT_FALSE(await(annVoice->startShare(calls::ShareQuality::clear, false, *listed))) << "no sound asked for";
  EXPECT_TRUE(flagOf(ann.userId, "is_sharing", true)) << "the share's track in the SFU sets the flag";
  await(annVoice->stopShare(), 10000);
  EXPECT_TRUE(flagOf(ann.userId, "is_sharing", false));

  const QString room = QStringLiteral("voice:") + channel;
  devservice::Sfu& sfu = *service->sfu();
  // The count only makes sense as a difference, so the checks below compare it with an earlier
  // reading.
  const auto heardByAnn = [&] { return sfu.forwardedPackets(room, b->identity, "audio", a->identity); };
  ASSERT_TRUE(waitUntil([&] { return heardByAnn() > 50; }, 20000));
  ASSERT_EQ(call("PUT", "/v1/servers/" + server + "/members/" + ben.userId + "/voice-mute", {}, ann.access).status,
            200);
  // A condition that is never true makes this a plain pause, here for packets already on their way
  // when the mute took effect. At 20 ms a packet, a microphone still forwarded would add about 30
  // in the 600 ms that follow, far above the 2 allowed.
  ravok::test::sleepUntil([] { return false; }, 300);
  const quint64 muted = heardByAnn();
  ravok::test::sleepUntil([] { return false; }, 600);
  EXPECT_LE(heardByAnn(), muted + 2) << "a server-muted microphone is not forwarded";
  ASSERT_EQ(call("DELETE", "/v1/servers/" + server + "/members/" + ben.userId + "/voice-mute", {}, ann.access).status,
            200);
  EXPECT_TRUE(waitUntil([&] { return heardByAnn() > muted + 20; }, 10000)) << "and flows again once unmuted";

  ASSERT_EQ(
      call("POST", "/v1/servers/" + server + "/members/" + ben.userId + "/voice-disconnect", {}, ann.access).status,
      200);
  ASSERT_TRUE(benSocket->next("voice_disconnected"));
  // A client that ignores the order stays in the room only until the service's 2 s are up.
  clock.advance(std::chrono::milliseconds(1900));
  EXPECT_TRUE(sfu.identitiesIn(room).contains(b->identity));
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(waitUntil([&] { return !sfu.identitiesIn(room).contains(b->identity); }, 5000));
  EXPECT_TRUE(sfu.identitiesIn(room).contains(a->identity));
}

}  // namespace
}  // namespace ravok::callmedia::test
