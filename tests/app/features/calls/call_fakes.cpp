#include "call_fakes.h"

#include <stdexcept>

namespace ravok::callscreens::test {

QByteArray seedOf(char fill) { return QByteArray(32, fill); }

QCoro::Task<bool> FakeCallSignaling::sendInvite(QString callId, QString conversationId, QString peerUserId,
                                                crypto::SecretBytes seed, bool video) {
  // The seed and the log line are recorded before any wait or throw, so an invite that later fails
  // still shows up in both. The other sends differ: with the socket down they throw first and
  // leave no line.
  lastInviteSeed = seed.exposeCopy();
  log_.append(QStringLiteral("invite %1 %2 %3%4")
                  .arg(callId, conversationId, peerUserId, video ? QStringLiteral(" video") : QString()));
  // What this invite meets is fixed when it is sent, even when it completes later.
  const std::exception_ptr error = inviteError;
  const bool down = socketDown;
  const bool devices = peerHasDevice;
  if (inviteGate) {
    // The local copy lives in the coroutine frame, so a test may reset inviteGate for the next
    // call while this one waits. Copies share their completion, so completing the test's own copy
    // wakes this invite.
    const Completer<void> gate = *inviteGate;
    co_await gate.wait();
  }
  // A scripted error wins over a socket that is down, and both win over the device answer. False
  // therefore means that the invite went out and the peer had no device.
  if (error) std::rethrow_exception(error);
  if (down) throw std::runtime_error("WebSocket not connected");
  co_return devices;
}

QCoro::Task<void> FakeCallSignaling::sendOwnKey(QString callId, QString, qint64 peerDevice, QString peerUserId,
                                                crypto::SecretBytes) {
  if (socketDown) throw std::runtime_error("WebSocket not connected");
  // The strings fill %1 and %2 together and the number takes the remaining %3, giving for example
  // "key their-1 to b:7".
  log_.append(QStringLiteral("key %1 to %2:%3").arg(callId, peerUserId).arg(peerDevice));
  co_return;
}

void FakeCallSignaling::sendCallControl(const QString& callId, const QString& conversationId, const QString& toUser,
                                        roommedia::CallControlType type) {
  // This is a plain function, not a coroutine, so the exception reaches the caller at the call
  // itself and not at a co_await.
  if (socketDown) throw std::runtime_error("WebSocket not connected");
  log_.append(QStringLiteral("%1 %2 %3 %4").arg(roommedia::wireNameOf(type), callId, conversationId, toUser));
}

namespace {

// Fills what invites and keys have in common. The video flag and the key version keep their
// defaults until the caller sets the one that fits its type.
roommedia::CallSignalEvent signalOf(roommedia::CallSignalEventType type, const QString& from, qint64 device,
                                    const QString& conversationId, const QString& callId, char seedFill) {
  roommedia::CallSignalEvent e;
  e.type = type;
  e.fromUser = from;
  e.fromDevice = device;
  e.conversationId = conversationId;
  e.callId = callId;
  QByteArray seed = seedOf(seedFill);
  // The event holds its seed through a shared pointer to const, so copies of the event handed to
  // listeners refer to one seed.
  e.seed = std::make_shared<const crypto::SecretBytes>(crypto::SecretBytes::takeFrom(seed));
  return e;
}

}  // namespace

void FakeCallSignaling::invite(const QString& from, qint64 device, const QString& conversationId, const QString& callId,
                               bool video, char seedFill) {
  roommedia::CallSignalEvent e =
      signalOf(roommedia::CallSignalEventType::invite, from, device, conversationId, callId, seedFill);
  e.video = video;
  signalEvents.publish(e);
}

void FakeCallSignaling::key(const QString& from, qint64 device, const QString& conversationId, const QString& callId,
                            char seedFill, qint64 version) {
  roommedia::CallSignalEvent e =
      signalOf(roommedia::CallSignalEventType::key, from, device, conversationId, callId, seedFill);
  e.keyVersion = version;
  signalEvents.publish(e);
}

void FakeCallSignaling::control(roommedia::CallControlType type, const QString& conversationId, const QString& callId,
                                const QString& from) {
  controls.publish(roommedia::CallControlEvent{type, conversationId, callId, from});
}

QCoro::Task<void> FakeCallLease::setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) {
  // Appends without replacing an earlier key of the same identity, so the size of remoteKeys
  // counts installations and not distinct peers.
  remoteKeys.push_back(RemoteKey{who.identity(), seed.exposeCopy(), keyVersion});
  co_return;
}

