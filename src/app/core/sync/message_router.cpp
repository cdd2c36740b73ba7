/*
 * Takes socket events while the router is running and turns each into a call: a launched coroutine
 * where waiting is needed, a direct call for the voice, call and friend presence services.
 * Handlers read the JSON, wait for the services that store or fetch, and where an acknowledgement
 * is due hand the id to safeAck only after that work has returned, so an exception on the way
 * skips it. Launched coroutines can outlive the router, so each checks a QPointer before touching
 * it again after a wait. start() opens the gate; stop() shuts it for new events but leaves
 * launched handlers to finish.
 */
#include "core/sync/message_router.h"

#include <QPointer>
#include <array>

#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/storage/community_cache.h"
#include "core/sync/send_refusals.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using network::WsConnectionState;

// An exception_ptr shows its type only when rethrown, so the test is a catch clause, which also
// matches derived types. Null is answered first because std::rethrow_exception must not be given a
// null pointer.
bool isUnknownConversation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const UnknownConversationException&) {
    return true;
  } catch (...) {
  }
  return false;
}

// One error can answer to both this test and isUnknownConversation, since catching by base
// reference also catches derived types. handleSecretMessage asks both for that reason.
bool isSenderNotInScope(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const SenderNotInScopeException&) {
    return true;
  } catch (...) {
  }
  return false;
}

// "message_id" when it is a text.
std::optional<QString> ackIdOf(const std::optional<QJsonObject>& payload) {
  // An event without a payload has no id, so handlers whose payload is optional can call this
  // without a check of their own.
  if (!payload) return std::nullopt;
  return json::looseText(*payload, QStringLiteral("message_id"));
}

// These types share one entry point, so the type is passed along with the payload. A call event
// missing from this list is not handed to handleInbound.
const std::array<const char*, 7> kCallTypes = {"call_invite", "call_key",    "call_accept", "call_decline",
                                               "call_busy",   "call_cancel", "call_hangup"};

}  // namespace

// clock_ is initialised from deps_, not from the parameter, which has been moved from by then.
// This relies on deps_ being declared before clock_, because members are initialised in
// declaration order. Neighbours left out are pointed at the router's own noop_, so handlers can
// call them with no null test.
MessageRouter::MessageRouter(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)), clock_(deps_.clock ? *deps_.clock : Clock::system()) {
  if (!deps_.messageNotifier) deps_.messageNotifier = &noop_;
  if (!deps_.friendNotifier) deps_.friendNotifier = &noop_;
  if (!deps_.channelNotifier) deps_.channelNotifier = &noop_;
  if (!deps_.viewing) deps_.viewing = &noop_;
  if (!deps_.calls) deps_.calls = &noop_;
  if (!deps_.voice) deps_.voice = &noop_;
  // With no setting given, read receipts count as on. handleReceipt calls the function for each
  // receipt, so a changed setting takes effect with the next one.
  if (!deps_.readReceiptsOn) deps_.readReceiptsOn = [] { return true; };
}

// QObject removes its connections itself, but only in its own destructor, after this class's
// members are gone. Disconnecting here keeps a signal from reaching a half-destroyed router.
MessageRouter::~MessageRouter() {
  disconnect(eventSubscription_);
  disconnect(stateSubscription_);
}

// Calling this twice does not deliver events twice: the old event subscription is dropped before
// the new one is made, and an existing state subscription is kept. The body never suspends and
// QCoro tasks start eagerly, so both subscriptions stand when the call returns.
QCoro::Task<void> MessageRouter::start() {
  disconnect(eventSubscription_);
  running_ = true;
  eventSubscription_ = connect(deps_.socket, &network::WsManager::eventReceived, this, &MessageRouter::onWsEvent);
  if (!stateSubscription_) {
    const WsConnectionState now = deps_.socket->state();
    // The socket may have connected before the router subscribed. Connected or Reconnecting counts
    // as an earlier connection, so the next Connected nudges the permissions; from Connecting or
    // Disconnected, a first Connected that follows directly does not.
    hadConnection_ = now == WsConnectionState::Connected || now == WsConnectionState::Reconnecting;
    stateSubscription_ = connect(deps_.socket, &network::WsManager::stateChanged, this, &MessageRouter::onStateChanged);
  }
  co_return;
}

