// The running side of the outbox: flushes, attempts, the ping-confirmed sent mark, retries,
// secret-channel acknowledgements and the socket's answers.

#include <QPointer>

#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/storage/message_queries.h"
#include "core/storage/outbox_queries.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/sync_log.h"

namespace ravok::sync {
namespace {

using network::WsConnectionState;
using storage::Connection;

// Drives queued rows out through the socket and records what became of them. A connection, a retry
// timer or a direct request leads to sendRow, which lets one attempt per id run and writes its
// frames. Direct and ordinary sender-key rows leave the queue once the socket confirms them, while
// secret ones wait until their frames are acknowledged. The maps for flights, timers, held sends
// and outstanding frames are keyed by message id, and recentSends_ keeps copies of written rows
// for answers that arrive later. Those answers enter through onWsEvent and are routed by type.
qint64 retryDelayMs(qint64 failedBefore) {
  // The early return bounds the shift below, which would be undefined for a count of 64 or more.
  if (failedBefore >= 15) return OutboxManager::kMaxRetryMs;
  // The delay doubles with each earlier failure: 0 gives kFirstRetryMs, 1 twice that and 3 eight
  // times that, until kMaxRetryMs caps it.
  return std::min(OutboxManager::kFirstRetryMs << failedBefore, OutboxManager::kMaxRetryMs);
}

std::optional<storage::OutboxData> outboxRow(Connection& db, const QString& id) {
  auto rows = db.selectRows<storage::OutboxData>("WHERE id = ?", id);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

}  // namespace

void OutboxManager::start() {
  // The checks keep a repeated start from connecting a slot twice, which would handle each event
  // twice.
  if (!stateSubscription_) {
    stateSubscription_ = connect(&socket_, &network::WsManager::stateChanged, this, &OutboxManager::onStateChanged);
  }
  if (!eventSubscription_) {
    eventSubscription_ = connect(&socket_, &network::WsManager::eventReceived, this, &OutboxManager::onWsEvent);
  }
  // A socket that is already connected may report no further state change, so the first flush is
  // started here.
  if (socket_.state() == WsConnectionState::Connected) runDetached(QStringLiteral("outbox flush"), flush());
}

QCoro::Task<void> OutboxManager::dispose() {
  // The exchange leaves the handle empty, so a later start connects again.
  disconnect(std::exchange(stateSubscription_, {}));
  disconnect(std::exchange(eventSubscription_, {}));
  retryTimers_.clear();
  recentSends_.clear();
  secretFramesLeft_.clear();
  heldSends_.clear();
  co_return;
}

void OutboxManager::onStateChanged(WsConnectionState state) {
  if (state == WsConnectionState::Connected) runDetached(QStringLiteral("outbox flush"), flush());
}

bool OutboxManager::isInFlight(const QString& messageId) const {
  const auto found = inFlight_.find(messageId);
  // An entry can outlast its flight, so finding one is not enough.
  return found != inFlight_.end() && found->second->inFlight();
}

QCoro::Task<void> OutboxManager::sendInFlight(QString messageId) {
  const auto found = inFlight_.find(messageId);
  if (found == inFlight_.end() || !found->second->inFlight()) co_return;
  // The attempt erases its map entry before it finishes; this shared pointer keeps the flight
  // alive until the join returns.
  const std::shared_ptr<SharedFlight<void>> flight = found->second;
  co_await flight->join();
}

// Returns a copy, so callers may forget the send and go on using the row.
std::optional<storage::OutboxData> OutboxManager::recentSend(const QString& messageId) const {
  for (const storage::OutboxData& row : recentSends_) {
    if (row.id == messageId) return row;
  }
  return std::nullopt;
}

QCoro::Task<void> OutboxManager::flush() {
  // One flush runs at a time, and a call during it returns at once. The flag is lowered on the
  // failure path too, or no later flush would run.
  if (flushing_) co_return;
  flushing_ = true;
  QPointer<OutboxManager> self(this);
  try {
    auto query = [](Connection& db) { return storage::listPendingOutbox(db); };
    const std::vector<storage::OutboxData> rows = co_await database_.run(std::move(query));
    for (const storage::OutboxData& row : rows) {
      if (!self) co_return;
      // Rows go out in the order listed. sendRow returns once frames are written, so a slow
      // confirmation does not hold up the rows behind it.
      co_await sendRow(row);
    }
  } catch (...) {
    if (self) flushing_ = false;
    throw;
  }
  if (self) flushing_ = false;
}

// Reads the row afresh, so a timer set earlier sends the wire and retry count as they now stand,
// and does nothing if the row has left the queue.
QCoro::Task<void> OutboxManager::trySendById(QString id) {
  QPointer<OutboxManager> self(this);
  auto query = [id](Connection& db) { return outboxRow(db, id); };
  const std::optional<storage::OutboxData> row = co_await database_.run(std::move(query));
  if (row && self) co_await sendRow(*row);
}

// Exceptions end here in the log, so a failed first try does not look to the caller like a failure
// to queue.
QCoro::Task<void> OutboxManager::firstTry(QString id) {
  try {
    co_await trySendById(id);
  } catch (...) {
    log::debug(logCategory(), QStringLiteral("%1 is queued, but its first try failed: %2")
                                  .arg(id, describeException(std::current_exception())));
  }
}

QCoro::Task<void> OutboxManager::sendRow(storage::OutboxData row) {
  // A row whose frames are on their way is never written again meanwhile.
  if (isInFlight(row.id)) co_return;
  // This attempt takes the place of a pending retry. When the socket is not connected the row
  // simply stays queued, without a timer, until the flush that follows the next connection.
  retryTimers_.erase(row.id);
  if (socket_.state() != WsConnectionState::Connected) co_return;
  auto attempt = std::make_shared<Attempt>();
  auto flight = std::make_shared<SharedFlight<void>>();
  inFlight_[row.id] = flight;
  auto start = [this, &row, attempt] { return runAttempt(row, attempt); };
  // A QCoro task starts running at once, and runAttempt writes the frames before its first
  // suspension. The written flag is therefore already settled when run returns; an attempt that
  // wrote nothing is awaited so that its failure is recorded first.
  QCoro::Task<void> run = flight->run(start);
  // Written: the sent mark follows on its own, and the flush goes on to the next row.
  if (attempt->written) co_return;
  co_await std::move(run);
}

// Takes the row by value because the attempt can go on after sendRow has returned.
QCoro::Task<void> OutboxManager::runAttempt(storage::OutboxData row, std::shared_ptr<Attempt> attempt) {
  QPointer<OutboxManager> self(this);
  const QString id = row.id;
  bool unconfirmed = false;
  try {
    std::optional<OutboxWire> wire;
    try {
      wire = decodeOutboxWire(row.ciphertext);
    } catch (const OutboxWireError& e) {
      log::debug(logCategory(), QStringLiteral("%1 cannot be sent: %2").arg(id, QString::fromUtf8(e.what())));
    }
    if (!wire) {
      co_await failUndecodable(row);
    } else {
      int secretFrames = 0;
      // The flag carries the outcome out of the catch block, where co_await is not allowed, so
      // that the failure can be handled below.
      bool wrote = false;
      try {
        secretFrames = writeFrames(row, *wire);
        wrote = true;
      } catch (...) {
        log::debug(logCategory(),
                   QStringLiteral("%1 was not written: %2").arg(id, describeException(std::current_exception())));
      }
      if (!wrote) {
        co_await handleSendFailure(row);
      } else {
        attempt->written = true;
        probe(OutboxProbe::frameWritten, id);
        if (secretFrames > 0) {
          // Stays queued until the service acknowledged every frame.
          rememberSend(row);
        } else {
          const bool confirmed = co_await socket_.confirmSent();
          if (!self) co_return;
          if (confirmed) {
            probe(OutboxProbe::sentMarkDue, id);
            co_await markSent(row);
          } else {
            unconfirmed = true;
          }
        }
      }
    }
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("sending %1").arg(id), describeException(std::current_exception()));
  }
  if (!self) co_return;
  // This comes before the resend, because sendRow turns away an id whose unfinished flight is
  // still in the map.
  inFlight_.erase(id);
  // The connection ended before the service confirmed the frames: the row is still queued, the
  // attempt not counted. A newer connection's flush may have passed it over while it was in flight.
  if (unconfirmed && socket_.state() == WsConnectionState::Connected) {
    runDetached(QStringLiteral("outbox resend"), trySendById(id));
  }
}

// Returns how many acknowledgements the send must wait for: the frame count for a secret send, 0
// for the other kinds.
int OutboxManager::writeFrames(const storage::OutboxData& row, const OutboxWire& wire) {
  if (const auto* direct = std::get_if<DirectWire>(&wire)) {
    socket_.sendMessage(row.conversationId, row.id, direct->recipients);
    return 0;
  }
  const auto& senderKey = std::get<SenderKeyWire>(wire);
  const QList<network::SenderKeyFrame> frames = framesOf(row.id, row.conversationId, senderKey);
  // The count is set before the first frame goes out, so an acknowledgement finds it in place.
  if (senderKey.secret) secretFramesLeft_[row.id] = static_cast<int>(frames.size());
  for (const network::SenderKeyFrame& frame : frames) socket_.sendSenderKeyFrame(frame);
  return senderKey.secret ? static_cast<int>(frames.size()) : 0;
}

QCoro::Task<void> OutboxManager::markSent(storage::OutboxData row) {
  QPointer<OutboxManager> self(this);
  const QString id = row.id;
  // Captures just the id and touches nothing outside the database, so running it again has the
  // same effect. Dequeuing and the status change succeed or fail together.
  auto mark = [id](Connection& db) {
    storage::dequeueOutbox(db, id);
    storage::advanceMessageDeliveryStatus(db, id, storage::kStatusSent);
  };
  try {
    co_await database_.rerunnableTransaction(std::move(mark));
  } catch (...) {
    // The row stays queued and goes out again with a later flush.
    log::debug(logCategory(), QStringLiteral("%1 went out, but its sent mark was not written: %2")
                                  .arg(id, describeException(std::current_exception())));
    co_return;
  }
  if (!self) co_return;
  probe(OutboxProbe::sentMarked, id);
  heldSends_.remove(id);
  // The row is gone from the queue now, so this copy is what a later refusal or device mismatch
  // works from.
  rememberSend(row);
}

// Counts one failed write, then either sets a timer for the next try or gives up. The row must be
// as it was read before this failure, since its retryCount is taken as the number of earlier ones.
QCoro::Task<void> OutboxManager::handleSendFailure(storage::OutboxData row) {
  QPointer<OutboxManager> self(this);
  const QString id = row.id;
  auto count = [id](Connection& db) { storage::markOutboxFailed(db, id); };
  co_await database_.run(std::move(count));
  if (!self) co_return;
  const qint64 failedBefore = row.retryCount;
  // With kMaxFailedWrites at 5, for example, a retryCount of 3 still earns a retry, while 4 makes
  // this the fifth failure and ends the send.
  if (failedBefore + 1 < kMaxFailedWrites) {
    retryTimers_[id] = clock_.singleShot(Millis(retryDelayMs(failedBefore)), [this, id] {
      retryTimers_.erase(id);
      runDetached(QStringLiteral("outbox retry"), trySendById(id));
    });
    co_return;
  }
  log::debug(logCategory(), QStringLiteral("%1 failed after %2 writes").arg(id).arg(kMaxFailedWrites));
  auto fail = [id](Connection& db) {
    storage::setMessageDeliveryStatus(db, id, storage::kStatusFailed);
    storage::dequeueOutbox(db, id);
  };
  co_await database_.transaction(std::move(fail));
  if (self) co_await senderKeys_.mustRenew(row.conversationId);
}

// A row that cannot be decoded would fail again on every flush, so it is removed without any
// retry.
QCoro::Task<void> OutboxManager::failUndecodable(storage::OutboxData row) {
  const QString id = row.id;
  auto fail = [id](Connection& db) {
    storage::setMessageDeliveryStatus(db, id, storage::kStatusFailed);
    storage::dequeueOutbox(db, id);
  };
  co_await database_.transaction(std::move(fail));
}

void OutboxManager::rememberSend(const storage::OutboxData& row) {
  // Removing an older copy first keeps one entry per id and moves the send to the newest end, so
  // the limit below drops the oldest sends.
  forgetSend(row.id);
  recentSends_.append(row);
  while (recentSends_.size() > kRememberedSends) recentSends_.removeFirst();
}

void OutboxManager::forgetSend(const QString& id) {
  recentSends_.removeIf([&id](const storage::OutboxData& r) { return r.id == id; });
}

void OutboxManager::onWsEvent(const network::WsEvent& event) {
  if (!event.payload) return;
  if (event.type == QLatin1String("secret_ack")) {
    onSecretAck(*event.payload);
  } else if (event.type == QLatin1String("device_set_mismatch")) {
    onDeviceSetMismatch(*event.payload);
  } else if (event.type == QLatin1String("error")) {
    onRelayError(*event.payload);
  }
}

void OutboxManager::onSecretAck(const QJsonObject& payload) {
  const std::optional<QString> id = json::looseText(payload, QStringLiteral("client_msg_id"));
  if (id) {
    const auto left = secretFramesLeft_.find(*id);
    // With three frames out, the first two acknowledgements lower the count to 2 and then 1, and
    // the third goes on to finish the send. An id without a count also goes on, and
    // finishSecretSend checks it against the queue.
    if (left != secretFramesLeft_.end() && *left > 1) {
      --*left;
      return;
    }
  }
  runDetached(QStringLiteral("secret send finish"), finishSecretSend(id.value_or(QString()), storage::kStatusSent));
}

// Yields a row only if it is still queued, decodes and is a secret sender-key send. An
// acknowledgement or refusal for another kind of send thus changes nothing through
// finishSecretSend.
QCoro::Task<std::optional<storage::OutboxData>> OutboxManager::queuedSecretRow(QString id) {
  auto query = [id](Connection& db) { return outboxRow(db, id); };
  std::optional<storage::OutboxData> row = co_await database_.run(std::move(query));
  if (!row) co_return std::nullopt;
  try {
    const OutboxWire wire = decodeOutboxWire(row->ciphertext);
    const auto* senderKey = std::get_if<SenderKeyWire>(&wire);
    if (!senderKey || !senderKey->secret) co_return std::nullopt;
  } catch (const OutboxWireError&) {
    co_return std::nullopt;
  }
  co_return row;
}

QCoro::Task<void> OutboxManager::finishSecretSend(QString id, int status) {
  if (id.isEmpty()) co_return;
  QPointer<OutboxManager> self(this);
  const std::optional<storage::OutboxData> row = co_await queuedSecretRow(id);
  // A repeated acknowledgement stops here, because the first one took the row out of the queue.
  if (!row || !self) co_return;
  // The id's remaining state goes before the transaction, so neither a retry timer nor a held mark
  // outlives the send.
  secretFramesLeft_.remove(id);
  retryTimers_.erase(id);
  heldSends_.remove(id);
  forgetSend(id);
  auto finish = [id, status](Connection& db) {
    storage::dequeueOutbox(db, id);
    // Sent only rises; failure is set as it is.
    if (status == storage::kStatusFailed) {
      storage::setMessageDeliveryStatus(db, id, status);
    } else {
      storage::advanceMessageDeliveryStatus(db, id, status);
    }
  };
  co_await database_.transaction(std::move(finish));
  if (self && status == storage::kStatusFailed) co_await senderKeys_.mustRenew(row->conversationId);
}

}  // namespace ravok::sync
