#pragma once
// The durable outbox of encrypted sends. A send enters it in one transaction that seals the
// payload for every target device (pairwise, or with the scope's sender key and its hand-outs),
// writes or updates the message row, moves the conversation and writes the outbox row with its
// wire record; nothing of a send whose sealing or writing fails remains (no rows, no advanced
// key). Queued rows go out as socket frames whenever the socket is connected, oldest first; a
// failed write is retried after 1, 2, 4, 8, 16 and then every 30 seconds, and after the 32nd the
// message fails and the scope's sender key is renewed. A message's delivery status only rises
// here; failure is set directly.
//
// A direct or group row counts as sent only once the service has answered a ping written after
// its frames (the socket may hold a written frame in this process's buffer, lost in a crash);
// one ping confirms every frame before it, so a flush waits no round trip per row. Until then the
// row is in flight and no flush writes it again; when the connection drops first, it stays
// queued and the attempt does not count (the service and the receivers drop repeats by id). A
// secret-channel row stays queued until the service acknowledged each of its frames.
//
// The service's refusals: "rate_limited" and "try_again" hold a send (queued again, written again
// after the service's wait); while 20 others are held, a text message is withdrawn and handed back
// to a composer of its conversation (a change note is held all the same; an attachment message,
// or a message no composer of its conversation listens for, fails and stays in the thread).
// "ACCOUNT_DELETED" and "PEER_BLOCKED" fail a send; any other code fails it too, a group's or
// secret channel's with its sender key renewed. A device-set mismatch seals the same message again
// for the devices the service names and sends it again under the same id, one re-addressing of an
// id after the other; when the service does not answer a device list or key bundle meanwhile (or
// answers 429 or 5xx), the send stays queued and is retried on the failed-write schedule. Answers
// that do not read as such change nothing.
//
// Main thread, except the probe at `enqueueWritten` and the apply step of a change note, which
// run on the database worker. Enqueue operations pass sealing and store failures to their caller;
// the sending and answering sides log their failures and carry on.

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/broadcast.h"
#include "core/base/clock.h"
#include "core/base/serial_gate.h"
#include "core/base/shared_flight.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"
#include "core/sync/message_scope.h"
#include "core/sync/message_targets.h"
#include "core/sync/outbox_wire.h"
#include "core/sync/send_refusals.h"
#include "core/sync/server_clock_align.h"

namespace ravok::sync {

// One device a send is sealed for.
using OutboxRecipientTarget = crypto::SealTarget;

// Named moments of a send, for tests that end the process there.
enum class OutboxProbe {
  enqueueWritten,    // inside the enqueue's transaction, its rows written, before the commit
  enqueueCommitted,  // after the commit, before the first try
  frameWritten,      // the frames handed to the socket
  sentMarkDue,       // the service confirmed the frames; the sent mark not written yet
  sentMarked,        // the row removed with status sent
};

class OutboxManager : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxFailedWrites = 32;
  static constexpr qint64 kFirstRetryMs = 1000;
  static constexpr qint64 kMaxRetryMs = 30000;
  static constexpr int kRememberedSends = 64;
  // Beyond this many held sends a text message is handed back instead.
  static constexpr int kMaxHeldSends = 20;

  // Runs inside the enqueue's transaction once its rows are written: the apply step of a change
  // note, with the note's time.
  using ApplyStep = std::function<void(storage::Connection&, const QDateTime& time)>;

  struct Send {
    QStringList addressedTo;  // the scope's members: the peer
    std::optional<QByteArray> attachment;
    QString conversationId;
    bool forwarded = false;
    QString messageId;
    QByteArray payload;  // with its conversation id set
    QString text;
    std::optional<StoredReply> reply;
    bool rowAlreadyInserted = false;
    QString ownUserId;
    QList<OutboxRecipientTarget> targets;
  };

  struct SenderKeySend {
    std::optional<QByteArray> attachment;
    bool forwarded = false;
    QString messageId;
    QByteArray payload;
    QString text;
    std::optional<StoredReply> reply;
    bool rowAlreadyInserted = false;
    QString scopeId;
    crypto::MessageScopeKind scopeKind = crypto::MessageScopeKind::group;
    QString ownUserId;
    QList<OutboxRecipientTarget> targets;
  };

  struct ChangeNote {
    QStringList addressedTo;
    ApplyStep apply;
    QString noteId;
    QByteArray payload;
    QString scopeId;
    crypto::MessageScopeKind scopeKind = crypto::MessageScopeKind::direct;
    QList<OutboxRecipientTarget> targets;
  };

  OutboxManager(storage::AppDatabase& database, network::WsManager& socket, crypto::ChatCrypto& chatCrypto,
                ServerClockAlign& clockAlign, crypto::SenderKeyManager& senderKeys, Clock& clock = Clock::system(),
                QObject* parent = nullptr);
  ~OutboxManager() override;

  // --- entering the queue ---
  // Complete after the transaction and the first try (whose failure is only logged).
  QCoro::Task<void> enqueueSend(Send send);
  QCoro::Task<void> enqueueSenderKeySend(SenderKeySend send);
  // No message row: the apply step changes an existing one. Completes after one sending attempt,
  // whose failure reaches the caller.
  QCoro::Task<void> enqueueChangeNote(ChangeNote note);
  // The queued message row of an attachment still uploading; no outbox row yet.
  QCoro::Task<void> insertPendingAttachmentRow(QByteArray attachment, QString caption, QString conversationId,
                                               bool forwarded, QString messageId, QString ownUserId);
  // Removes any queued row and fails the message.
  QCoro::Task<void> failAttachmentSend(QString messageId);
  // The message back to queued.
  QCoro::Task<void> retryAttachmentSend(QString messageId);
  // Removes any queued row and the message row.
  QCoro::Task<void> withdrawAttachmentSend(QString messageId);

