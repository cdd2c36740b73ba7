/*
 * Turns user ids into lists of devices to seal for, and checks a relay's device report against
 * freshly fetched lists. Device lookups go through resolveDevices and its cache, which may serve a
 * send but is bypassed for users the relay names. The re-addressing plan separates targets whose
 * hand-out is reused from devices that still need one; withHandOuts completes the latter after
 * sealing.
 */
#include "core/keys/sender_key_manager.h"

namespace ravok::crypto {

SenderKeyManager::SenderKeyManager(storage::SignedInDevice& signedIn, SenderKeyCrypto& senderKeys,
                                   ChatCrypto& chatCrypto, DeviceLists& devices, Clock& clock)
    : signedIn_(signedIn), senderKeys_(senderKeys), chatCrypto_(chatCrypto), devices_(devices), clock_(clock) {}

// With the limit of 60000 ms, an entry aged 59999 ms is served and one aged 60000 ms is fetched
// again. Age counts from the arrival of the answer. Empty lists are cached too, and a throwing
// listDevices leaves the cache as it was.
QCoro::Task<QList<qint64>> SenderKeyManager::resolveDevices(QString userId) {
  const auto cached = cache_.find(userId);
  if (cached != cache_.end() && clock_.nowMs() - cached->second.fetchedAt < deviceCacheMs) {
    co_return QList<qint64>(cached->second.deviceIds);
  }
  QList<qint64> deviceIds = co_await devices_.listDevices(userId);
  cache_[userId] = Cached{deviceIds, clock_.nowMs()};
  co_return deviceIds;
}

QCoro::Task<QList<SealTarget>> SenderKeyManager::buildDirectSendTargets(QString peerUserId) {
  QList<qint64> peerDevices = co_await resolveDevices(peerUserId);
  // The empty list may be a cached one, so it is dropped and asked for once more before the peer
  // counts as having no device.
  if (peerDevices.isEmpty()) {
    invalidateDeviceCacheForUser(peerUserId);
    peerDevices = co_await resolveDevices(peerUserId);
  }
  if (peerDevices.isEmpty()) throw NoActiveDevice(peerUserId);
  QList<SealTarget> targets;
  for (const qint64 deviceId : peerDevices) targets.append(SealTarget{deviceId, peerUserId});
  const std::optional<QString> ownUser = co_await signedIn_.getUserId();
  const std::optional<qint64> ownDevice = co_await signedIn_.getDeviceId();
  // Own devices join only when both ids are known; without the device id this device could not be
  // told apart from the others.
  if (ownUser && !ownUser->isEmpty() && ownDevice) {
    for (const qint64 deviceId : co_await resolveDevices(*ownUser)) {
      if (deviceId != *ownDevice) targets.append(SealTarget{deviceId, *ownUser});
    }
  }
  co_return targets;
}

QCoro::Task<QList<SealTarget>> SenderKeyManager::buildGroupSendTargets(QStringList memberIds) {
  const std::optional<QString> ownUser = co_await signedIn_.getUserId();
  // A missing user id stops a group send, while buildDirectSendTargets goes on with the peer's
  // devices alone.
  if (!ownUser || ownUser->isEmpty()) throw StateError("missing identity");
  const std::optional<qint64> ownDevice = co_await signedIn_.getDeviceId();
  QList<SealTarget> targets;
  for (const QString& memberId : memberIds) {
    for (const qint64 deviceId : co_await resolveDevices(memberId)) {
      if (memberId == *ownUser && ownDevice && deviceId == *ownDevice) continue;
      targets.append(SealTarget{deviceId, memberId});
    }
  }
  co_return targets;
}

QCoro::Task<bool> SenderKeyManager::hasNoDevices(QString userId) {
  const QList<qint64> deviceIds = co_await resolveDevices(std::move(userId));
  co_return deviceIds.isEmpty();
}

QCoro::Task<SenderKeyManager::NewTargets> SenderKeyManager::reAddressedTargets(QStringList memberIds,
                                                                               RelayDevices relay,
                                                                               QList<WsSenderKeyTarget> targets) {
  const std::optional<QString> ownUser = co_await signedIn_.getUserId();
  const std::optional<qint64> ownDevice = co_await signedIn_.getDeviceId();
  const auto isSelf = [&](const QString& userId, qint64 deviceId) {
    return ownUser && userId == *ownUser && ownDevice && deviceId == *ownDevice;
  };
  // Membership is checked for the whole map before a cache entry is dropped or a list fetched.
  // This user's own id passes even when memberIds lacks it.
  for (const auto& [userId, deviceIds] : relay) {
    if ((!ownUser || userId != *ownUser) && !memberIds.contains(userId)) {
      throw StateError("the relay named users who are not members here");
    }
  }
  QStringList named;
  for (const auto& [userId, deviceIds] : relay) {
    named << userId;
    // Without this, a cached list up to a minute old could make a newly added device fail the
    // check below.
    invalidateDeviceCacheForUser(userId);
    const QList<qint64> fresh = co_await resolveDevices(userId);
    for (const qint64 deviceId : deviceIds) {
      if (!isSelf(userId, deviceId) && !fresh.contains(deviceId)) {
        throw StateError("the relay named a device the device list lacks");
      }
    }
  }
  NewTargets plan;
  for (const WsSenderKeyTarget& target : targets) {
    if (!named.contains(target.userId)) plan.kept.append(target);
  }
  // For a named user the relay's list replaces the old targets. With targets A1, A2, B1 and a
  // relay naming only A with devices 2 and 3, kept becomes B1, A2, added becomes A3, and A1 is
  // dropped. A2 keeps its stored hand-out.
  for (const auto& [userId, deviceIds] : relay) {
    for (const qint64 deviceId : deviceIds) {
      if (isSelf(userId, deviceId)) continue;
      // Captured by name: clang 14 cannot capture a structured binding in a lambda.
      const QString& user = userId;
      const auto existing = std::find_if(targets.begin(), targets.end(), [&](const WsSenderKeyTarget& target) {
        return target.userId == user && target.deviceId == deviceId;
      });
      if (existing != targets.end()) {
        plan.kept.append(*existing);
      } else {
        plan.added.append(SealTarget{deviceId, userId});
      }
    }
  }
  co_return plan;
}

QList<WsSenderKeyTarget> SenderKeyManager::withHandOuts(const QList<SealTarget>& targets,
                                                        const QList<SealedFor>& sealed) {
  QList<WsSenderKeyTarget> out;
  // The lists are paired by index, so sealed must follow the order of targets and be at least as
  // long.
  for (qsizetype i = 0; i < targets.size(); ++i) {
    out.append(WsSenderKeyTarget{targets[i].userId, targets[i].deviceId,
                                 QString::fromLatin1(sealed[i].ciphertext.toBase64())});
  }
  return out;
}

}  // namespace ravok::crypto
