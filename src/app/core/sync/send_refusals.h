#pragma once
// The service's answers that refuse a queued send, as the outbox reads them: an "error" that asks
// the app to slow down or to try again holds the send for a while; "ACCOUNT_DELETED" and
// "PEER_BLOCKED" fail it as sent to a gone peer; any other code fails it. A "device_set_mismatch"
// names each user's current devices, for which the send is sealed again. A send that too many
// others are held beside is handed back to a composer of its conversation as a ReturnedSend.
//
// Also which failures of re-addressing pass (the service did not answer, or answered 429 or 5xx,
// on a device list or a key bundle): such a send stays queued and is retried.
//
// Pure values and functions; any thread.

#include <QJsonObject>
#include <QString>
#include <exception>
#include <optional>

#include "core/base/clock.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/ws_events.h"

namespace ravok::sync {

// The reading of an "error" payload, shared with the call signalling.
using RelayErrorEnvelope = network::WsError;
// Each key of another JSON type than its own counts as absent; a number is cut to an integer.
RelayErrorEnvelope relayErrorEnvelopeOf(const QJsonObject& payload);

// In this order.
enum class SendHoldReason { rateLimited, tryAgain };

struct SendHoldRefusal {
  QString clientMsgId;
  Millis retryAfter{0};
  SendHoldReason reason = SendHoldReason::rateLimited;
  bool operator==(const SendHoldRefusal&) const = default;
};

// "rate_limited" or "try_again" naming a send: held for "retry_after_seconds" when above 0, else
// for 5 seconds. Absent for any other code and without a client message id.
std::optional<SendHoldRefusal> sendHoldRefusal(const RelayErrorEnvelope& error);

// What a composer gets back: the text of a send that was withdrawn, to put into its draft.
struct ReturnedSend {
  QString conversationId;
  QString text;
  std::optional<QString> replyToId;
  SendHoldReason reason = SendHoldReason::rateLimited;
  bool operator==(const ReturnedSend&) const = default;
};

// The users a "device_set_mismatch" names with their current device ids, or absent when the
// payload is unusable: "users" not a non-empty list, or an entry that is not an object with a
// non-empty text "user_id" and, when present, a list of whole device numbers "active_device_ids".
std::optional<crypto::RelayDevices> relayDevicesOf(const QJsonObject& mismatch);

// A failure that may pass: no answer from the service, or 429 or 5xx. A device that is gone
// (404 on its bundle) and every other failure are definite.
bool isPassingFailure(const std::exception_ptr& error);

}  // namespace ravok::sync
