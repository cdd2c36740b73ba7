/*
 * Turns received call frames into events, and seals and sends the frames of the local side. A
 * frame enters through handleInbound and runs in receive: a control is published at once, while an
 * invite or key is checked for sender, age and repeats, opened, checked for repeats again and
 * handed to deliver. deliver publishes to the listeners or parks the event in pending_, which
 * listenEvents drains. recent_ is the memory behind both repeat checks and gains an entry only
 * after a successful opening. Outbound, the seed is copied first, then sealed by sealFor, and one
 * frame carries the result.
 */
#include "core/roommedia/call_signaling_service.h"

#include <QJsonArray>
#include <algorithm>
#include <array>
#include <limits>

#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/crypto/building_blocks.h"
#include "core/crypto/crypto_errors.h"
#include "core/network/ws_events.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

namespace {

// Indexed by the value of CallControlType in both directions, so the order must follow the enum:
// busy is 2 and gives "call_busy". A new enumerator needs its name at the same position.
constexpr std::array<const char*, 5> kControlWireNames = {"call_accept", "call_decline", "call_busy", "call_cancel",
                                                          "call_hangup"};

// A missing key and a value that is not a string both give nullopt; an empty string counts as
// present.
std::optional<QString> textAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

// The service's numbers are outside input: read within qint64, never cast past it.
std::optional<qint64> integerAt(const QJsonObject& o, const char* key) {
  return json::looseNumber(o, QLatin1String(key));
}

// A message type is an int: one beyond it names no type (and must not wrap into one).
std::optional<int> typeAt(const QJsonObject& o, const char* key) {
  const std::optional<qint64> n = integerAt(o, key);
  // With a 32-bit int, 4294967308 would otherwise narrow to 12 and pass for a real type.
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*n);
}

// The seed's copy is wiped however the send ends.
struct WipeOnExit {
  // A reference to the coroutine's own parameter, so the guard must be declared after it and
  // before the first wait; the destructor then also runs when a wait throws.
  QByteArray& bytes;
  ~WipeOnExit() { crypto::wipeBytes(bytes); }
};

}  // namespace

// The name goes into log lines and into the repeat key, and is not the wire name.
QString nameOf(CallSignalEventType type) {
  return type == CallSignalEventType::invite ? QStringLiteral("invite") : QStringLiteral("key");
}

QString wireNameOf(CallControlType type) { return QString::fromLatin1(kControlWireNames[std::size_t(type)]); }

// The match is exact, including case. No match is an ordinary result: receive then tries the two
// sealed types.
std::optional<CallControlType> callControlTypeOf(const QString& wireName) {
  for (std::size_t i = 0; i < kControlWireNames.size(); ++i) {
    if (wireName == QLatin1String(kControlWireNames[i])) return CallControlType(i);
  }
  return std::nullopt;
}

CallSignalingService::CallSignalingService(Dependencies deps) : deps_(std::move(deps)) {}

CallSignalingService::~CallSignalingService() = default;

void CallSignalingService::handleInbound(const QJsonObject& payload, const QString& type) {
  // receive takes both arguments by value, so the caller's references may end while the frame is
  // still being opened.
  runDetached(QStringLiteral("receiving a call frame"), receive(payload, type));
}