// Leaves both handles empty, which makes a later start() subscribe to the state again and work out
// hadConnection_ afresh. Handlers already launched are not cancelled and may still write and
// acknowledge.
QCoro::Task<void> MessageRouter::stop() {
  running_ = false;
  disconnect(eventSubscription_);
  disconnect(stateSubscription_);
  eventSubscription_ = {};
  stateSubscription_ = {};
  co_return;
}

// hadConnection_ is read before it is set, so a first Connected only tops up the prekeys, while
// Reconnecting followed by Connected tops up and nudges. Disconnected sets the flag too, so the
// Connected after a failed first attempt also nudges.
void MessageRouter::onStateChanged(WsConnectionState state) {
  switch (state) {
    case WsConnectionState::Connected:
      launch(QStringLiteral("the prekey top-up"), topUp());
      if (hadConnection_) deps_.permissionsNudge->reconnected();
      hadConnection_ = true;
      break;
    case WsConnectionState::Disconnected:
    case WsConnectionState::Reconnecting:
      hadConnection_ = true;
      break;
    case WsConnectionState::Connecting:
      break;
  }
}

QCoro::Task<void> MessageRouter::topUp() { co_await deps_.topUp->topUpIfNeeded(); }

// Keeps handlersRunning_ in step and contains a handler's exceptions. The task has already run up
// to its first suspension when it arrives here, because QCoro tasks start eagerly; an exception
// thrown that early is held in the task and comes out at the co_await below, so it is logged like
// a later one.
void MessageRouter::launch(const QString& what, QCoro::Task<void> task) {
  ++handlersRunning_;
  QPointer<MessageRouter> self(this);
  // The lambda captures nothing on purpose. A coroutine's parameters are moved into its frame,
  // while captures would belong to the local lambda object and be gone once launch returns.
  auto run = [](QPointer<MessageRouter> self, QString what, QCoro::Task<void> task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      log::failure(logCategory(), what, describeException(std::current_exception()));
    }
    // Reached after success and failure alike. If the router was destroyed meanwhile, its counter
    // went with it.
    if (self) --self->handlersRunning_;
  };
  runDetached(what, run(self, what, std::move(task)));
}

// Swallowing the exception also keeps a lost connection from turning a handler whose writes
// succeeded into a logged failure, and from stopping the notification that follows the
// acknowledgement in handleInboundMessage.
void MessageRouter::safeAck(const QString& messageId) {
  try {
    deps_.socket->sendAck({messageId});
  } catch (...) {
    // Not connected: the service hands the event over again.
  }
}

QCoro::Task<std::optional<QString>> MessageRouter::ownUserId() {
  return ownUserRead_.run([this] { return deps_.signedIn->getUserId(); });
}

QCoro::Task<std::optional<qint64>> MessageRouter::ownDeviceId() {
  return ownDeviceRead_.run([this] { return deps_.signedIn->getDeviceId(); });
}

QCoro::Task<void> MessageRouter::applyIdentityUpsert(std::optional<UserIdentityUpsert> upsert) {
  if (!upsert) co_return;
  co_await deps_.faces->upsertNames(upsert->userId, upsert->displayName, upsert->username);
}

