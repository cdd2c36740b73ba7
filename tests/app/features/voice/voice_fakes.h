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

class FakeLease final : public roommedia::RoomLease {
 public:
  FakeLease(QString key, QStringList& log, FakeClock& clock) : key_(std::move(key)), log_(log), clock_(clock) {}

  QString roomKey() const override { return key_; }
  bool isChannel() const override { return channel; }
  std::optional<roommedia::LeaseEnd> end() const override { return end_; }
  QCoro::Task<void> up() override;
  QCoro::Task<roommedia::LeaseEnd> ended() override { return ends_.wait(); }
  QCoro::Task<void> release() override;

  QCoro::Task<bool> setMuted(bool muted) override;
  bool isMuted() const override { return muted_; }
  QCoro::Task<void> setDeafened(bool deafened) override;
  QCoro::Task<void> setOwnKey(crypto::SecretBytes seed, qint64 keyVersion) override;
  QCoro::Task<void> setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) override;
  void checkUnlockedSound(calls::OccupantKinds kinds) override { soundChecks.push_back(std::move(kinds)); }
  roommedia::RoomStream<bool>& reconnecting() override { return reconnecting_; }
  roommedia::RoomStream<std::monostate>& restarted() override { return restarted_; }
  Subscription listenLocalShareEnds(std::function<void()> onEnd) override;
  Subscription listenLocalShareSizes(std::function<void(const calls::ShareFrameSize&)> onSize) override;
  QCoro::Task<QList<calls::CaptureSource>> listSources() override { co_return QList<calls::CaptureSource>(sources); }
  QCoro::Task<std::optional<calls::CaptureSource>> requestScreenCapture() override { co_return std::nullopt; }
  QCoro::Task<bool> requestScreenRecording() override { co_return bool(recordingAllowed); }
  QCoro::Task<std::optional<QByteArray>> screenPicture(QString) override { co_return std::nullopt; }

  QCoro::Task<bool> startShare(calls::ShareQuality, bool withSound, calls::CaptureSource) override;
  QCoro::Task<void> switchShareMonitor(calls::CaptureSource, calls::ShareQuality) override { co_return; }
  QCoro::Task<bool> setShareSound(bool on, calls::CaptureSource) override { co_return on; }
  QCoro::Task<void> applyShareSize(calls::ShareQuality, calls::CaptureSource) override { co_return; }
  QCoro::Task<void> setLocalSharePaused(bool) override { co_return; }
  QCoro::Task<void> stopShare() override;
  QCoro::Task<void> startCamera() override;
  QCoro::Task<void> stopCamera() override;
  QCoro::Task<void> switchCamera() override;
  QCoro::Task<void> setLocalCameraPaused(bool) override { co_return; }

  // The test's moves.
  void comeUp() { upGate_.complete(); }
  void failUp(std::exception_ptr error) { upGate_.fail(std::move(error)); }
  void endWith(roommedia::LeaseEnd end);
  void publishReconnecting(bool on) { reconnecting_.publish(on); }
  void publishRestarted() { restarted_.publish(std::monostate{}); }

  // What it was given.
  std::vector<KeyWrite> ownKeys;
  std::vector<KeyWrite> remoteKeys;
  std::vector<calls::OccupantKinds> soundChecks;
  QList<bool> deafens;
  QList<bool> mutes;
  int releases = 0;
  bool channel = true;
  bool cameraFails = false;
  bool recordingAllowed = true;
  QList<calls::CaptureSource> sources;
  std::optional<Completer<void>> cameraGate;

 private:
  QString key_;
  QStringList& log_;
  FakeClock& clock_;
  Completer<void> upGate_;
  Completer<roommedia::LeaseEnd> ends_;
  std::optional<roommedia::LeaseEnd> end_;
  bool muted_ = false;
  roommedia::RoomStream<bool> reconnecting_;
  roommedia::RoomStream<std::monostate> restarted_;
  Broadcast<std::monostate> shareEnds_;
  Broadcast<calls::ShareFrameSize> shareSizes_;
};

class FakeRoomMedia final : public roommedia::RoomMedia {
 public:
  FakeRoomMedia(QStringList& log, FakeClock& clock) : log_(log), clock_(clock) {}

  std::shared_ptr<roommedia::RoomLease> joinChannel(QString channelId, qint64 keyVersion, calls::OccupantKinds kinds,
                                                    crypto::SecretBytes seed) override;
  std::shared_ptr<roommedia::RoomLease> joinCall(QString callId, QString conversationId,
                                                 crypto::SecretBytes seed) override;
  Broadcast<std::shared_ptr<roommedia::RoomLease>>& leases() override { return leases_; }
  bool inUse() const override { return false; }
  Broadcast<bool>& inUseChanges() override { return inUse_; }
  roommedia::RoomView& view(std::optional<QString>) override { return staged; }
  QCoro::Task<roommedia::ChoiceOutcome> choose(roommedia::DeviceChoice) override {
    co_return roommedia::ChoiceOutcome::onlyRemembered;
  }
  void setTalkGate(bool) override {}
  std::shared_ptr<calls::MicrophoneLevels> microphoneLevels() override { return nullptr; }
  std::shared_ptr<roommedia::CameraVerbs> callCamera(QString) override { return nullptr; }

  // A call takes the device's room: the held channel lease ends as Taken, then the call's lease
  // is announced.
  void callTakesRoom();

  FakeLease& last() { return *made.back(); }
  // Leases come up as soon as they are made unless the test holds them.
  bool upAtOnce = true;
  std::vector<std::shared_ptr<FakeLease>> made;
  std::vector<qint64> joinVersions;
  StagedRoomView staged;

 private:
  QStringList& log_;
  FakeClock& clock_;
  Broadcast<std::shared_ptr<roommedia::RoomLease>> leases_;
  Broadcast<bool> inUse_;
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
