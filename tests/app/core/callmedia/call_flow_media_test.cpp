// A one-to-one call end to end: the invite and key sealed over the pairwise sessions of real sync
// cores and relayed by the loopback service, the controls that answer and end it, the room media
// on the GStreamer engine through the loopback SFU, and the call's sounds. A small driver on each
// side stands in for the call state holder: it feeds CallSession::apply, sends the control the
// transition asks for, and hands every session to CallSounds, whose players only record what
// they were told and when.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <iostream>

#include "app/chat_crypto_seal.h"
#include "call_client.h"
#include "core/base/task.h"
#include "core/calls/call_crypto.h"
#include "core/calls/participant_audio.h"
#include "core/network/calls_api.h"
#include "core/roommedia/call_signaling_service.h"
#include "core/roommedia/call_tones.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/noise_suppression_levels.h"
#include "core/roommedia/voice_channel_signaling_service.h"
#include "holder_stand_ins.h"
#include "plugin_registrar.h"
#include "pulse_devices.h"
#include "servers_fixture.h"
#include "support/fake_secure_store.h"
#include "voice_controls_flow.h"

namespace ravok::callmedia::test {
namespace {

using devservice::test::SyncCore;
using ravok::test::await;
using ravok::test::waitUntil;
using roommedia::CallControlEvent;
using roommedia::CallControlType;
using roommedia::CallSignalEvent;

// What a player was told, with the test's time in milliseconds.
struct PlayerStep {
  QString verb;
  QString asset;
  qint64 atMs = 0;
};

class RecordingPlayer final : public roommedia::AssetPlayer {
 public:
  RecordingPlayer(const QElapsedTimer& clock, QList<PlayerStep>& steps) : clock_(clock), steps_(steps) {}
  QCoro::Task<void> setLooping(bool) override { co_return; }
  QCoro::Task<void> setSource(QString asset) override {
    source_ = std::move(asset);
    co_return;
  }
  QCoro::Task<void> setVolume(double) override { co_return; }
  QCoro::Task<void> resume() override {
    note(QStringLiteral("play"), source_);
    co_return;
  }
  QCoro::Task<void> play(QString asset) override {
    source_ = std::move(asset);
    note(QStringLiteral("play"), source_);
    co_return;
  }
  QCoro::Task<void> stop() override {
    note(QStringLiteral("stop"), source_);
    co_return;
  }
  QCoro::Task<void> release() override { co_return; }

 private:
  void note(const QString& verb, const QString& asset) { steps_.append({verb, asset, clock_.elapsed()}); }
  const QElapsedTimer& clock_;
  QList<PlayerStep>& steps_;
  QString source_;
};

// One device: its signalling over the core's socket, its room media on its own engine, its sounds,
// and the driver that stands in for the call state holder.
struct Device {
  // With `devices` (microphone, speaker), the engine captures and plays on PulseAudio and those
  // are the chosen ones; else a tone is the microphone and playback goes nowhere. Not `capturing`,
  // its microphone skips the process's capture stack, which the other device's noise suppression holds.
  Device(SyncCore& core, double tone, const QElapsedTimer& clock,
         std::optional<std::pair<QString, QString>> devices = std::nullopt, bool capturing = true)
      : core(core),
        deviceId(*await(core.tokens->getDeviceId())),
        identity(core.userId() + ':' + QString::number(deviceId)),
        seal(*core.chat),
        crypto(seal),
        calls({core.ws.get(), &crypto, core.tokens.get(), &missed,
               [&core](QString user) -> QCoro::Task<QList<qint64>> {
                 const QList<network::DeviceEntry> listed = co_await core.devices->listDevices(std::move(user));
                 QList<qint64> ids;
                 for (const auto& d : listed) ids.append(d.deviceId);
                 co_return ids;
               },
               &core.clockAlign, &Clock::system()}),
        client(identity, tone, devices.has_value(), true, capturing),
        runtime(*client.engine, noise),
        microphone(store),
        speaker(store),
        camera(store),
        noiseSuppression(store),
        autoGainControl(store),
        callsApi(*core.api),
        voiceApi(*core.api),
        tones(std::make_unique<RecordingPlayer>(clock, loopSteps), std::make_unique<RecordingPlayer>(clock, toneSteps)),
        sounds(tones),
        voice(*core.ws, crypto, *core.tokens, presence) {
    await(noiseSuppression.setLevel(NoiseSuppressionLevel::off));
    await(autoGainControl.setOn(false));
    if (devices) {
      await(microphone.setDeviceId(devices->first));
      await(speaker.setDeviceId(devices->second));
    }
    media = std::make_unique<roommedia::LiveKitRoomMedia>(
        runtime, [api = &callsApi](QString key) { return api->getToken(std::move(key)); },
        [api = &voiceApi](QString key) { return api->getToken(std::move(key)); }, *core.tokens,
        roommedia::LiveKitRoomMedia::Choices{microphone, speaker, camera, noiseSuppression, autoGainControl, readiness},
        leaves);
    QObject::connect(core.ws.get(), &network::WsManager::eventReceived, &context, [this](const network::WsEvent& e) {
      if (!e.payload) return;
      if (e.type.startsWith(QLatin1String("call_"))) calls.handleInbound(*e.payload, e.type);
      if (e.type == QLatin1String("voice_presence")) presence.apply(*e.payload);
      if (e.type == QLatin1String("voice_key")) voice.handleInboundKey(*e.payload);
      if (e.type == QLatin1String("voice_moved")) voice.handleInboundMoved(*e.payload);
      if (e.type == QLatin1String("voice_channel_closed")) voice.handleInboundChannelClosed(*e.payload);
    });
    ordersHeard = voice.listenModerationOrders([this](const roommedia::VoiceModerationOrder& o) { orders.append(o); });
    closedHeard = voice.listenChannelClosed([this](const QString& id) { closed.append(id); });
    sounds.bind([this](std::function<void(const calls::CallSession&)> l) { return sessions.listen(std::move(l)); },
                call.session());
  }
  ~Device() {
    sounds.dispose();
    if (lease) await(lease->release(), 10000);
  }