// The tests run in order and each match returns, so an event reaches at most one handler. A type
// that matches nothing falls off the end, unlogged and unacknowledged.
void MessageRouter::onWsEvent(const network::WsEvent& event) {
  if (!running_) return;
  const QString& type = event.type;
  const std::optional<QJsonObject>& payload = event.payload;
  const auto is = [&type](const char* word) { return type == QLatin1String(word); };
  const QString what = QStringLiteral("handling \"%1\"").arg(type);

  // Events that may come without a payload.
  if (is("prekeys_low")) return launch(what, topUp());
  if (is("own_profile_changed")) return launch(what, handleOwnProfileChanged(payload));
  if (is("user_deleted")) return launch(what, handleUserDeleted(payload));
  if (is("block_changed")) return launch(what, handleBlockChanged(payload));

  // The handlers below need an object, so a bare event of these types is dropped. They take it by
  // value: p refers into the event, which may be gone once a handler has suspended.
  if (!payload) return;
  const QJsonObject& p = *payload;
  if (is("new_message")) return launch(what, handleInboundMessage(p));
  if (is("secret_message")) return launch(what, handleSecretMessage(p));
  if (is("secret_readers")) return launch(what, handleSecretReaders(p));
  if (is("receipt")) return launch(what, handleReceipt(p));
  if (is("member_changed")) return launch(what, handleMemberChanged(p));
  if (is("group_created")) return launch(what, handleGroupCreated(p));
  if (is("direct_created")) return launch(what, handleDirectCreated(p));
  if (is("group_updated")) return launch(what, handleGroupUpdated(p));
  if (is("device_changed")) return launch(what, handleDeviceChanged(p));
  if (is("friendship_changed")) return launch(what, handleFriendshipChanged(p));
  if (is("device_set_mismatch")) return launch(what, handleDeviceSetMismatch(p));
  if (is("voice_presence")) return launch(what, handleVoicePresence(p));
  // The friend presence, voice and call services are called in place, so nothing is launched or
  // counted in handlersRunning_ for them, and no acknowledgement is sent from here.
  if (is("friend_presence")) return deps_.friendPresence->apply(p);
  if (is("voice_key")) return deps_.voice->handleInboundKey(p);
  if (is("server_permissions_changed")) return launch(what, handleServerPermissionsChanged(p));
  if (is("voice_disconnected")) return deps_.voice->handleInboundDisconnected(p);
  if (is("voice_moved")) return deps_.voice->handleInboundMoved(p);
  if (is("voice_channel_closed")) return deps_.voice->handleInboundChannelClosed(p);
  for (const char* call : kCallTypes) {
    if (is(call)) return deps_.calls->handleInbound(p, type);
  }
  if (is("error")) return deps_.calls->handleRelayError(p);
}

QCoro::Task<bool> MessageRouter::confirmedFocus() {
  const AppWindowState state = co_await deps_.window->confirmedWindowState();
  co_return state == AppWindowState::focused;
}

