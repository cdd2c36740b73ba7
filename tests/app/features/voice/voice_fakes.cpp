/*
 * Carries out the scripted side of the voice tests: leases, room media and signalling write what
 * they were asked into the shared log or into records stamped with the fake clock. Sends fail
 * while socketDown is set, and the camera start can be held or made to fail. The log keeps the
 * order across room and socket, so its texts must stay as the tests spell them.
 */
#include "voice_fakes.h"

namespace ravok::voice::test {

namespace {

// Turns a seed into plain bytes, so that a record can be kept and compared after the seed itself
// is gone.
QByteArray bytesOf(const crypto::SecretBytes& seed) { return crypto::ByteView(seed).toByteArray(); }

}  // namespace

QCoro::Task<void> FakeLease::setOwnKey(crypto::SecretBytes seed, qint64 keyVersion) {
  ownKeys.push_back({QStringLiteral("own"), keyVersion, bytesOf(seed), clock_.nowMs()});
  co_return;
}

QCoro::Task<void> FakeLease::setRemoteKey(calls::RoomIdentity who, crypto::SecretBytes seed, qint64 keyVersion) {
  remoteKeys.push_back({who.identity(), keyVersion, bytesOf(seed), clock_.nowMs()});
  co_return;
}

// Answers with the sound flag it was given, so a share has sound exactly when it was requested.
QCoro::Task<bool> FakeLease::startShare(calls::ShareQuality, bool withSound, calls::CaptureSource) {
  log_.append(QStringLiteral("share ") + key_);
  co_return withSound;
}

QCoro::Task<void> FakeLease::stopShare() {
  log_.append(QStringLiteral("stop share ") + key_);
  co_return;
}

QCoro::Task<void> FakeLease::startCamera() {
  if (cameraGate) co_await cameraGate->wait();
  // Read after the gate, so a test can still decide on failure while the start is pending. The
  // throw skips the log line, which therefore counts only starts that succeeded.
  if (cameraFails) throw std::runtime_error("NotAllowedError: permission denied");
  log_.append(QStringLiteral("camera on ") + key_);
}

QCoro::Task<void> FakeLease::stopCamera() {
  log_.append(QStringLiteral("camera off ") + key_);
  co_return;
}

std::shared_ptr<roommedia::RoomLease> FakeRoomMedia::joinChannel(QString channelId, qint64 keyVersion,
                                                                 calls::OccupantKinds, crypto::SecretBytes) {
  log_.append(QStringLiteral("join ") + channelId);
  joinVersions.push_back(keyVersion);
  return keep(std::make_shared<FakeLease>(channelId, log_, clock_));
}

std::shared_ptr<roommedia::RoomLease> FakeRoomMedia::joinCall(QString callId, QString, crypto::SecretBytes) {
  auto lease = std::make_shared<FakeLease>(callId, log_, clock_);
  // The FakeLease constructor marks every lease as a channel's, so a call's lease has to clear the
  // flag itself.
  lease->channel = false;
  return lease;
}

void FakeRoomMedia::callTakesRoom() {
  // Ends every lease in made, not only the newest, before the call's lease is published, so a
  // listener finds the old room already gone.
  for (const auto& lease : made) lease->endWith(roommedia::LeaseEnd::taken());
  auto call = std::make_shared<FakeLease>(QStringLiteral("call"), log_, clock_);
  call->channel = false;
  leases_.publish(call);
}

void FakeSignaling::sendJoin(const QString& channelId) {
  // Throws before counting or logging, so joins and the log hold only what was really sent.
  if (socketDown) throw network::WsStateError();
  ++joins;
  log_.append(QStringLiteral("voice_join ") + channelId);
}

void FakeSignaling::sendLeave(const QString& channelId) {
  if (socketDown) throw network::WsStateError();
  log_.append(QStringLiteral("voice_leave ") + channelId);
}

QCoro::Task<void> FakeSignaling::sendKey(QString channelId, qint64 keyVersion, QList<VoiceKeyRecipient> recipients,
                                         crypto::SecretBytes seed) {
  // Inside a coroutine the throw reaches the caller when the task is awaited, while sendJoin and
  // sendLeave throw at the call itself.
  if (socketDown) throw network::WsStateError();
  SentKey sent{channelId, keyVersion, {}, bytesOf(seed), clock_.nowMs()};
  for (const VoiceKeyRecipient& r : recipients) sent.devices << QStringLiteral("%1:%2").arg(r.userId).arg(r.deviceId);
  sentKeys.push_back(sent);
  co_return;
}

// The seed is 32 bytes of one fill character, and copies of the event share it through the
// pointer.
void FakeSignaling::keyFrom(const QString& channelId, const QString& user, qint64 device, qint64 version, char fill) {
  roommedia::VoiceKeyEvent event;
  event.channelId = channelId;
  event.fromUser = user;
  event.fromDevice = device;
  event.keyVersion = version;
  event.seed = std::make_shared<const crypto::SecretBytes>(crypto::SecretBytes::copyOf(QByteArray(32, fill)));
  keys.publish(event);
}

// Suffixes are stripped from the end in the fixed order '!', '~', '+', so combined marks must be
// written in reverse: "ada+~!" sets all three flags and leaves "ada". With "ada!~" only the '~' is
// recognised and the id becomes "ada!".
QJsonObject presenceOf(const QString& channelId, const QStringList& entries) {
  QJsonArray occupants;
  // Taken by value, because chop() shortens the entry and the caller's list must stay as it is.
  for (QString entry : entries) {
    QJsonObject o;
    if (entry.endsWith(QLatin1Char('!'))) {
      o.insert(QStringLiteral("is_bot"), true);
      entry.chop(1);
    }
    if (entry.endsWith(QLatin1Char('~'))) {
      o.insert(QStringLiteral("is_server_muted"), true);
      entry.chop(1);
    }
    if (entry.endsWith(QLatin1Char('+'))) {
      o.insert(QStringLiteral("is_sharing"), true);
      entry.chop(1);
    }
    o.insert(QStringLiteral("user_id"), entry);
    o.insert(QStringLiteral("username"), entry);
    occupants.append(o);
  }
  return QJsonObject{{QStringLiteral("channel_id"), channelId}, {QStringLiteral("occupants"), occupants}};
}

}  // namespace ravok::voice::test