  // --- sending ---
  // Subscribes to the socket once (again after dispose) and flushes when it is connected.
  void start();
  // Unsubscribes and drops the retry timers and what it remembers of recent sends; queued rows
  // stay for the next start. Sends in flight finish their bookkeeping.
  QCoro::Task<void> dispose();

  bool isInFlight(const QString& messageId) const;
  // Completes when the send writing `messageId` now has finished its bookkeeping (at once when
  // none is in flight).
  QCoro::Task<void> sendInFlight(QString messageId);
  // The row as it was last sent, among the 64 sent last.
  std::optional<storage::OutboxData> recentSend(const QString& messageId) const;
  bool isHeld(const QString& messageId) const { return heldSends_.contains(messageId); }

  // The sends handed back to the composers of one conversation. A send is handed back only while
  // a listener of its own conversation is attached; without one it fails and stays in the thread.
  [[nodiscard]] Subscription returnedSends(const QString& conversationId,
                                           std::function<void(const ReturnedSend&)> listener);

  // The service named new device lists for `relay`'s users without naming a send: their device
  // caches are dropped and every queued send addressed to one of them is re-addressed in its turn.
  // Other queued sends stay as they are; a send that left the queue meanwhile is not touched.
  QCoro::Task<void> reAddressQueuedFor(crypto::RelayDevices relay);

  // Tests: called at the named moments with the message id; the `enqueueWritten` call comes from
  // the database worker.
  void setProbe(std::function<void(OutboxProbe, const QString&)> probe) { probe_ = std::move(probe); }

 private:
  struct Attempt {
    bool written = false;
  };

  QCoro::Task<QDateTime> nextMessageCreatedAt(QString scopeId);
  void probe(OutboxProbe point, const QString& id) const;

  QCoro::Task<void> flush();
  QCoro::Task<void> trySendById(QString id);
  QCoro::Task<void> firstTry(QString id);
  // Returns once the row's frames are written (its sent mark then follows on its own), or once the
  // attempt has ended without a write.
  QCoro::Task<void> sendRow(storage::OutboxData row);
  QCoro::Task<void> runAttempt(storage::OutboxData row, std::shared_ptr<Attempt> attempt);
  // Writes the row's frames; the frame count of a secret-channel send, else 0. Throws what the
  // socket throws.
  int writeFrames(const storage::OutboxData& row, const OutboxWire& wire);
  QCoro::Task<void> markSent(storage::OutboxData row);
  QCoro::Task<void> handleSendFailure(storage::OutboxData row);
  QCoro::Task<void> failUndecodable(storage::OutboxData row);
  void rememberSend(const storage::OutboxData& row);
  void forgetSend(const QString& id);
  void onStateChanged(network::WsConnectionState state);
  void onWsEvent(const network::WsEvent& event);
  void onSecretAck(const QJsonObject& payload);
  QCoro::Task<void> finishSecretSend(QString id, int status);
  QCoro::Task<std::optional<storage::OutboxData>> queuedSecretRow(QString id);
  // --- refusals and holds (outbox_refusals.cpp) ---
  void onRelayError(const QJsonObject& payload);
  QCoro::Task<void> failRefusedSend(QString id);
  QCoro::Task<void> failSendToGonePeer(QString id);
  QCoro::Task<void> holdRefusedSend(SendHoldRefusal refusal);
  QCoro::Task<void> returnToComposer(QString id, SendHoldReason reason);
  bool hasComposerOf(const QString& conversationId) const;
  QCoro::Task<void> setStatus(QString id, int status);

  // --- re-addressing (outbox_readdressing.cpp) ---
  void onDeviceSetMismatch(const QJsonObject& payload);
  // `queuedOnly`: only a send still queued is re-addressed (none was refused for it).
  QCoro::Task<void> reAddressInTurn(QString id, QJsonObject payload, crypto::RelayDevices relay,
                                    bool queuedOnly = false);
  QCoro::Task<void> reAddress(QString id, QJsonObject payload, crypto::RelayDevices relay, bool queuedOnly);
  QCoro::Task<void> reAddressDirect(storage::OutboxData row, DirectWire wire);
  QCoro::Task<void> reAddressSenderKey(storage::OutboxData row, SenderKeyWire wire, crypto::RelayDevices relay);
  // A passing failure leaves the row queued and counts a failed attempt; any other fails the send.
  QCoro::Task<void> afterFailedReAddress(storage::OutboxData row, std::exception_ptr error, bool renewKey);

  storage::AppDatabase& database_;
  network::WsManager& socket_;
  crypto::ChatCrypto& chatCrypto_;
  ServerClockAlign& clockAlign_;
  crypto::SenderKeyManager& senderKeys_;
  Clock& clock_;

  std::map<QString, TimerHandle> retryTimers_;
  std::map<QString, std::shared_ptr<SharedFlight<void>>> inFlight_;
  QList<storage::OutboxData> recentSends_;  // oldest first
  QHash<QString, int> secretFramesLeft_;
  QSet<QString> heldSends_;
  // One re-addressing of an id at a time, in the order the mismatches came.
  struct ReAddressChain {
    std::shared_ptr<SerialGate> gate;
    int waiting = 0;
  };
  std::map<QString, ReAddressChain> reAddressChains_;
  QHash<QString, std::shared_ptr<Broadcast<ReturnedSend>>> returnedSends_;
  // Its own, over the same database.
  MessageScopeResolver resolver_;
  bool flushing_ = false;
  QMetaObject::Connection stateSubscription_;
  QMetaObject::Connection eventSubscription_;
  std::function<void(OutboxProbe, const QString&)> probe_;
};

}  // namespace ravok::sync
