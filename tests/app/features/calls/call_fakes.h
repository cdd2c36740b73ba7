#pragma once
// The call holder's surroundings, scripted: the signalling that writes down every frame it sends
// (and refuses them while the socket is "down"), a room media whose call leases come up when the
// test says (or at once) and end as the test says, the call cameras, the microphone's gateway,
// the signed-in device and the native side. Every moment that matters goes into one log, in the
// order it happened ("invite call-1 conv b", "call_hangup call-1 conv b", "release call-1").

#include <QStringList>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/completer.h"
#include "core/roommedia/livekit_room_media.h"
#include "core/roommedia/room_view.h"
#include "features/calls/bloc/call_ports.h"
#include "support/scripted_lease.h"
#include "support/staged_room_view.h"

namespace ravok::callscreens::test {

using ravok::test::StagedRoomView;

class FakeCallSignaling final : public CallSignaling {
 public:
  explicit FakeCallSignaling(QStringList& log) : log_(log) {}

  Subscription listenControls(std::function<void(const roommedia::CallControlEvent&)> l) override {
    return controls.listen(std::move(l));
  }
  Subscription listenSignals(std::function<void(const roommedia::CallSignalEvent&)> l) override {
    return signalEvents.listen(std::move(l));
  }
  Subscription listenRingRefusals(std::function<void(const QString&)> l) override {
    return refusals.listen(std::move(l));
  }
  Subscription listenRingBlocks(std::function<void(const QString&)> l) override { return blocks.listen(std::move(l)); }
  Subscription listenNativeAccepts(std::function<void(const QString&)> l) override {
    return nativeAccepts.listen(std::move(l));
  }
  Subscription listenNativeDeclines(std::function<void(const QString&)> l) override {
    return nativeDeclines.listen(std::move(l));
  }
  QCoro::Task<bool> sendInvite(QString callId, QString conversationId, QString peerUserId, crypto::SecretBytes seed,
                               bool video) override;
  QCoro::Task<void> sendOwnKey(QString callId, QString conversationId, qint64 peerDevice, QString peerUserId,
                               crypto::SecretBytes seed) override;
  void sendCallControl(const QString& callId, const QString& conversationId, const QString& toUser,
                       roommedia::CallControlType type) override;

  // What arrives from the service.
  void invite(const QString& from, qint64 device, const QString& conversationId, const QString& callId,
              bool video = false, char seedFill = 'p');
  void key(const QString& from, qint64 device, const QString& conversationId, const QString& callId,
           char seedFill = 'k', qint64 version = 0);
  void control(roommedia::CallControlType type, const QString& conversationId, const QString& callId,
               const QString& from);

  bool socketDown = false;
  bool peerHasDevice = true;
  // Holds the invite until the test completes it.
  std::optional<Completer<void>> inviteGate;
  std::exception_ptr inviteError;
  QByteArray lastInviteSeed;

  Broadcast<roommedia::CallControlEvent> controls;
  Broadcast<roommedia::CallSignalEvent> signalEvents;
  Broadcast<QString> refusals;
  Broadcast<QString> blocks;
  Broadcast<QString> nativeAccepts;
  Broadcast<QString> nativeDeclines;

 private:
  QStringList& log_;
};

struct RemoteKey {
  QString identity;
  QByteArray seed;
  qint64 version = 0;
};

class FakeCallLease final : public ravok::test::ScriptedLease {
 public:
  FakeCallLease(QString callId, QStringList& log) : ScriptedLease(std::move(callId), log, /*isChannel=*/false) {}

  QCoro::Task<void> setOwnKey(crypto::SecretBytes, qint64) override { co_return; }
  QCoro::Task<void> setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) override;
  QCoro::Task<bool> startShare(calls::ShareQuality, bool withSound, calls::CaptureSource source) override;
  QCoro::Task<void> stopShare() override;

  std::vector<RemoteKey> remoteKeys;
  // Holds a share start until the test completes it.
  std::optional<Completer<void>> shareGate;
};

