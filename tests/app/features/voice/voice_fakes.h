#pragma once
// The voice holder's surroundings, scripted: a room media whose channel leases come up when the
// test says (or at once), remember every key and control they were given and end as the test
// says; the voice signalling that writes down what it sent; the socket's state; and one log of
// the moments that matter across them ("leave v1", "release v1", "join v2") in the order they
// happened, with the fake clock's time on every key.

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/base/completer.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/room_view.h"
#include "core/sync/voice_presence.h"
#include "features/voice/bloc/voice_ports.h"
#include "support/fake_clock.h"
#include "support/scripted_lease.h"
#include "support/staged_room_view.h"

namespace ravok::voice::test {

using ravok::test::FakeClock;
using ravok::test::StagedRoomView;

struct KeyWrite {
  QString identity;  // "own" for the own key
  qint64 version = 0;
  QByteArray seed;
  qint64 atMs = 0;
};

class FakeLease final : public ravok::test::ScriptedLease {
 public:
  FakeLease(QString key, QStringList& log, FakeClock& clock)
      : ScriptedLease(std::move(key), log, /*isChannel=*/true), clock_(clock) {}

  QCoro::Task<void> setOwnKey(crypto::SecretBytes seed, qint64 keyVersion) override;
  QCoro::Task<void> setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) override;
  QCoro::Task<bool> startShare(calls::ShareQuality, bool withSound, calls::CaptureSource) override;
  QCoro::Task<void> stopShare() override;
  QCoro::Task<void> startCamera() override;
  QCoro::Task<void> stopCamera() override;

  // What it was given.
  std::vector<KeyWrite> ownKeys;
  std::vector<KeyWrite> remoteKeys;
  bool cameraFails = false;
  std::optional<Completer<void>> cameraGate;

 private:
  FakeClock& clock_;
};

class FakeRoomMedia final : public ravok::test::ScriptedRoomMedia<FakeLease> {
 public:
  FakeRoomMedia(QStringList& log, FakeClock& clock) : log_(log), clock_(clock) {}

  std::shared_ptr<roommedia::RoomLease> joinChannel(QString channelId, qint64 keyVersion, calls::OccupantKinds kinds,
                                                    crypto::SecretBytes seed) override;
  std::shared_ptr<roommedia::RoomLease> joinCall(QString callId, QString conversationId,
                                                 crypto::SecretBytes seed) override;
  roommedia::RoomView& view(std::optional<QString>) override { return staged; }
  std::shared_ptr<roommedia::CameraVerbs> callCamera(QString) override { return nullptr; }

  // A call takes the device's room: the held channel lease ends as Taken, then the call's lease
  // is announced.
  void callTakesRoom();

  std::vector<qint64> joinVersions;
  StagedRoomView staged;

 private:
  QStringList& log_;
  FakeClock& clock_;
};

struct SentKey {
  QString channelId;
  qint64 version = 0;
  QStringList devices;  // "user:device"
  QByteArray seed;
  qint64 atMs = 0;
};

class FakeSignaling final : public VoiceSignaling {
 public:
  FakeSignaling(QStringList& log, FakeClock& clock) : log_(log), clock_(clock) {}
  void sendJoin(const QString& channelId) override;
  void sendLeave(const QString& channelId) override;
  QCoro::Task<void> sendKey(QString channelId, qint64 keyVersion, QList<VoiceKeyRecipient> recipients,
                            crypto::SecretBytes seed) override;
  Subscription listenKeys(std::function<void(const roommedia::VoiceKeyEvent&)> l) override {
    return keys.listen(std::move(l));
  }
  Subscription listenChannelClosed(std::function<void(const QString&)> l) override {
    return closed.listen(std::move(l));
  }
  Subscription listenModerationOrders(std::function<void(const roommedia::VoiceModerationOrder&)> l) override {
    return orders.listen(std::move(l));
  }

  // A key from another device, as the signalling publishes it.
  void keyFrom(const QString& channelId, const QString& user, qint64 device, qint64 version, char fill);

  bool socketDown = false;
  int joins = 0;
  std::vector<SentKey> sentKeys;
  Broadcast<roommedia::VoiceKeyEvent> keys;
  Broadcast<QString> closed;
  Broadcast<roommedia::VoiceModerationOrder> orders;

 private:
  QStringList& log_;
  FakeClock& clock_;
};

class FakeVoiceSocket final : public VoiceSocket {
 public:
  network::WsConnectionState state() const override { return now; }
  bool isStarted() const override { return started; }
  Subscription listenStates(std::function<void(network::WsConnectionState)> l) override {
    return states.listen(std::move(l));
  }
  void set(network::WsConnectionState s) {
    now = s;
    states.publish(s);
  }
  network::WsConnectionState now = network::WsConnectionState::Connected;
  bool started = true;
  Broadcast<network::WsConnectionState> states;
};

class FakeOwnUser final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(1); }
  std::optional<QString> userId = QStringLiteral("me");
};

// A "voice_presence" payload: each entry "user" or "user!" (a bot), "user~" (server-muted) or
// "user+" (sharing).
QJsonObject presenceOf(const QString& channelId, const QStringList& entries);

}  // namespace ravok::voice::test
