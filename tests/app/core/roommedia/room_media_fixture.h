#pragma once
// The room media on the fake layer: one device's media over the real runtime and controller, a
// fake engine of the shared fake SFU, settings over a fake secure store, and token routes that a
// test scripts per room key (answer at once, wait at a gate, or fail).

#include <QCoreApplication>
#include <QHash>
#include <map>

#include "../calls/room_controller_fixture.h"
#include "core/roommedia/livekit_room_media.h"
#include "support/fake_secure_store.h"

namespace ravok::roommedia::test {

using calls::test::keyOf;
using ravok::test::FakeGate;
using ravok::test::FakeSecureStore;

// A view whose presences the test publishes.
class StagedView final : public RoomView {
 public:
  calls::RoomPresence roomPresence() const override { return now; }
  RoomStream<calls::RoomPresence>& roomPresenceChanges() override { return presences; }
  QList<calls::RemoteShare> remoteShares() const override { return {}; }
  RoomStream<QList<calls::RemoteShare>>& remoteSharesChanges() override { return shares; }
  std::shared_ptr<calls::media::LocalTrack> localShareTrack() const override { return nullptr; }
  std::shared_ptr<calls::media::LocalTrack> localCameraTrack() const override { return nullptr; }
  QCoro::Task<QSet<QString>> setParticipantVolume(QString userId, double volume) override {
    writes.append({userId, volume});
    QSet<QString> took;
    for (const calls::RoomParticipant& p : now.participants) {
      if (calls::userOfIdentity(p.identity) == userId && !missing.contains(p.identity)) took.insert(p.identity);
    }
    co_return took;
  }
  QCoro::Task<void> setCameraPaused(QString, bool) override { co_return; }
  QCoro::Task<void> setSharePaused(QString, bool) override { co_return; }
  QCoro::Task<void> setShareHeard(bool, QString) override { co_return; }
  QCoro::Task<void> setShareSoundVolume(QString, double) override { co_return; }

  void show(calls::RoomPresence presence) {
    now = std::move(presence);
    presences.publish(now);
  }

  calls::RoomPresence now;
  RoomStream<calls::RoomPresence> presences;
  RoomStream<QList<calls::RemoteShare>> shares;
  QList<std::pair<QString, double>> writes;
  QSet<QString> missing;
};

class FakeSignedIn final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(deviceId); }
  std::optional<QString> userId = QStringLiteral("me");
  std::optional<qint64> deviceId = 1;
};

// The token desk of one route: every key answers with a token for the room of that key, unless
// the test made it wait or fail.
class TokenDesk {
 public:
  explicit TokenDesk(FakeSignedIn& signedIn) : signedIn_(signedIn) {}

  RoomTokenRoute route() {
    return [this](QString key) { return answer(std::move(key)); };
  }
  FakeGate& gate(const QString& key) {
    auto& made = gates_[key];
    if (!made) made = std::make_unique<FakeGate>();
    return *made;
  }
  QHash<QString, std::exception_ptr> failures;
  QStringList asked;

 private:
  QCoro::Task<network::CallTokenResponse> answer(QString key) {
    asked.append(key);
    // Like the network, the answer comes on a later turn of the event loop.
    Completer<void> turn;
    QMetaObject::invokeMethod(
        qApp, [turn]() mutable { turn.complete(); }, Qt::QueuedConnection);
    co_await turn.wait();
    co_await gate(key).pass();
    if (const auto failure = failures.value(key)) std::rethrow_exception(failure);
    network::CallTokenResponse token;
    token.livekitUrl = QStringLiteral("wss://sfu.example/");
    const QString identity =
        QStringLiteral("%1:%2").arg(signedIn_.userId.value_or(QString())).arg(signedIn_.deviceId.value_or(1));
    token.livekitToken = ravok::test::FakeSfu::token(key, identity);
    co_return token;
  }

  FakeSignedIn& signedIn_;
  std::map<QString, std::unique_ptr<FakeGate>> gates_;
};

// One device: its media and everything the media is made from.
struct RoomDevice {
  RoomDevice(ravok::test::FakeSfu& sfu, ravok::test::FakeClock& clock)
      : engine(sfu),
        noise(MethodChannel(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::App, &messenger)),
        runtime(engine, noise),
        leaves(clock),
        microphone(store),
        speaker(store),
        camera(store),
        noiseSuppression(store),
        autoGainControl(store),
        callDesk(signedIn),
        voiceDesk(signedIn),
        media(runtime, callDesk.route(), voiceDesk.route(), signedIn,
              {microphone, speaker, camera, noiseSuppression, autoGainControl, readiness}, leaves, clock) {
    messenger.setHandler(QString::fromLatin1(calls::noiseSuppressionChannel), ChannelSide::Native,
                         [this](const MethodCall& call) -> QCoro::Task<QVariant> {
                           if (call.method == QLatin1String("setLevel")) co_return QVariant(pluginAnswer);
                           throw NotImplementedException();
                         });
  }

  ravok::test::FakeRoom* room() { return static_cast<ravok::test::FakeRoom*>(media.controller().room().get()); }
  // The frame keys of the room now.
  std::shared_ptr<calls::media::FrameKeyProvider> keys() { return room() ? room()->options().frameKeys : nullptr; }

  ravok::test::FakeMediaEngine engine;
  ChannelMessenger messenger;
  calls::NoiseSuppressionEngine noise;
  calls::LiveKitRoomRuntime runtime;
  calls::RoomLeaves leaves;
  FakeSecureStore store;
  settings::ChosenMicrophoneService microphone;
  settings::ChosenSpeakerService speaker;
  settings::ChosenCameraService camera;
  settings::NoiseSuppressionService noiseSuppression;
  settings::AutoGainControlService autoGainControl;
  calls::HighReadinessValue readiness;
  FakeSignedIn signedIn;
  TokenDesk callDesk;
  TokenDesk voiceDesk;
  LiveKitRoomMedia media;
  QString pluginAnswer = QStringLiteral("engaged");
};

class RoomMediaTest : public calls::test::RoomControllerTest {
 protected:
  RoomDevice& roomDevice() {
    roomDevices.push_back(std::make_unique<RoomDevice>(sfu, clock));
    return *roomDevices.back();
  }
  static crypto::SecretBytes seedOf(char c) { return crypto::SecretBytes::copyOf(keyOf(c)); }
  static QString upFailure(RoomLease& lease) { return failureOf(lease.up()); }

  std::vector<std::unique_ptr<RoomDevice>> roomDevices;
};

}  // namespace ravok::roommedia::test
