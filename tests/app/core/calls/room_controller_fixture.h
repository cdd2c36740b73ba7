#pragma once
// The room controller on the fake layer: each device is a controller over the real runtime, a fake
// engine of the shared fake SFU and a fake noise-suppression plug-in, on one fake clock. Others in
// the room are plain fake rooms (peers) that publish, speak and leave as a test tells them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <vector>

#include "core/calls/livekit_room_controller.h"
#include "core/calls/participant_audio.h"
#include "qt_printers.h"
#include "support/fake_clock.h"
#include "support/fake_sfu.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

namespace ravok::calls::test {

using ravok::test::FakeClock;
using ravok::test::FakeLocalTrack;
using ravok::test::FakeMediaEngine;
using ravok::test::FakeRemoteTrack;
using ravok::test::FakeRoom;
using ravok::test::FakeSfu;

inline const QString roomName = QStringLiteral("c9");

inline QByteArray keyOf(char c) { return QByteArray(32, c); }

// The runtime the controller is given: the real one, with a door before each of its calls where
// a test can act (step numbers of the join: 4 key provider, 5 room, 6 hold, 11 noise
// suppression, 12 microphone, 13 release, 14 speaker).
class SteppedRuntime final : public RoomRuntime {
 public:
  explicit SteppedRuntime(RoomRuntime& real) : real_(real) {}
  std::function<void(int step)> atStep;
  QList<int> steps;

  std::shared_ptr<CallKeyProvider> createKeyProvider() override {
    at(4);
    return real_.createKeyProvider();
  }
  std::shared_ptr<media::MediaRoom> createRoom(media::RoomOptions options) override {
    at(5);
    return real_.createRoom(std::move(options));
  }
  void setAudioEngineHeld(bool held) override {
    at(held ? 6 : 13);
    real_.setAudioEngineHeld(held);
  }
  QCoro::Task<void> enableMicrophone(std::shared_ptr<media::MediaRoom> room, bool agc, std::optional<QString> device,
                                     bool silenced) override {
    at(12);
    return real_.enableMicrophone(std::move(room), agc, std::move(device), silenced);
  }
  QCoro::Task<void> selectSpeaker(QString deviceId, std::shared_ptr<media::MediaRoom> room) override {
    at(14);
    return real_.selectSpeaker(std::move(deviceId), std::move(room));
  }
  void sendUnderKeyIndex(media::MediaRoom& room, int index) override { real_.sendUnderKeyIndex(room, index); }
  QCoro::Task<NoiseSuppressionOutcome> setNoiseSuppressionLevel(NoiseSuppressionLevel level) override {
    at(11);
    return real_.setNoiseSuppressionLevel(level);
  }
  QCoro::Task<void> reopenAudioEngine(std::function<bool()> stillWanted) override {
    return real_.reopenAudioEngine(std::move(stillWanted));
  }
  QCoro::Task<void> reopenAudioSession() override { return real_.reopenAudioSession(); }
  QCoro::Task<std::shared_ptr<media::LocalTrack>> createCameraTrack(media::VideoCaptureOptions options) override {
    return real_.createCameraTrack(std::move(options));
  }
  QCoro::Task<media::MediaEngine::ScreenShareTracks> createScreenShareTracks(media::ScreenCaptureOptions options,
                                                                             bool withAudio) override {
    return real_.createScreenShareTracks(std::move(options), withAudio);
  }
  QCoro::Task<QList<media::DesktopSource>> desktopSources() override { return real_.desktopSources(); }
  QCoro::Task<std::optional<QByteArray>> sourceThumbnail(QString sourceId, int width, int height) override {
    return real_.sourceThumbnail(std::move(sourceId), width, height);
  }
  QList<media::Display> displays() const override { return real_.displays(); }
  QCoro::Task<QList<media::MediaDevice>> listDevices() override { return real_.listDevices(); }
  QCoro::Task<void> requestFullScreenCapture() override { return real_.requestFullScreenCapture(); }
  QCoro::Task<std::shared_ptr<media::LocalTrack>> createAudioTrack(media::AudioCaptureOptions options) override {
    return real_.createAudioTrack(std::move(options));
  }
  QCoro::Task<std::unique_ptr<media::LocalPeerPair>> createLocalPeerPair() override {
    return real_.createLocalPeerPair();
  }

 private:
  void at(int step) {
    steps.append(step);
    if (atStep) atStep(step);
  }
  RoomRuntime& real_;
};

// One device with its controller. Its plug-in answers "setLevel" with "engaged" and keeps the level.
struct Device {
  Device(FakeSfu& sfu, FakeClock& clock, QString identity)
      : identity(std::move(identity)),
        engine(sfu),
        noise(MethodChannel(QString::fromLatin1(noiseSuppressionChannel), ChannelSide::App, &messenger)),
        real(engine, noise),
        runtime(real),
        leaves(clock),
        controller(runtime, leaves, clock) {
    messenger.setHandler(QString::fromLatin1(noiseSuppressionChannel), ChannelSide::Native,
                         [this](const MethodCall& call) -> QCoro::Task<QVariant> {
                           if (call.method == QLatin1String("setLevel")) {
                             pluginLevel = call.arguments.toMap().value(QStringLiteral("level")).toString();
                             co_return QVariant(QStringLiteral("engaged"));
                           }
                           throw NotImplementedException();
                         });
  }