// Gathers what the intake needs first: the sender's names, the server time, the own id and whether
// the user is looking at the conversation. The plan that comes back decides the acknowledgements
// and the notification.
QCoro::Task<void> MessageRouter::handleInboundMessage(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  const auto present = [&payload](const char* key) { return payload.contains(QLatin1String(key)); };
  // A message lacking one of these keys is dropped unacknowledged. contains() tests presence only,
  // so a key holding JSON null passes here and is left to the readers below. The names,
  // from_device and key_hand_out may be absent.
  if (!present("conversation_id") || !present("from_user") || !present("ciphertext") || !present("msg_type") ||
      !present("message_id") || !present("server_ts")) {
    co_return;
  }
  InboundMessage message;
  message.conversationId = json::text(payload, QStringLiteral("conversation_id"));
  message.senderUserId = json::text(payload, QStringLiteral("from_user"));
  message.messageId = json::text(payload, QStringLiteral("message_id"));
  message.ciphertext = json::base64(payload, QStringLiteral("ciphertext"));
  message.messageType = int(json::number(payload, QStringLiteral("msg_type")));
  const qint64 serverTs = json::number(payload, QStringLiteral("server_ts"));
  const std::optional<QString> username = json::optText(payload, QStringLiteral("from_username"));
  const std::optional<QString> displayName = json::optText(payload, QStringLiteral("from_display_name"));
  // A message without a usable from_device counts as sent from device 1.
  message.senderDeviceId = json::looseNumber(payload, QStringLiteral("from_device")).value_or(1);
  const std::optional<QString> handOut = json::looseText(payload, QStringLiteral("key_hand_out"));
  // An empty hand-out is treated like a missing one, so keyHandOut keeps its default.
  if (handOut && !handOut->isEmpty()) message.keyHandOut = json::base64(payload, QStringLiteral("key_hand_out"));

  if (probe_) probe_(RouterProbe::received, message.messageId);
  co_await applyIdentityUpsert(identityUpsertFrom(message.senderUserId, username, displayName));
  if (!self) co_return;
  deps_.clockAlign->noteServerTime(serverTs);
  message.serverTime = QDateTime::fromMSecsSinceEpoch(serverTs);
  InboundIntakeContext context;
  context.ownUserId = co_await ownUserId();
  if (!self) co_return;
  // Viewing takes both an open conversation and a window confirmed as focused. The window is asked
  // only when the first holds, which spares the wait for other messages.
  if (deps_.viewing->isViewingConversation(message.conversationId)) {
    context.viewing = co_await confirmedFocus();
    if (!self) co_return;
  }

  InboundPlan plan;
  // The bound is tested after the intake, so the sixth failure ends the loop without another
  // delay: six intakes with five waits between them, one second of waiting in all. Any other
  // failure, or any other kind of plan, leaves at once.
  for (int attempt = 1;; ++attempt) {
    plan = co_await deps_.processor->intake(message, context);
    if (!self) co_return;
    if (plan.kind != InboundPlanKind::failed || !isUnknownConversation(plan.error) || attempt >= kIntakeAttempts) {
      break;
    }
    co_await clock_.delay(kIntakeSpacing);
    if (!self) co_return;
  }
  // A failure is logged but does not return: the plan still says whether the message is to be
  // acknowledged.
  if (plan.kind == InboundPlanKind::failed && plan.error) {
    log::debug(logCategory(),
               QStringLiteral("message %1 not taken in: %2").arg(message.messageId, describeException(plan.error)));
  }
  if (probe_) probe_(RouterProbe::committed, message.messageId);
  if (plan.acknowledge) safeAck(message.messageId);
  // These ids are acknowledged whatever plan.acknowledge says about the message itself.
  for (const QString& further : plan.furtherIds) safeAck(further);
  if (probe_) probe_(RouterProbe::acknowledged, message.messageId);

  // Blocking is looked at only here, after the acknowledgement, so it silences the notification
  // without holding the message back. A change from a blocked sender still reaches afterChange,
  // with notify false.
  if (plan.kind == InboundPlanKind::stored && plan.notify && plan.stored &&
      !deps_.blocks->isBlocked(plan.stored->senderUserId)) {
    co_await deps_.messageNotifier->showForStoredMessage(*plan.stored);
  } else if (plan.kind == InboundPlanKind::changed) {
    const bool notify = plan.notify && !deps_.blocks->isBlocked(message.senderUserId);
    co_await deps_.messageNotifier->afterChange(message.conversationId, notify);
  }
}

