/*
 * Sorts what came back for a queued send, keeping no state between calls. An error payload is read
 * into an envelope, which then becomes a timed hold or nothing. The device list of a mismatch and
 * a caught exception are each judged separately.
 */
#include "core/sync/send_refusals.h"

#include <QJsonArray>

#include "core/base/json_read.h"
#include "core/network/api_exception.h"
#include "core/network/auth_api.h"

namespace ravok::sync {
namespace {

constexpr qint64 kDefaultHoldSeconds = 5;

}  // namespace

RelayErrorEnvelope relayErrorEnvelopeOf(const QJsonObject& payload) {
  // An unreadable payload becomes a default envelope, so callers have no absent case to handle.
  return network::WsError::read(network::WsEvent{QStringLiteral("error"), payload}).value_or(RelayErrorEnvelope{});
}

std::optional<SendHoldRefusal> sendHoldRefusal(const RelayErrorEnvelope& error) {
  std::optional<SendHoldReason> reason;
  if (error.code == QLatin1String("rate_limited")) reason = SendHoldReason::rateLimited;
  if (error.code == QLatin1String("try_again")) reason = SendHoldReason::tryAgain;
  if (!reason || !error.clientMsgId || error.clientMsgId->isEmpty()) return std::nullopt;
  // A missing, zero or negative wait takes the default: 0 gives 5000 ms, 12 gives 12000 ms.
  const qint64 seconds =
      error.retryAfterSeconds && *error.retryAfterSeconds > 0 ? *error.retryAfterSeconds : kDefaultHoldSeconds;
  return SendHoldRefusal{*error.clientMsgId, Millis(seconds * 1000), *reason};
}

std::optional<crypto::RelayDevices> relayDevicesOf(const QJsonObject& mismatch) {
  const QJsonValue users = mismatch.value(QLatin1String("users"));
  if (!users.isArray() || users.toArray().isEmpty()) return std::nullopt;
  crypto::RelayDevices out;
  for (const QJsonValue& entry : users.toArray()) {
    if (!entry.isObject()) return std::nullopt;
    const QJsonObject user = entry.toObject();
    const QJsonValue id = user.value(QLatin1String("user_id"));
    if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
    const QJsonValue active = user.value(QLatin1String("active_device_ids"));
    QList<qint64> devices;
    // A missing key leaves the user with no devices, but an explicit null is not undefined and
    // rejects the payload.
    if (!active.isUndefined()) {
      if (!active.isArray()) return std::nullopt;
      for (const QJsonValue& device : active.toArray()) {
        // One bad number rejects everything: [3, 0] gives an absent result, not device 3 alone.
        if (!json::isInteger(device) || device.toDouble() < 1) return std::nullopt;
        devices.append(json::toInteger(device));
      }
    }
    out.append({id.toString(), devices});
  }
  return out;
}

bool isPassingFailure(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const network::DeviceGone&) {
    // Caught ahead of ApiException, so this outcome holds whatever status the error carries.
    return false;
  } catch (const network::ApiException& e) {
    return !e.statusCode() || *e.statusCode() == 429 || *e.statusCode() >= 500;
  } catch (...) {
  }
  // Reached by a null pointer and by exceptions of other types.
  return false;
}

}  // namespace ravok::sync