  // What connect is given: the own key `keyOf(ownKey)` at `index`, the room's token.
  RoomJoin join(int index = 0, char ownKey = 'a') const {
    RoomJoin j;
    j.ownKey = crypto::SecretBytes::copyOf(keyOf(ownKey));
    j.keyIndex = index;
    j.token = FakeSfu::token(roomName, identity);
    j.url = QStringLiteral("wss://sfu.example/");
    j.noiseSuppression = NoiseSuppressionLevel::off;
    return j;
  }
  FakeRoom* room() const { return static_cast<FakeRoom*>(controller.room().get()); }
  std::shared_ptr<FakeLocalTrack> microphone() const {
    const auto publication =
        controller.localParticipant() ? microphoneIn(controller.localParticipant()->publications()) : nullptr;
    return publication ? std::dynamic_pointer_cast<FakeLocalTrack>(publication->track()) : nullptr;
  }

  QString identity;
  FakeMediaEngine engine;
  ChannelMessenger messenger;
  NoiseSuppressionEngine noise;
  LiveKitRoomRuntime real;
  SteppedRuntime runtime;
  RoomLeaves leaves;
  LiveKitRoomController controller;
  QString pluginLevel;
};

// Somebody else in the room: a fake room of its own with frame encryption (or without).
struct Peer {
  QString identity;
  std::shared_ptr<media::FrameKeyProvider> keys =
      std::make_shared<media::FrameKeyProvider>(std::make_shared<media::ReplayMemory>());
  std::unique_ptr<media::MediaRoom> room;
  FakeRoom* fake = nullptr;

  std::shared_ptr<FakeLocalTrack> microphone() const {
    return fake->fakeLocal()->fakePublications.first()->fakeTrack();
  }
};

// Everything of a test's world; drive() runs the event loop until a task ends.
class RoomControllerTest : public ::testing::Test {
 protected:
  Device& device(const QString& identity = QStringLiteral("me:1")) {
    devices.push_back(std::make_unique<Device>(sfu, clock, identity));
    return *devices.back();
  }
  // A device that joined the room and published its microphone (its own key 'a' at index 0).
  Device& joined(const QString& identity = QStringLiteral("me:1")) {
    Device& me = device(identity);
    drive(me.controller.connect(me.join()));
    FakeSfu::settle();
    return me;
  }
  // Joins and publishes a microphone; it holds `key` at index 0 and knows the keys given.
  Peer& peer(const QString& identity, char key, bool encrypted = true, bool autoSubscribe = true) {
    auto p = std::make_unique<Peer>();
    p->identity = identity;
    p->keys->setKey(identity, 0, keyOf(key));
    media::RoomOptions options;
    if (encrypted) options.frameKeys = p->keys;
    p->room = peerEngine.createRoom(options);
    p->fake = static_cast<FakeRoom*>(p->room.get());
    media::ConnectOptions connect;
    connect.autoSubscribe = autoSubscribe;
    drive(p->room->connect(QStringLiteral("wss://sfu.example/"), FakeSfu::token(roomName, identity), connect));
    drive(p->room->localParticipant()->setMicrophoneEnabled(true, media::AudioCaptureOptions{}));
    peers.push_back(std::move(p));
    FakeSfu::settle();
    return *peers.back();
  }

  // Runs the event loop until the task ends; its result, or its failure rethrown.
  template <typename T>
  static T drive(QCoro::Task<T>&& task) {
    for (int i = 0; i < 100 && !task.isReady(); ++i) FakeSfu::settle();
    if (!task.isReady()) throw std::runtime_error("the task did not end");
    return ravok::test::await(std::move(task), 100);
  }
  // The text the task failed with, or "" when it did not fail.
  template <typename T>
  static QString failureOf(QCoro::Task<T>&& task) {
    try {
      drive(std::move(task));
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }
  static void settle() { FakeSfu::settle(); }

  FakeClock clock;
  FakeSfu sfu;
  FakeMediaEngine peerEngine{sfu};
  std::vector<std::unique_ptr<Peer>> peers;
  std::vector<std::unique_ptr<Device>> devices;
};

// Every value of a stream, in order, for as long as it lives.
template <typename T>
struct Heard {
  explicit Heard(Broadcast<T>& stream) : listening(stream.listen([this](const T& v) { values.append(v); })) {}
  QList<T> values;
  Subscription listening;
};

}  // namespace ravok::calls::test