// Differs from handleInboundMessage in how it recovers: rather than waiting for the missing
// conversation to arrive, it fetches the server's channels and tries once more. message_id is not
// among the required keys; without it the message is taken in but cannot be acknowledged.
QCoro::Task<void> MessageRouter::handleSecretMessage(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  for (const char* key : {"channel_id", "client_msg_id", "from_user", "ciphertext", "msg_type", "server_ts"}) {
    if (!payload.contains(QLatin1String(key))) co_return;
  }
  SecretInboundMessage message;
  message.channelId = json::text(payload, QStringLiteral("channel_id"));
  message.clientMessageId = json::text(payload, QStringLiteral("client_msg_id"));
  message.senderUserId = json::text(payload, QStringLiteral("from_user"));
  message.ciphertext = json::base64(payload, QStringLiteral("ciphertext"));
  message.messageType = int(json::number(payload, QStringLiteral("msg_type")));
  const qint64 serverTs = json::number(payload, QStringLiteral("server_ts"));
  message.senderDeviceId = json::looseNumber(payload, QStringLiteral("from_device")).value_or(1);
  const std::optional<QString> handOut = json::looseText(payload, QStringLiteral("key_hand_out"));
  if (handOut && !handOut->isEmpty()) message.keyHandOut = json::base64(payload, QStringLiteral("key_hand_out"));
  const std::optional<QString> messageId = json::optText(payload, QStringLiteral("message_id"));
  const std::optional<QString> serverId = json::looseText(payload, QStringLiteral("server_id"));

  deps_.clockAlign->noteServerTime(serverTs);
  message.serverTime = QDateTime::fromMSecsSinceEpoch(serverTs);
  SecretIntakeContext context;
  context.ownUserId = co_await ownUserId();
  if (!self) co_return;
  const std::optional<qint64> ownDevice = co_await ownDeviceId();
  if (!self) co_return;
  // An unknown own device becomes 0, which differs from the 1 given to a sender without
  // from_device, so two missing values do not look like the same device.
  context.ownDeviceId = ownDevice.value_or(0);
  if (deps_.viewing->isViewingChannel(message.channelId)) {
    context.viewing = co_await confirmedFocus();
    if (!self) co_return;
  }

  SecretInboundPlan plan = co_await deps_.processor->secretIntake(message, context);
  if (!self) co_return;
  // The intake is repeated only once, and the second plan replaces the first for everything below.
  // Without server_id there is nothing to fetch, and an error that also says the sender is not in
  // scope does not start a fetch.
  if (serverId && isUnknownConversation(plan.error) && !isSenderNotInScope(plan.error)) {
    co_await deps_.secretNotices->refetchChannels(*serverId);
    if (!self) co_return;
    plan = co_await deps_.processor->secretIntake(message, context);
    if (!self) co_return;
  }
  if (plan.acknowledge && messageId) safeAck(*messageId);
  if (plan.stored && !plan.stored->fromSelf) {
    // s refers into plan, which lives in the coroutine's frame and so stays valid across the wait.
    const SecretStoredMessage& s = *plan.stored;
    co_await deps_.channelNotifier->notifySecret(s.channelId, s.mentionsMe, s.rowId, s.senderUserId, s.body);
  }
  if (plan.outcome == SecretIntakeOutcome::changed) co_await deps_.channelNotifier->secretChanged(message.channelId);
}

QCoro::Task<void> MessageRouter::handleSecretReaders(QJsonObject payload) {
  QPointer<MessageRouter> self(this);
  co_await deps_.secretNotices->apply(payload);
  if (!self) co_return;
  if (const auto id = ackIdOf(payload)) safeAck(*id);
}

// Only the event's id is used; the profile itself is read afresh. A bare event therefore still
// causes the reread but has nothing to acknowledge.
QCoro::Task<void> MessageRouter::handleOwnProfileChanged(std::optional<QJsonObject> payload) {
  QPointer<MessageRouter> self(this);
  co_await deps_.friendsSync->rereadOwnProfile();
  if (!self) co_return;
  if (const auto id = ackIdOf(payload)) safeAck(*id);
}

// An event without a usable user_id changes nothing but is still acknowledged, so the service need
// not deliver it again. If either write throws, the acknowledgement is skipped.
QCoro::Task<void> MessageRouter::handleUserDeleted(std::optional<QJsonObject> payload) {
  QPointer<MessageRouter> self(this);
  const std::optional<QString> user = payload ? json::looseText(*payload, QStringLiteral("user_id")) : std::nullopt;
  if (user && !user->isEmpty()) {
    co_await deps_.faces->markDeleted(*user);
    if (!self) co_return;
    co_await deps_.blocks->drop(*user);
    if (!self) co_return;
  }
  if (const auto id = ackIdOf(payload)) safeAck(*id);
}

