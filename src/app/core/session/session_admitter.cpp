/*
 * Admits this device to an account, by password or by code, along one shared path. Each entry
 * wraps its request in a closure that takes the identity and weekly prekeys; admit() prepares
 * these, sends the request, removes another account's data and then saves the tokens, profile and
 * owner marker. A failure in these steps reaches the caller, whereas one in the closing upload of
 * one-time prekeys is only logged.
 */
#include "core/session/session_admitter.h"

#include <stdexcept>

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/session/session_log.h"
#include "core/storage/device_queries.h"
#include "core/storage/message_queries.h"

namespace ravok::session {

SessionAdmitter::SessionAdmitter(crypto::DeviceKeyManager& keys, network::KeyApi& keyApi, storage::TokenStorage& tokens,
                                 LocalDataEraser& eraser, network::AuthApi& authApi, storage::AppDatabase& database)
    : keys_(keys), keyApi_(keyApi), tokens_(tokens), eraser_(eraser), authApi_(authApi), database_(database) {}

QCoro::Task<network::AuthAdmitResult> SessionAdmitter::admitLogin(QString email, QString password,
                                                                  std::optional<qint64> revokeDeviceId) {
  network::AuthApi& api = authApi_;
  // The closure holds its own copy of the email, because the parameter is moved into admit() as
  // well.
  Ask ask = [&api, email, password, revokeDeviceId](crypto::IdentityKey identity, crypto::WeeklyPair weekly) {
    return api.login(email, std::move(identity), password, revokeDeviceId, std::move(weekly));
  };
  co_return co_await admit(std::move(email), std::move(ask));
}

QCoro::Task<network::AuthAdmitResult> SessionAdmitter::admitVerify(QString code, QString email) {
  network::AuthApi& api = authApi_;
  Ask ask = [&api, code, email](crypto::IdentityKey identity, crypto::WeeklyPair weekly) {
    return api.verify(code, email, std::move(identity), std::move(weekly));
  };
  co_return co_await admit(std::move(email), std::move(ask));
}

QCoro::Task<network::AuthAdmitResult> SessionAdmitter::admit(QString email, Ask ask) {
  // Must come before the keys are made: finishing an erasure also erases the device keys, and
  // would take the new ones with it if it ran later.
  co_await eraser_.finishPending();
  const std::optional<storage::OwnerMarker> owner = co_await tokens_.getOwnerMarker();
  crypto::IdentityKey identity = co_await keys_.makeIdentity();
  std::optional<crypto::WeeklyPair> weekly = co_await keys_.weeklyPrekeysToPublish();
  if (!weekly) throw std::logic_error("no weekly prekeys to publish for the admission");
  network::AuthAdmitResult result = co_await ask(std::move(identity), *weekly);
  // Reached only when the request succeeded; if it throws, the pair is not reported as accepted.
  co_await keys_.weeklyPrekeysAccepted(*weekly);

  // With a marker for user A, a result for B erases A's data and a result for A keeps it; without
  // a marker nothing is erased. The device keys stay, as the request has just sent them.
  if (owner && owner->userId != result.userId) {
    EraseOptions options;
    options.keepHeldLinks = true;
    options.keepDeviceKeys = true;
    co_await eraser_.erase(options);
  }
  auto history = [](storage::Connection& db) {
    // Runs after the erasure, so a former account's messages do not count: the flag is true when
    // no message is stored.
    storage::setBootstrapPredatesPending(db, !storage::anyMessageStored(db));
  };
  co_await database_.transaction(std::move(history));

  co_await tokens_.saveTokens(result.accessToken, result.refreshToken, result.userId, result.deviceId);
  co_await tokens_.saveProfile(result.username);
  // Saved after the erasure, which clears the owner marker.
  co_await tokens_.saveOwnerMarker(email, result.userId);
  auto mark = [userId = result.userId, deviceId = result.deviceId](storage::Connection& db) {
    storage::bumpHighestDeviceSeen(db, userId, deviceId);
  };
  co_await database_.transaction(std::move(mark));

  try {
    co_await publishOneTimePrekeys();
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("publishing the first one-time prekeys"),
                 describeException(std::current_exception()));
  }
  co_return result;
}

QCoro::Task<void> SessionAdmitter::publishOneTimePrekeys() {
  QList<crypto::Prekey> prekeys = co_await keys_.makeOneTimePrekeys();
  QList<crypto::Prekey> pqPrekeys = co_await keys_.makePqOneTimePrekeys();
  // Both sets exist before this single upload, so a failure in making either one sends nothing.
  co_await keyApi_.uploadBundle(std::move(pqPrekeys), std::move(prekeys), std::nullopt);
}

}  // namespace ravok::session