  // The call's room with the own seed and the peer's; connected once the room is up.
  void joinRoom(const crypto::SecretBytes& ownSeed, const QString& peerIdentity) {
    lease = media->joinCall(*call.session().callId, *call.session().conversationId,
                            crypto::SecretBytes::copyOf(ownSeed.exposeCopy()));
    await(lease->setRemoteKey(*calls::RoomIdentity::parse(peerIdentity),
                              crypto::SecretBytes::copyOf(call.peerSeed->exposeCopy()), 0));
    await(lease->up(), 20000);
    call.feed(calls::CallEventConnected{});
  }
  // The voice channel's room, with keys from the ledger through "voice_key".
  void joinVoice(const QString& channelId, const calls::OccupantKinds& kinds, const QStringList& others,
                 const crypto::SecretBytes& seed) {
    lease = voiceKeys.join(channelId, others, seed, [&](qint64 keyVersion, crypto::SecretBytes own) {
      return media->joinChannel(channelId, keyVersion, kinds, std::move(own));
    });
  }
  void leaveRoom() {
    if (lease) await(lease->release(), 10000);
    lease.reset();
  }

  QVector<qint16> audioOf(const QString& publisher) const {
    const auto room = media->controller().room();
    if (!room) return {};
    for (const auto& participant : room->remoteParticipants()) {
      if (participant->identity() != publisher) continue;
      for (const auto& publication : participant->publications()) {
        if (publication->info().kind == calls::media::TrackKind::audio) return client.audioOfTrack(publication->sid());
      }
    }
    return {};
  }
  // When the player was last told `verb` of `asset`, or -1.
  static qint64 lastAt(const QList<PlayerStep>& steps, const QString& verb, const QString& asset) {
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
      if (steps[i].verb == verb && steps[i].asset == asset) return steps[i].atMs;
    }
    return -1;
  }
  bool looping(const QString& asset) const {
    return !loopSteps.isEmpty() && loopSteps.last().verb == QLatin1String("play") && loopSteps.last().asset == asset;
  }
  bool played(roommedia::CallTone tone) const { return lastAt(toneSteps, "play", roommedia::assetOf(tone)) >= 0; }