QCoro::Task<void> CallSignalingService::receive(QJsonObject payload, QString type) {
  const std::optional<QString> fromUser = textAt(payload, "from_user");
  const std::optional<QString> conversationId = textAt(payload, "conversation_id");
  if (!fromUser || !conversationId) co_return;
  // A missing call id does not drop the frame. It becomes empty, and an empty id skips both repeat
  // checks below.
  const QString callId = textAt(payload, "call_id").value_or(QString());

  // Controls are published on the turn they arrive, in their order; the state machine matches
  // sender, conversation and call.
  if (const auto control = callControlTypeOf(type)) {
    // No wait may be placed before this point, or a later control could overtake an earlier one.
    controls_.publish(CallControlEvent{*control, *conversationId, callId, *fromUser});
    co_return;
  }
  CallSignalEventType kind;
  if (type == QLatin1String("call_invite")) {
    kind = CallSignalEventType::invite;
  } else if (type == QLatin1String("call_key")) {
    kind = CallSignalEventType::key;
  } else {
    co_return;
  }

  // The service may be destroyed while this coroutine is suspended. alive_ goes with it, so after
  // a wait the weak pointer must be tested before a member is touched.
  const std::weak_ptr<int> alive = alive_;
  const std::optional<QString> ownUser = co_await deps_.signedIn->getUserId();
  if (alive.expired()) co_return;
  const std::optional<QString> ciphertext = textAt(payload, "ciphertext");
  const std::optional<qint64> fromDevice = integerAt(payload, "from_device");
  const std::optional<int> messageType = typeAt(payload, "msg_type");
  // Frames from the signed-in user are dropped. When the own id is unknown, that test is passed
  // over and the frame goes on.
  if (!ciphertext || !fromDevice || !messageType || (ownUser && *fromUser == *ownUser)) co_return;

  // The ring is over once it is 45 s old on the service's time line: "sent_at" is the service's
  // clock, so it is compared with this device's estimate of that clock, not its own.
  if (kind == CallSignalEventType::invite) {
    // An invite without a readable "sent_at" is not aged at all, and a key never is.
    if (const auto sentAt = integerAt(payload, "sent_at")) {
      const qint64 serviceNow =
          deps_.serviceClock ? deps_.serviceClock->estimatedServerNow().toMSecsSinceEpoch() : deps_.clock->nowMs();
      // Compared so that no sent time, however far back, overflows the age.
      if (*sentAt < serviceNow - kRingAgeMs) co_return;
    }
  }

  // The kind is part of the key, so "c1:key" is not taken for a repeat of "c1:invite".
  const QString repeatKey = callId + QLatin1Char(':') + nameOf(kind);
  if (!callId.isEmpty()) {
    forgetExpired();
    // Checked before opening to spare the work on a known repeat. Nothing is recorded here, so a
    // frame that fails to open does not block a later one of the same call.
    if (seen(repeatKey)) co_return;
  }

  const QString what = nameOf(kind);
  crypto::SecretBytes seed;
  // The outcome is carried out of the try block, so that alive_ is tested before the failure
  // handling reaches into deps_.
  std::exception_ptr failure;
  bool pinRefused = false;
  try {
    const QByteArray sealed = QByteArray::fromBase64(ciphertext->toLatin1());
    const calls::SeedDoor door =
        kind == CallSignalEventType::invite ? calls::SeedDoor::callInvite : calls::SeedDoor::callKey;
    seed = co_await deps_.crypto->unwrapFromSender(sealed, door, textAt(payload, "message_id"), *messageType,
                                                   *fromDevice, *fromUser);
  } catch (const calls::AlreadyOpened&) {
    log::debug(logCategory(), QStringLiteral("call %1 %2 in conversation %3 from %4 device %5 was opened on this "
                                             "device before; dropped as a repeat")
                                  .arg(what, callId, *conversationId, *fromUser)
                                  .arg(*fromDevice));
    co_return;
  } catch (const crypto::StrictCheckRefused& refused) {
    // A refused key pin was logged where it was refused.
    if (refused.reason() == QLatin1String("pin"))
      pinRefused = true;
    else
      failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) co_return;
  if (failure) {
    log::debug(logCategory(), QStringLiteral("WARNING call %1 in conversation %2 from %3 device %4 could not be "
                                             "decrypted: %5")
                                  .arg(what, *conversationId, *fromUser)
                                  .arg(*fromDevice)
                                  .arg(describeException(failure)));
    // Only a failed invite leaves a missed call; a failed key ends with the log line.
    if (kind == CallSignalEventType::invite) deps_.missedCalls->unknownCaller(callId, *conversationId);
    co_return;
  }
  // Ends without a missed call and without a second log line.
  if (pinRefused) co_return;

  CallSignalEvent event;
  event.type = kind;
  event.fromUser = *fromUser;
  event.fromDevice = *fromDevice;
  event.conversationId = *conversationId;
  event.callId = callId;
  // Copies of the event, waiting or published, share this one read-only seed instead of
  // duplicating the secret.
  event.seed = std::make_shared<const crypto::SecretBytes>(std::move(seed));
  event.keyVersion = integerAt(payload, "key_version").value_or(0);
  // Only the JSON value true turns video on; 1 or "true" leave it off.
  event.video = payload.value(QLatin1String("video")) == QJsonValue(true);

  if (!callId.isEmpty()) {
    // A twin opened while this one waited was recorded meanwhile.
    forgetExpired();
    // Two copies of one invite can both pass the first check and wait in unwrapFromSender. The
    // first to return records its key and the second stops here. No wait may come between this
    // check and the recording, or both would be delivered.
    if (seen(repeatKey)) co_return;
    // Entries are appended as they are recorded, so the front is the oldest and makes room for the
    // 65th.
    if (int(recent_.size()) >= kRepeatLimit) recent_.erase(recent_.begin());
    recent_.emplace_back(repeatKey, deps_.clock->nowMs());
  }
  deliver(event);
}

void CallSignalingService::deliver(const CallSignalEvent& event) {
  if (events_.hasListeners()) {
    events_.publish(event);
    return;
  }
  // Without a listener the newest events are kept: a 17th pushes out the first.
  if (int(pending_.size()) >= kPendingLimit) pending_.erase(pending_.begin());
  pending_.push_back(event);
}

Subscription CallSignalingService::listenEvents(std::function<void(const CallSignalEvent&)> listener) {
  // Read before listening, since afterwards the new listener itself would be counted.
  const bool first = !events_.hasListeners();
  Subscription subscription = events_.listen(std::move(listener));
  if (first) {
    // pending_ is emptied before publishing, so a listener that calls back in finds nothing to
    // drain twice. The waiting events reach the listener before the caller holds the subscription.
    const std::vector<CallSignalEvent> waiting = std::exchange(pending_, {});
    for (const CallSignalEvent& event : waiting) events_.publish(event);
  }
  return subscription;
}