QCoro::Task<bool> FakeCallLease::startShare(calls::ShareQuality, bool withSound, calls::CaptureSource source) {
  // A source without an id is logged as "phone".
  log_.append(QStringLiteral("share start %1").arg(source.id.value_or(QStringLiteral("phone"))));
  if (shareGate) co_await shareGate->wait();
  co_return withSound;
}

QCoro::Task<void> FakeCallLease::stopShare() {
  log_.append(QStringLiteral("share stop %1").arg(key_));
  co_return;
}

QCoro::Task<void> FakeCallCamera::startCamera() {
  log_.append(QStringLiteral("camera start %1").arg(callId_));
  if (gate) co_await gate->wait();
  // The failure text is read after the gate, so a test can still set or clear it while the start
  // is held. An invite, by contrast, fixes its outcome when it is sent.
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

QCoro::Task<void> FakeCallCamera::stopCamera() {
  log_.append(QStringLiteral("camera stop %1").arg(callId_));
  co_return;
}

QCoro::Task<void> FakeCallCamera::switchCamera() {
  log_.append(QStringLiteral("camera switch %1").arg(callId_));
  if (gate) co_await gate->wait();
}

std::shared_ptr<roommedia::RoomLease> FakeCallRoomMedia::joinCall(QString callId, QString, crypto::SecretBytes) {
  log_.append(QStringLiteral("join %1").arg(callId));
  auto lease = std::make_shared<FakeCallLease>(callId, log_);
  // The lease gets its sources before it is handed to keep and returned, so whoever receives it
  // can list them at once.
  lease->sources = sources;
  return keep(std::move(lease));
}

roommedia::RoomView& FakeCallRoomMedia::view(std::optional<QString> roomKey) {
  if (!roomKey) return keyless_;
  // The view is created on first request from either side. A std::map does not move its elements
  // on insertion, so the returned reference outlives later additions.
  return views[*roomKey];
}

std::shared_ptr<roommedia::CameraVerbs> FakeCallRoomMedia::callCamera(QString callId) {
  // Makes sure the map slot is filled, so the lookup below cannot return null. A test that scripts
  // cameraOf beforehand gets the same object that the code under test uses.
  cameraOf(callId);
  return cameras[callId];
}

FakeCallCamera& FakeCallRoomMedia::cameraOf(const QString& callId) {
  auto& camera = cameras[callId];
  if (!camera) camera = std::make_shared<FakeCallCamera>(callId, log_);
  return *camera;
}

QCoro::Task<bool> FakeMicGateway::requestMicPermission() {
  if (gate) co_await gate->wait();
  // The answer is read after the gate, so a test may change grants while the request is pending.
  co_return bool(grants);
}

QCoro::Task<void> FakeCallNative::answerIncomingCall(QString callId) {
  log_.append(QStringLiteral("native answer %1").arg(callId));
  if (gate) co_await gate->wait();
}

QCoro::Task<void> FakeCallNative::rejectIncomingCall(QString callId) {
  log_.append(QStringLiteral("native reject %1").arg(callId));
  if (gate) co_await gate->wait();
}

QCoro::Task<void> FakeCallNative::endIncomingCall(QString callId, callbridge::CallEndCause cause) {
  // Does not wait on the gate, so ending a call is logged at once even while an answer or a
  // rejection is held.
  log_.append(QStringLiteral("native end %1 %2").arg(callId, callbridge::wireNameOf(cause)));
  co_return;
}

QCoro::Task<void> FakeCallNative::missedIncomingCall(QString callId, QString conversationId, bool) {
  log_.append(QStringLiteral("native missed %1 %2").arg(callId, conversationId));
  co_return;
}

QCoro::Task<void> FakeCallNative::startInCallService(QString callId, std::optional<QString> peerName) {
  // A missing name becomes an empty string, which leaves a trailing space after the call id in the
  // log line.
  log_.append(QStringLiteral("native in-call %1 %2").arg(callId, peerName.value_or(QString())));
  co_return;
}

}  // namespace ravok::callscreens::test