  SyncCore& core;
  qint64 deviceId;
  QString identity;
  app::ChatCryptoSeal seal;
  calls::CallCrypto crypto;
  roommedia::NoMissedCallNotice missed;
  roommedia::CallSignalingService calls;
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
  network::CallsApi callsApi;
  network::VoiceChannelApi voiceApi;
  std::unique_ptr<roommedia::LiveKitRoomMedia> media;
  std::shared_ptr<roommedia::RoomLease> lease;
  QList<PlayerStep> loopSteps, toneSteps;
  roommedia::AssetCallTones tones;
  roommedia::CallSounds sounds;
  Broadcast<calls::CallSession> sessions;
  // While set, invites are only counted (the benchmark's), not rung.
  bool counting = false;
  int invitesCounted = 0;
  QObject context;
  sync::VoicePresenceStore presence;
  roommedia::VoiceChannelSignalingService voice;
  QList<roommedia::VoiceModerationOrder> orders;
  QStringList closed;
  Subscription ordersHeard, closedHeard;
  CallStandIn call{calls, [this](const calls::CallSession& s) { sessions.publish(s); },
                   [this](const CallSignalEvent&) {
                     if (!counting) return false;
                     ++invitesCounted;
                     return true;
                   }};
  VoiceKeysStandIn voiceKeys{voice, *core.devices};
};

class CallFlowMediaTest : public devservice::test::ServersTest {
 protected:
  void SetUp() override {
    ServersTest::SetUp();
    clock.start();
    a = routed("ana");
    b = routed("ben");
    direct = await(a->creation->ensureDirectConversation(b->userId()));
    // Each device learns the service's time from a message of the other.
    for (auto [from, to] : {std::pair{a.get(), b.get()}, std::pair{b.get(), a.get()}}) {
      from->sendText(direct, QStringLiteral("hi"));
      ASSERT_TRUE(waitUntil([to = to] { return to->clockAlign.offsetMs().has_value(); }));
    }
    if (!pulse) {
      devA = std::make_unique<Device>(*a, toneA, clock);
      devB = std::make_unique<Device>(*b, 550.0, clock, std::nullopt, captureAtB);
      return;
    }
    if (!pulse->start()) GTEST_SKIP() << "no PulseAudio daemon could be started";
    devA = std::make_unique<Device>(*a, 440.0, clock,
                                    std::pair{QStringLiteral("micA.monitor"), QStringLiteral("speakerA")});
    devB = std::make_unique<Device>(*b, 550.0, clock,
                                    std::pair{QStringLiteral("micB.monitor"), QStringLiteral("speakerB")});
  }
  void TearDown() override {
    devA.reset();
    devB.reset();
    a.reset();
    b.reset();
    ServersTest::TearDown();
    pulse.reset();
  }
  std::unique_ptr<SyncCore> routed(const QString& name) {
    auto core = devservice::test::signedUpCore(*service, name + QStringLiteral("@example.com"), name);
    core->route();
    EXPECT_TRUE(core->start());
    return core;
  }

  // Ana and Ben in a new server's voice channel "Talk", with keys from their ledgers; its id. A
  // second channel, "Lounge", is made beside it.
  QString talkTogether() {
    const QString server = await(a->servers->createServer(QStringLiteral("Home"))).id;
    join(*b, server);
    const QString talk = service->makeChannel(server, QStringLiteral("voice"), QStringLiteral("Talk"));
    lounge = service->makeChannel(server, QStringLiteral("voice"), QStringLiteral("Lounge"));
    devA->voice.sendJoin(talk);
    devB->voice.sendJoin(talk);
    EXPECT_TRUE(waitUntil(
        [&] { return devA->presence.occupantCountOf(talk) == 2 && devB->presence.occupantCountOf(talk) == 2; }));
    const calls::OccupantKinds kinds{{a->userId(), b->userId()}, {}};
    devA->joinVoice(talk, kinds, {b->userId()}, crypto::SecretBytes::copyOf(QByteArray(32, 'v')));
    devB->joinVoice(talk, kinds, {a->userId()}, crypto::SecretBytes::copyOf(QByteArray(32, 'w')));
    EXPECT_TRUE(waitUntil([&] { return devA->voiceKeys.keysTaken() == 1 && devB->voiceKeys.keysTaken() == 1; }));
    await(devA->lease->up(), 20000);
    await(devB->lease->up(), 20000);
    return talk;
  }