class FakeCallCamera final : public roommedia::CameraVerbs {
 public:
  FakeCallCamera(QString callId, QStringList& log) : callId_(std::move(callId)), log_(log) {}
  QCoro::Task<void> startCamera() override;
  QCoro::Task<void> stopCamera() override;
  QCoro::Task<void> switchCamera() override;
  QCoro::Task<void> setLocalCameraPaused(bool) override { co_return; }

  // Holds a start (or a switch) until the test completes it.
  std::optional<Completer<void>> gate;
  QString failure;  // a start fails with this text when set

 private:
  QString callId_;
  QStringList& log_;
};

class FakeCallRoomMedia final : public ravok::test::ScriptedRoomMedia<FakeCallLease> {
 public:
  explicit FakeCallRoomMedia(QStringList& log) : log_(log) {}

  std::shared_ptr<roommedia::RoomLease> joinChannel(QString, qint64, calls::OccupantKinds,
                                                    crypto::SecretBytes) override {
    return nullptr;
  }
  std::shared_ptr<roommedia::RoomLease> joinCall(QString callId, QString conversationId,
                                                 crypto::SecretBytes seed) override;
  roommedia::RoomView& view(std::optional<QString> roomKey) override;
  std::shared_ptr<roommedia::CameraVerbs> callCamera(QString callId) override;

  FakeCallCamera& cameraOf(const QString& callId);
  StagedRoomView& viewOf(const QString& callId) { return views[callId]; }

  // What every new lease offers to share.
  QList<calls::CaptureSource> sources;
  std::map<QString, StagedRoomView> views;
  std::map<QString, std::shared_ptr<FakeCallCamera>> cameras;

 private:
  QStringList& log_;
  StagedRoomView keyless_;
};

class FakeMicGateway final : public MicPermissionGateway {
 public:
  QCoro::Task<bool> requestMicPermission() override;
  QCoro::Task<void> openMicSettings() override {
    ++settingsOpened;
    co_return;
  }
  bool grants = true;
  std::optional<Completer<void>> gate;
  int settingsOpened = 0;
};

class FakeSignedIn final : public storage::SignedInDevice {
 public:
  QCoro::Task<std::optional<QString>> getUserId() override { co_return std::optional<QString>(userId); }
  QCoro::Task<std::optional<qint64>> getDeviceId() override { co_return std::optional<qint64>(deviceId); }
  std::optional<QString> userId = QStringLiteral("a");
  std::optional<qint64> deviceId = 1;
};

class FakeCallNative final : public CallNativeSide {
 public:
  explicit FakeCallNative(QStringList& log) : log_(log) {}
  QCoro::Task<void> answerIncomingCall(QString callId) override;
  QCoro::Task<void> rejectIncomingCall(QString callId) override;
  QCoro::Task<void> endIncomingCall(QString callId, callbridge::CallEndCause cause) override;
  QCoro::Task<void> missedIncomingCall(QString callId, QString conversationId, bool video) override;
  QCoro::Task<void> startInCallService(QString callId, std::optional<QString> peerName) override;
  QCoro::Task<void> stopInCallService() override { co_return; }
  Subscription listenEndCalls(std::function<void(const QString&)> l) override { return endCalls.listen(std::move(l)); }
  Subscription listenScreenLock(std::function<void(bool)> l) override { return screenLocks.listen(std::move(l)); }
  Subscription listenAudioFocus(std::function<void(bool)> l) override { return focus.listen(std::move(l)); }

  // Holds the answer (or the rejection) until the test completes it.
  std::optional<Completer<void>> gate;
  Broadcast<QString> endCalls;
  Broadcast<bool> screenLocks;
  Broadcast<bool> focus;

 private:
  QStringList& log_;
};

// The seed of a fill byte, 32 long.
QByteArray seedOf(char fill);

}  // namespace ravok::callscreens::test
