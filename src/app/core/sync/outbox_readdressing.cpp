// Re-addressing a send when the service names other devices for its users: a direct message is
// sealed again from its kept payload, a sender-key message keeps its bytes and its key is handed
// to the devices it lacks; either goes out again under the same id.

#include <QJsonArray>
#include <QPointer>
#include <algorithm>

#include "core/base/json_read.h"
#include "core/base/json_write.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/crypto/crypto_errors.h"
#include "core/storage/message_queries.h"
#include "core/storage/outbox_queries.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using storage::Connection;

// Brings a send up to date when its users turn out to have other devices than it was addressed to.
// A mismatch naming one send, or a relay checked against the queued rows, starts a detached pass
// for an id, and passes for the same id take turns through a gate kept in reAddressChains_. A pass
// lets a running attempt end, finds the row among the remembered sends or in the queue, drops the
// cached device lists, rewrites the row according to its wire kind and tries it again. Both wire
// kinds share one failure path, which either queues the row again or fails the message.
QString idsJson(const QStringList& ids) { return json::compactText(QJsonArray::fromStringList(ids)); }

std::optional<storage::OutboxData> queuedRow(Connection& db, const QString& id) {
  auto rows = db.selectRows<storage::OutboxData>("WHERE id = ?", id);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

void OutboxManager::onDeviceSetMismatch(const QJsonObject& payload) {
  // Without a client message id the mismatch is the router's.
  const std::optional<QString> id = json::looseText(payload, QStringLiteral("client_msg_id"));
  if (!id || id->isEmpty()) return;
  std::optional<crypto::RelayDevices> relay = relayDevicesOf(payload);
  if (!relay) {
    log::debug(logCategory(), QStringLiteral("a device set mismatch for %1 names no usable devices").arg(*id));
    return;
  }
  // The payload travels along because reAddress looks in it for a channel_id when it finds no row
  // for the id.
  runDetached(QStringLiteral("re-addressing %1").arg(*id), reAddressInTurn(*id, payload, std::move(*relay)));
}

// Compares the users named in the relay with each queued row and starts a pass for the rows that
// concern one of them. The passes run with queuedOnly set, so a row that leaves the queue before
// its turn is left alone.
QCoro::Task<void> OutboxManager::reAddressQueuedFor(crypto::RelayDevices relay) {
  // This object can be destroyed while a coroutine is suspended, so self is tested after a
  // co_await before members are used again.
  QPointer<OutboxManager> self(this);
  QSet<QString> named;
  for (const auto& [userId, devices] : relay) {
    named.insert(userId);
    senderKeys_.invalidateDeviceCacheForUser(userId);
  }
  auto query = [](Connection& db) { return storage::listPendingOutbox(db); };
  const std::vector<storage::OutboxData> rows = co_await database_.run(std::move(query));
  if (!self) co_return;
  for (const storage::OutboxData& row : rows) {
    QStringList addressed = groupMemberIdsFromJson(row.recipientIds);
    try {
      const OutboxWire wire = decodeOutboxWire(row.ciphertext);
      if (const auto* direct = std::get_if<DirectWire>(&wire)) {
        addressed += direct->addressedTo;
      } else {
        // A sender-key row is matched against the current members as well, so a member who has no
        // target in the row yet still counts as addressed.
        const std::optional<MessageScope> scope = co_await resolver_.resolve(row.conversationId);
        if (!self) co_return;
        if (scope) addressed += scope->memberIds;
      }
    } catch (const OutboxWireError&) {
      // Its own sending attempt fails it; the recipients it names still count.
    }
    // If the relay names b and c, a row addressed to a and b is affected, while one addressed to a
    // alone is skipped.
    const bool affected =
        std::any_of(addressed.begin(), addressed.end(), [&](const QString& user) { return named.contains(user); });
    if (!affected) continue;
    runDetached(QStringLiteral("re-addressing %1").arg(row.id), reAddressInTurn(row.id, QJsonObject(), relay, true));
  }
}

QCoro::Task<void> OutboxManager::reAddressInTurn(QString id, QJsonObject payload, crypto::RelayDevices relay,
                                                 bool queuedOnly) {
  QPointer<OutboxManager> self(this);
  // The waiting count covers the passes that hold or await this id's turn. It is raised before the
  // first suspension, so an earlier pass that ends meanwhile cannot erase the entry. The gate is
  // copied out because the reference into the map is not relied on after a suspension.
  ReAddressChain& chain = reAddressChains_[id];
  if (!chain.gate) chain.gate = std::make_shared<SerialGate>();
  ++chain.waiting;
  const std::shared_ptr<SerialGate> gate = chain.gate;
  {
    auto wait = gate->wait();
    // The turn is held to the end of this block, so the next pass for the id starts after this one
    // has rewritten the row and tried to send it.
    const SerialGate::Turn turn = co_await std::move(wait);
    if (self) {
      try {
        co_await reAddress(id, payload, relay, queuedOnly);
      } catch (...) {
        log::failure(logCategory(), QStringLiteral("re-addressing %1").arg(id),
                     describeException(std::current_exception()));
      }
    }
  }
  if (!self) co_return;
  const auto found = reAddressChains_.find(id);
  // Three overlapping passes raise the count to 3; their ends take it to 2, 1 and 0, and the last
  // one removes the entry. Comparing gates makes sure the entry is the one this pass was counted
  // in.
  if (found != reAddressChains_.end() && found->second.gate == gate && --found->second.waiting == 0) {
    reAddressChains_.erase(found);
  }
}

QCoro::Task<void> OutboxManager::reAddress(QString id, QJsonObject payload, crypto::RelayDevices relay,
                                           bool queuedOnly) {
  QPointer<OutboxManager> self(this);
  // A running attempt may still dequeue the row or remember it. Once it has ended, the lookups
  // below see a settled state.
  co_await sendInFlight(id);
  if (!self) co_return;
  // A sent row has left the queue, and its remembered copy is what can be addressed again. A
  // queuedOnly pass ignores that copy, so it does not repeat a message that already went out.
  std::optional<storage::OutboxData> row = queuedOnly ? std::nullopt : recentSend(id);
  if (row) {
    forgetSend(id);
  } else {
    auto query = [id](Connection& db) { return queuedRow(db, id); };
    row = co_await database_.run(std::move(query));
    if (!self) co_return;
  }
  if (!row && queuedOnly) co_return;  // it went out meanwhile
  if (!row) {
    // Not the outbox's when it names a channel; else the send is past saving.
    if (payload.value(QLatin1String("channel_id")).isString()) co_return;
    // With no row left, the conversation id has to come from the message itself, which is read in
    // the same transaction that marks it failed.
    auto fail = [id](Connection& db) {
      const std::optional<storage::Message> message = storage::messageById(db, id);
      storage::setMessageDeliveryStatus(db, id, storage::kStatusFailed);
      return message;
    };
    const std::optional<storage::Message> message = co_await database_.transaction(std::move(fail));
    if (self && message) co_await senderKeys_.mustRenew(message->conversationId);
    co_return;
  }
  std::optional<OutboxWire> wire;
  try {
    wire = decodeOutboxWire(row->ciphertext);
  } catch (const OutboxWireError& e) {
    log::debug(logCategory(), QStringLiteral("%1 cannot be re-addressed: %2").arg(id, QString::fromUtf8(e.what())));
    co_return;
  }
  for (const auto& [userId, devices] : relay) senderKeys_.invalidateDeviceCacheForUser(userId);
  if (const auto* direct = std::get_if<DirectWire>(&*wire)) {
    co_await reAddressDirect(*row, *direct);
  } else {
    co_await reAddressSenderKey(*row, std::get<SenderKeyWire>(*wire), relay);
  }
}

QCoro::Task<void> OutboxManager::reAddressDirect(storage::OutboxData row, DirectWire wire) {
  QPointer<OutboxManager> self(this);
  // C++ allows no co_await inside a catch handler, so the exception is kept here and dealt with
  // after the block.
  std::exception_ptr error;
  try {
    if (!wire.payload || wire.addressedTo.isEmpty()) throw crypto::StateError("nothing kept to seal again");
    if (wire.addressedTo.size() > 1) throw crypto::StateError("a direct send addressed to several users");
    // The cache was dropped: the device lists are fetched anew.
    const QList<OutboxRecipientTarget> targets = co_await senderKeys_.buildDirectSendTargets(wire.addressedTo.first());
    // Receives one sealed result per device. A user with two devices gives two recipients, and
    // their id stands twice in recipientIds.
    auto write = [row, wire](Connection& db, QList<crypto::SealedFor> sealed) {
      QList<network::WsRecipientPayload> recipients;
      QStringList recipientIds;
      for (const crypto::SealedFor& s : sealed) {
        recipients.append({s.userId, s.deviceId, QString::fromLatin1(s.ciphertext.toBase64()), s.msgType});
        recipientIds.append(s.userId);
      }
      const QString text = directWireJson(wire.addressedTo, wire.payload, recipients, wire.change);
      // The new wire keeps the payload and the addressee, so a later mismatch can seal it again.
      // The row's old retry count is not handed to insert.
      storage::enqueueOutbox(
          db, storage::OutboxCompanion::insert(row.id, row.conversationId, text.toUtf8(), idsJson(recipientIds)));
      storage::setMessageDeliveryStatus(db, row.id, storage::kStatusQueued);
      return true;
    };
    co_await chatCrypto_.seal<bool>(targets, crypto::PayloadKind::directMessage, *wire.payload, std::move(write));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    co_await afterFailedReAddress(row, error, false);
    co_return;
  }
  co_await trySendById(row.id);
}

QCoro::Task<void> OutboxManager::reAddressSenderKey(storage::OutboxData row, SenderKeyWire wire,
                                                    crypto::RelayDevices relay) {
  QPointer<OutboxManager> self(this);
  std::exception_ptr error;
  try {
    const std::optional<MessageScope> scope = co_await resolver_.resolve(row.conversationId);
    const QStringList members = scope ? scope->memberIds : QStringList();
    auto write = [row, wire](Connection& db, QList<crypto::WsSenderKeyTarget> targets) {
      // Only the targets change in the copy; the ciphertext and the key hand-out stay as they were
      // stored.
      SenderKeyWire out = wire;
      out.targets = targets;
      QStringList users;
      for (const crypto::WsSenderKeyTarget& t : targets) {
        // Targets are per device, the stored ids per user: two devices of a and one of b give a,
        // b.
        if (!users.contains(t.userId)) users.append(t.userId);
      }
      storage::enqueueOutbox(
          db, storage::OutboxCompanion::insert(row.id, row.conversationId, out.encode(), idsJson(users)));
      storage::setMessageDeliveryStatus(db, row.id, storage::kStatusQueued);
      return true;
    };
    QByteArray handOut = QByteArray::fromBase64(wire.keyHandOut.toLatin1());
    QByteArray message = QByteArray::fromBase64(wire.ciphertext.toLatin1());
    co_await senderKeys_.reAddress<bool>(std::move(handOut), members, std::move(message), relay, row.conversationId,
                                         wire.targets, std::move(write));
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    // The final argument asks for a new sender key should the failure be final. The direct path
    // passes false, as its wire is sealed per device.
    co_await afterFailedReAddress(row, error, true);
    co_return;
  }
  co_await trySendById(row.id);
}

QCoro::Task<void> OutboxManager::afterFailedReAddress(storage::OutboxData row, std::exception_ptr error,
                                                      bool renewKey) {
  QPointer<OutboxManager> self(this);
  const QString id = row.id;
  if (isPassingFailure(error)) {
    log::debug(
        logCategory(),
        QStringLiteral("%1 stays queued; re-addressing it failed for now: %2").arg(id, describeException(error)));
    // Queued again as it stood, with its count of failed attempts, and retried on their schedule.
    auto keep = [row](Connection& db) {
      // The row may come from the remembered sends and no longer be queued, so it must be back in
      // the table before handleSendFailure counts the failure by id.
      storage::enqueueOutbox(db, storage::OutboxCompanion::fromRecord(row));
      storage::setMessageDeliveryStatus(db, row.id, storage::kStatusQueued);
    };
    co_await database_.transaction(std::move(keep));
    if (self) co_await handleSendFailure(row);
    co_return;
  }
  log::debug(logCategory(),
             QStringLiteral("%1 failed: it could not be re-addressed: %2").arg(id, describeException(error)));
  // Removing the row and failing the message happen in one transaction, so a failed message does
  // not keep a queued row that a flush would send.
  auto fail = [id](Connection& db) {
    storage::dequeueOutbox(db, id);
    storage::setMessageDeliveryStatus(db, id, storage::kStatusFailed);
  };
  co_await database_.transaction(std::move(fail));
  if (self && renewKey) co_await senderKeys_.mustRenew(row.conversationId);
}

}  // namespace ravok::sync