  // Set before SetUp, the devices are PulseAudio's, in this daemon.
  std::unique_ptr<PulseDaemon> pulse;
  // Ana's microphone: a tone, or white noise at 0.
  double toneA = 440.0;
  // Whether Ben's microphone passes the process's capture stack too.
  bool captureAtB = true;
  QElapsedTimer clock;
  QString lounge;
  std::unique_ptr<SyncCore> a, b;
  std::unique_ptr<Device> devA, devB;
  QString direct;
};

TEST_F(CallFlowMediaTest, ARingAnsweredConnectsBothWithTheirTonesAndAHangUpEndsIt) {
  using calls::CallState;
  using roommedia::CallTone;
  const auto seedA = crypto::SecretBytes::copyOf(QByteArray(32, 'a'));
  const auto seedB = crypto::SecretBytes::copyOf(QByteArray(32, 'b'));

  devA->call.feed(calls::CallEventPlaceCall{direct, b->userId(), a->userId(), QStringLiteral("call-1"), false});
  ASSERT_TRUE(await(devA->calls.sendInvite("call-1", direct, b->userId(), seedA.exposeCopy(), false)));
  ASSERT_TRUE(waitUntil([&] { return devB->call.session().state == CallState::incomingRinging; }, 10000));
  EXPECT_EQ(devB->call.session().peerDeviceId, devA->deviceId);
  EXPECT_EQ(devB->call.peerSeed->exposeCopy(), seedA.exposeCopy());
  ASSERT_TRUE(waitUntil([&] { return devB->looping(roommedia::kRingAsset); }));
  EXPECT_TRUE(devA->looping(roommedia::kRingbackAsset));

  // Ben answers: his seed to the device that rang him, then the accept.
  await(devB->calls.sendOwnKey("call-1", direct, devA->deviceId, a->userId(), seedB.exposeCopy()));
  const qint64 answeredAt = clock.elapsed();
  devB->call.feed(calls::CallEventLocalAccept{});
  EXPECT_EQ(devB->call.session().state, CallState::connecting);
  ASSERT_TRUE(waitUntil([&] { return devA->call.session().state == CallState::connecting; }, 5000));
  ASSERT_TRUE(waitUntil([&] { return !devA->looping(roommedia::kRingbackAsset); }));
  ASSERT_TRUE(waitUntil([&] { return !devB->looping(roommedia::kRingAsset); }));
  const qint64 ringbackStop = Device::lastAt(devA->loopSteps, "stop", roommedia::kRingbackAsset) - answeredAt;
  const qint64 ringStop = Device::lastAt(devB->loopSteps, "stop", roommedia::kRingAsset) - answeredAt;
  std::cout << "after the answer: ring stopped in " << ringStop << " ms, ringback in " << ringbackStop << " ms\n";
  EXPECT_LE(ringStop, 500);
  EXPECT_LE(ringbackStop, 500);
  EXPECT_FALSE(devA->played(CallTone::connected)) << "not before the room is up";
  ASSERT_TRUE(waitUntil([&] { return devA->call.peerSeed && devA->call.peerDevice == devB->deviceId; }));

  devB->joinRoom(seedB, devA->identity);
  devA->joinRoom(seedA, devB->identity);
  EXPECT_EQ(devA->call.session().state, CallState::active);
  EXPECT_EQ(devB->call.session().state, CallState::active);
  EXPECT_TRUE(waitUntil([&] { return devA->played(CallTone::connected) && devB->played(CallTone::connected); }));

  ASSERT_TRUE(waitUntil([&] { return devA->audioOf(devB->identity).size() >= 48000 * 3; }, 20000)) << "Ana hears Ben";
  ASSERT_TRUE(waitUntil([&] { return devB->audioOf(devA->identity).size() >= 48000 * 3; }, 20000)) << "Ben hears Ana";
  // Two clean seconds each way: on a loaded machine a late packet may spoil a tenth of a second
  // once, which says nothing of whether the call carries the right voices.
  const ToneFit atA = cleanToneWithin([&] { return devA->audioOf(devB->identity); }, 550.0, 2.0);
  const ToneFit atB = cleanToneWithin([&] { return devB->audioOf(devA->identity); }, 440.0, 2.0);
  std::cout << "Ana hears Ben's 550 Hz: worst r " << atA.worstR << "; Ben hears Ana's 440 Hz: worst r " << atB.worstR
            << "\n";
  EXPECT_GT(atA.worstR, 0.99);
  EXPECT_GT(atB.worstR, 0.99);
  EXPECT_FALSE(devA->played(CallTone::ended));

  // Ana hangs up; Ben's call ends on her control, and each leaves the room.
  devA->call.feed(calls::CallEventLocalHangup{});
  devA->leaveRoom();
  ASSERT_TRUE(waitUntil([&] { return devB->call.session().state == CallState::ended; }, 5000));
  devB->leaveRoom();
  EXPECT_EQ(devB->call.session().endReason, calls::CallEndReason::hungUp);
  EXPECT_TRUE(waitUntil([&] { return devA->played(CallTone::ended) && devB->played(CallTone::ended); }));
  EXPECT_FALSE(devA->played(CallTone::busy));

  // The figure, in this run: an invite sent until it is an event at Ben, against a direct message
  // to Ben through the same relay (medians of 9). Printed, not judged: the machine's load moves it.
  devB->counting = true;
  QList<qint64> invites, messages;
  for (int i = 0; i < 9; ++i) {
    QElapsedTimer timer;
    timer.start();
    await(devA->calls.sendInvite(QStringLiteral("bench%1").arg(i), direct, b->userId(), seedA.exposeCopy(), false));
    ASSERT_TRUE(waitUntil([&] { return devB->invitesCounted == i + 1; }, 5000));
    invites.append(timer.nsecsElapsed());
    const qint64 held = b->scalar(QStringLiteral("SELECT COUNT(*) FROM messages"));
    timer.restart();
    a->sendText(direct, QStringLiteral("ping"));
    ASSERT_TRUE(waitUntil([&] { return b->scalar(QStringLiteral("SELECT COUNT(*) FROM messages")) > held; }, 5000));
    messages.append(timer.nsecsElapsed());
  }
  std::sort(invites.begin(), invites.end());
  std::sort(messages.begin(), messages.end());
  std::cout << "invite to event at the peer: median " << invites[4] / 1e6 << " ms; direct message: median "
            << messages[4] / 1e6 << " ms; ratio " << double(invites[4]) / double(messages[4]) << " (1.5 at most)\n";
}

TEST_F(CallFlowMediaTest, VoiceKeysFromTheLedgerLetEachHearTheOtherAndModeratorsReachTheApp) {
  const QString talk = talkTogether();
  ASSERT_FALSE(HasFailure());

  ASSERT_TRUE(waitUntil([&] { return devA->audioOf(devB->identity).size() >= 48000 * 3; }, 20000)) << "Ana hears Ben";
  ASSERT_TRUE(waitUntil([&] { return devB->audioOf(devA->identity).size() >= 48000 * 3; }, 20000)) << "Ben hears Ana";
  const ToneFit atA = cleanToneWithin([&] { return devA->audioOf(devB->identity); }, 550.0, 2.0);
  const ToneFit atB = cleanToneWithin([&] { return devB->audioOf(devA->identity); }, 440.0, 2.0);
  std::cout << "in the voice channel: Ana hears Ben with worst r " << atA.worstR << ", Ben hears Ana with "
            << atB.worstR << "\n";
  EXPECT_GT(atA.worstR, 0.99);
  EXPECT_GT(atB.worstR, 0.99);

  // Ben moves Ana to the lounge; then the lounge is deleted.
  EXPECT_TRUE(service->control(QStringLiteral("voice-move ana@example.com %1 ben@example.com").arg(lounge))
                  .startsWith("control: done"));
  ASSERT_TRUE(waitUntil([&] { return !devA->orders.isEmpty(); }));
  const auto* move = std::get_if<roommedia::VoiceMoveOrder>(&devA->orders[0]);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->moderator.byUserId, b->userId());
  EXPECT_EQ(move->fromChannelId, talk);
  EXPECT_EQ(move->toChannelId, lounge);
  EXPECT_TRUE(devB->orders.isEmpty());
  EXPECT_TRUE(service->control(QStringLiteral("voice-close %1").arg(lounge)).startsWith("control: done"));
  ASSERT_TRUE(waitUntil([&] { return !devA->closed.isEmpty(); }));
  EXPECT_EQ(devA->closed, QStringList({lounge}));
}