QCoro::Task<void> MessageRouter::handleBlockChanged(std::optional<QJsonObject> payload) {
  QPointer<MessageRouter> self(this);
  if (payload) {
    const QJsonValue user = payload->value(QLatin1String("user_id"));
    const QJsonValue blocked = payload->value(QLatin1String("blocked"));
    // The types are strict: blocked must be a JSON boolean, so 1 or the text "true" changes
    // nothing. Such an event is acknowledged all the same, as a second delivery would be no more
    // readable.
    if (user.isString() && !user.toString().isEmpty() && blocked.isBool()) {
      BlockChangedEnvelope envelope{user.toString(), std::nullopt, blocked.toBool()};
      const std::optional<QString> username = json::looseText(*payload, QStringLiteral("username"));
      if (username && !username->isEmpty()) envelope.username = username;
      co_await deps_.blocks->apply(std::move(envelope));
      if (!self) co_return;
    }
  }
  if (const auto id = ackIdOf(payload)) safeAck(*id);
}

QCoro::Task<void> MessageRouter::handleDeviceSetMismatch(QJsonObject payload) {
  // A mismatch naming a send is the outbox's.
  if (payload.value(QLatin1String("channel_id")).isString() ||
      payload.value(QLatin1String("client_msg_id")).isString()) {
    co_return;
  }
  const QJsonValue users = payload.value(QLatin1String("users"));
  if (!users.isArray() || users.toArray().isEmpty()) co_return;
  crypto::RelayDevices relay;
  // Bad entries are skipped one by one. From an entry with an empty user_id and one for user a,
  // only a is passed on with its device ids; if none is left, the outbox is not called.
  for (const QJsonValue& entry : users.toArray()) {
    if (!entry.isObject()) continue;
    const QJsonObject user = entry.toObject();
    const QJsonValue id = user.value(QLatin1String("user_id"));
    if (!id.isString() || id.toString().isEmpty()) continue;
    relay.append({id.toString(), json::looseNumbers(user.value(QLatin1String("active_device_ids")))});
  }
  if (relay.isEmpty()) co_return;
  co_await deps_.outbox->reAddressQueuedFor(std::move(relay));
}

// The presence store is updated within the call, then each occupant's names are stored by a task
// of their own, so one failed write is logged alone and does not hold up the others.
QCoro::Task<void> MessageRouter::handleVoicePresence(QJsonObject payload) {
  const QList<VoiceOccupant> occupants = deps_.voicePresence->apply(payload);
  for (const VoiceOccupant& o : occupants) {
    launch(QStringLiteral("storing a voice occupant's names"),
           applyIdentityUpsert(identityUpsertFrom(o.userId, o.username, o.displayName)));
  }
  co_return;
}

// The nudge comes first and without condition, so it happens even when server_id is missing.
// Channels are fetched again only for a server that already has a secret channel in the store.
QCoro::Task<void> MessageRouter::handleServerPermissionsChanged(QJsonObject payload) {
  deps_.permissionsNudge->apply(payload);
  const std::optional<QString> serverId = json::looseText(payload, QStringLiteral("server_id"));
  if (!serverId || serverId->isEmpty()) co_return;
  QPointer<MessageRouter> self(this);
  auto query = [](storage::Connection& db) { return storage::cachedSecretChannels(db); };
  const auto channels = co_await deps_.database->run(std::move(query));
  if (!self) co_return;
  const QString server = *serverId;
  const bool cached =
      std::any_of(channels.begin(), channels.end(), [&](const auto& c) { return c.serverId == server; });
  if (cached) co_await deps_.secretNotices->refetchChannels(server);
}

}  // namespace ravok::sync