void CallSignalingService::forgetExpired() {
  const qint64 now = deps_.clock->nowMs();
  // An entry exactly 45000 ms old still counts as a repeat; at 45001 ms it is forgotten.
  std::erase_if(recent_, [now](const auto& entry) { return now - entry.second > kRepeatWindowMs; });
}

// Looks at the key alone and not at the age, so callers run forgetExpired first.
bool CallSignalingService::seen(const QString& key) const {
  return std::any_of(recent_.begin(), recent_.end(), [&key](const auto& entry) { return entry.first == key; });
}

void CallSignalingService::handleRelayError(const QJsonObject& payload) {
  const std::optional<network::WsError> error =
      network::WsError::read(network::WsEvent{QStringLiteral("error"), payload});
  // Without a call id there is no ring the error could be matched to. Codes other than the two
  // below are ignored.
  if (!error || !error->callId || error->callId->isEmpty()) return;
  if (error->code == QLatin1String("try_again")) ringRefusals_.publish(*error->callId);
  if (error->code == QLatin1String("PEER_BLOCKED")) ringBlocks_.publish(*error->callId);
}

// Devices are sealed one after another, which keeps the recipients in list order. If one sealing
// throws, no array is returned and the caller sends nothing, not even to the devices already done.
QCoro::Task<QJsonArray> CallSignalingService::sealFor(QList<qint64> deviceIds, QString userId, QByteArray seed) {
  WipeOnExit wipe{seed};
  QJsonArray recipients;
  for (const qint64 deviceId : deviceIds) {
    const calls::PairwiseSeal::Sealed sealed =
        co_await deps_.crypto->wrapForRecipient(crypto::PayloadKind::callSeed, deviceId, userId, seed);
    recipients.append(QJsonObject{{"user_id", userId},
                                  {"device_id", deviceId},
                                  {"ciphertext", QString::fromLatin1(sealed.ciphertext.toBase64())},
                                  {"msg_type", sealed.messageType}});
  }
  co_return recipients;
}

QCoro::Task<bool> CallSignalingService::sendInvite(QString callId, QString conversationId, QString peerUserId,
                                                   crypto::ByteView seed, bool video) {
  // Not a coroutine: the seed is copied before anything waits, so the caller's view may go.
  return inviteWith(std::move(callId), std::move(conversationId), std::move(peerUserId), seed.toByteArray(), video);
}

QCoro::Task<bool> CallSignalingService::inviteWith(QString callId, QString conversationId, QString peerUserId,
                                                   QByteArray seed, bool video) {
  // Stands before the device list is fetched, so the seed is wiped also when that fails or comes
  // back empty.
  WipeOnExit wipe{seed};
  const QList<qint64> devices = co_await deps_.devices(peerUserId);
  if (devices.isEmpty()) co_return false;
  const QJsonArray recipients = co_await sealFor(devices, peerUserId, seed);
  deps_.socket->sendCallSignal(callId, conversationId, recipients, QStringLiteral("call_invite"), video);
  co_return true;
}

QCoro::Task<void> CallSignalingService::sendOwnKey(QString callId, QString conversationId, qint64 deviceId,
                                                   QString userId, crypto::ByteView seed) {
  // Like sendInvite this is no coroutine: the seed is copied in the caller's turn, before
  // ownKeyWith can suspend.
  return ownKeyWith(std::move(callId), std::move(conversationId), deviceId, std::move(userId), seed.toByteArray());
}

QCoro::Task<void> CallSignalingService::ownKeyWith(QString callId, QString conversationId, qint64 deviceId,
                                                   QString userId, QByteArray seed) {
  WipeOnExit wipe{seed};
  // A list of one lets the key take the same sealing path as an invite while reaching only this
  // device.
  QList<qint64> one{deviceId};
  const QJsonArray recipients = co_await sealFor(std::move(one), userId, seed);
  deps_.socket->sendCallSignal(callId, conversationId, recipients, QStringLiteral("call_key"));
}

void CallSignalingService::sendCallControl(const QString& callId, const QString& conversationId, const QString& toUser,
                                           CallControlType type) {
  // Controls carry no seed, so nothing is sealed or awaited, and a socket failure reaches the
  // caller directly.
  deps_.socket->sendCallControl(callId, conversationId, toUser, wireNameOf(type));
}

void CallSignalingService::notifyNativeAccept(const QString& callId) {
  // An empty id names no call and is dropped here rather than in each listener.
  if (!callId.isEmpty()) nativeAccepts_.publish(callId);
}

void CallSignalingService::notifyNativeDecline(const QString& callId) {
  if (!callId.isEmpty()) nativeDeclines_.publish(callId);
}

}  // namespace ravok::roommedia