// The voice controls' steps over Ana and Ben.
class FlowOfDevices final : public VoiceFlow {
 public:
  FlowOfDevices(Device& a, Device& b) : a_(a), b_(b) {}
  roommedia::LiveKitRoomMedia& mediaA() override { return *a_.media; }
  std::shared_ptr<roommedia::RoomLease> leaseA() override { return a_.lease; }
  QVector<qint16> heardAtB() override { return b_.audioOf(a_.identity); }
  calls::NoiseSuppressionEngine& noiseA() override { return a_.noise; }
  settings::NoiseSuppressionService& noiseSettingA() override { return a_.noiseSuppression; }
  roommedia::MicrophoneTest::Settings audioSettingsA(settings::OutputVolumeService& volume) override {
    return {a_.microphone, a_.speaker, volume, a_.autoGainControl};
  }
  calls::RoomRuntime& runtimeA() override { return a_.runtime; }
  void joinCallAtA() override {
    a_.lease = a_.media->joinCall(QStringLiteral("call-t"), QStringLiteral("conv-t"),
                                  crypto::SecretBytes::copyOf(QByteArray(32, 't')));
  }

 private:
  Device& a_;
  Device& b_;
};

TEST_F(CallFlowMediaTest, PushToTalkAndTheMuteShortcutDecideWhatBenHears) {
  talkTogether();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(waitUntil([&] { return devB->audioOf(devA->identity).size() >= 48000; }, 20000)) << "Ben hears Ana";
  FlowOfDevices flow(*devA, *devB);
  pushToTalkAndTogglesFlow(flow);
}

TEST_F(CallFlowMediaTest, TheMicrophoneTestShowsALevelUntilACallBegins) {
  FlowOfDevices flow(*devA, *devB);
  microphoneTestFlow(flow);
}

// White noise at Ana's microphone, Medium picked mid-call through the levels: the plug-in the host
// registers engages it, and Ben receives at least 6 dB less noise while the call goes on. Last:
// the plug-in stays attached to the process's capture.
class NoisyCallFlowTest : public CallFlowMediaTest {
 protected:
  // Ben's tone stays out of the stack: the suppressor holds one microphone's history, and Ben's frames
  // between Ana's would leak his tone into what Ana sends.
  NoisyCallFlowTest() {
    toneA = 0;
    captureAtB = false;
  }
};

TEST_F(NoisyCallFlowTest, MediumPickedMidCallTakesTheNoiseDown) {
  talkTogether();
  ASSERT_FALSE(HasFailure());
  ravok::PluginRegistrar registrar;
  RavokNoiseSuppressionPluginCApiRegisterWithRegistrar(&registrar);
  roommedia::HighPreparation preparation(devA->noise, devA->noiseSuppression,
                                         [](QString) -> QCoro::Task<QByteArray> { co_return QByteArray(); });
  roommedia::NoiseSuppressionLevels levels(devA->noiseSuppression, *devA->media, devA->noise, preparation);
  ASSERT_TRUE(waitUntil([&] { return devB->audioOf(devA->identity).size() >= 48000; }, 20000)) << "Ben hears Ana";
  const auto heardFor = [&](int ms) {
    const qsizetype mark = devB->audioOf(devA->identity).size();
    ravok::test::sleepUntil([] { return false; }, ms);
    const QVector<qint16> samples = devB->audioOf(devA->identity);
    double sum = 0;
    for (qsizetype i = mark; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    return std::pair{samples.size() > mark ? std::sqrt(sum / double(samples.size() - mark)) / 32768.0 : 0.0,
                     samples.size() - mark};
  };
  const auto [off, offSamples] = heardFor(1500);
  EXPECT_EQ(await(levels.pick(NoiseSuppressionLevel::medium)), roommedia::NoiseSuppressionPick::engaged);
  ravok::test::sleepUntil([] { return false; }, 500);
  const auto [medium, mediumSamples] = heardFor(1500);
  const double decibels = 20.0 * std::log10(off / std::max(medium, 1e-9));
  std::cout << "Ben receives Ana's noise at RMS " << off << " off and " << medium << " at Medium: " << decibels
            << " dB less\n";
  EXPECT_GE(decibels, 6.0);
  EXPECT_GT(mediumSamples, 48000 / 2) << "the call goes on";
  EXPECT_GT(offSamples, 48000 / 2);
  await(devA->runtime.setNoiseSuppressionLevel(NoiseSuppressionLevel::off));
  ChannelMessenger::instance().setHandler(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::Native,
                                          nullptr);
}

}  // namespace
}  // namespace ravok::callmedia::test
