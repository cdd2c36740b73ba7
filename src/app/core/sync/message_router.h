#pragma once
// Turns the events the service pushes over the socket into local state. Each event is handed, by
// its type, to its handler (started, not awaited: handlers of later events interleave); the
// handler writes the store through the services below and acknowledges the event's message id
// through the socket's batching only after its writes have finished. Every completed connection
// asks the prekey top-up to run, and every connection after an earlier one or a loss nudges the
// server screens to read their permissions again.
//
// A new message whose conversation or sender's membership is not stored yet is taken in again,
// 200 ms apart, up to six attempts in all: the event that stores it may still be on its way. A
// "device_set_mismatch" that names no send drops the named users' device caches and re-addresses,
// through the outbox, only the queued sends addressed to one of them; others stay queued.
//
// Main thread. A handler's failure (a field of the wrong JSON type, a failed write) ends only that
// event: it is logged once and nothing is acknowledged for it; routing goes on. Acknowledgement
// errors are swallowed (the service delivers an unacknowledged event again).

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/shared_flight.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/conversation_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "core/sync/conversation_events.h"
#include "core/sync/friends_sync.h"
#include "core/sync/inbound_message_processor.h"
#include "core/sync/message_scope.h"
#include "core/sync/new_device_watch.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/presence.h"
#include "core/sync/router_ports.h"
#include "core/sync/secret_notices.h"
#include "core/sync/server_clock_align.h"
#include "core/sync/sync_ports.h"
#include "core/sync/voice_presence.h"
#include "core/sync/window_state_source.h"

namespace ravok::sync {

// Named moments of a new message's handling, for tests that end the process there.
enum class RouterProbe {
  received,      // the event read, nothing taken in yet
  committed,     // the intake's transaction ended; nothing acknowledged yet
  acknowledged,  // its acknowledgements handed to the socket's batching
};

class MessageRouter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIntakeAttempts = 6;
  static constexpr Millis kIntakeSpacing{200};

  // Every pointer must be set, except the neighbours (none: the no-ops) and the clock (none: the
  // system's).
  struct Dependencies {
    network::WsManager* socket = nullptr;
    storage::AppDatabase* database = nullptr;
    InboundMessageProcessor* processor = nullptr;
    crypto::SenderKeyManager* senderKeys = nullptr;
    crypto::ChatCrypto* chatCrypto = nullptr;
    storage::SignedInDevice* signedIn = nullptr;
    ServerClockAlign* clockAlign = nullptr;
    // The read-receipt setting (none: on).
    std::function<bool()> readReceiptsOn;
    VoicePresenceStore* voicePresence = nullptr;
    ServerPermissionsNudge* permissionsNudge = nullptr;
    WindowStateSource* window = nullptr;
    FriendPresenceStore* friendPresence = nullptr;
    FaceDirectory* faces = nullptr;
    network::ConversationApi* conversations = nullptr;
    MessageScopeResolver* resolver = nullptr;
    SecretNotices* secretNotices = nullptr;
    crypto::PreKeyTopUp* topUp = nullptr;
    FriendsSyncManager* friendsSync = nullptr;
    NewDeviceWatch* deviceWatch = nullptr;
    BlockList* blocks = nullptr;
    OutboxManager* outbox = nullptr;
    MessageNotifier* messageNotifier = nullptr;
    FriendNotifier* friendNotifier = nullptr;
    ChannelNotifier* channelNotifier = nullptr;
    ViewingProbe* viewing = nullptr;
    CallSignals* calls = nullptr;
    VoiceSignals* voice = nullptr;
    Clock* clock = nullptr;
  };

  explicit MessageRouter(Dependencies deps, QObject* parent = nullptr);
  ~MessageRouter() override;

  QCoro::Task<void> start();
  QCoro::Task<void> stop();
  bool running() const { return running_; }
  // Handlers started and not yet ended (tests wait for none).
  int handlersRunning() const { return handlersRunning_; }

  // The dispatcher; returns at once while stopped.
  void onWsEvent(const network::WsEvent& event);

  // Tests: called at the named moments with the message id.
  void setProbe(std::function<void(RouterProbe, const QString&)> probe) { probe_ = std::move(probe); }

 private:
  void onStateChanged(network::WsConnectionState state);
  void launch(const QString& what, QCoro::Task<void> task);
  void safeAck(const QString& messageId);
  QCoro::Task<void> applyIdentityUpsert(std::optional<UserIdentityUpsert> upsert);
  // The own ids; handlers that ask while a read runs share it (a backlog asks once per event).
  QCoro::Task<std::optional<QString>> ownUserId();
  QCoro::Task<std::optional<qint64>> ownDeviceId();

  // message_router.cpp
  QCoro::Task<void> handleInboundMessage(QJsonObject payload);
  QCoro::Task<void> handleSecretMessage(QJsonObject payload);
  QCoro::Task<void> handleSecretReaders(QJsonObject payload);
  QCoro::Task<void> handleOwnProfileChanged(std::optional<QJsonObject> payload);
  QCoro::Task<void> handleUserDeleted(std::optional<QJsonObject> payload);
  QCoro::Task<void> handleBlockChanged(std::optional<QJsonObject> payload);
  QCoro::Task<void> handleDeviceSetMismatch(QJsonObject payload);
  QCoro::Task<void> handleVoicePresence(QJsonObject payload);
  QCoro::Task<void> handleServerPermissionsChanged(QJsonObject payload);
  QCoro::Task<void> topUp();
  QCoro::Task<bool> confirmedFocus();

  // message_router_events.cpp
  QCoro::Task<void> handleReceipt(QJsonObject payload);
  QCoro::Task<void> handleDirectCreated(QJsonObject payload);
  QCoro::Task<void> handleGroupCreated(QJsonObject payload);
  QCoro::Task<void> handleGroupUpdated(QJsonObject payload);
  QCoro::Task<void> handleMemberChanged(QJsonObject payload);
  QCoro::Task<void> handleDeviceChanged(QJsonObject payload);
  QCoro::Task<void> handleFriendshipChanged(QJsonObject payload);
  QCoro::Task<void> applyGroupRename(std::optional<GroupNameUpdate> rename);
  // The members' ids, their names stored; none on any error.
  QCoro::Task<std::optional<QStringList>> fetchAndNameMembers(QString conversationId);
  QCoro::Task<bool> joinGroup(QString conversationId);
  QCoro::Task<bool> conversationExists(QString conversationId);

  Dependencies deps_;
  Clock& clock_;
  NoopRouterNeighbours noop_;
  bool running_ = false;
  bool hadConnection_ = false;
  int handlersRunning_ = 0;
  QMetaObject::Connection eventSubscription_;
  QMetaObject::Connection stateSubscription_;
  std::function<void(RouterProbe, const QString&)> probe_;
  SharedFlight<std::optional<QString>> ownUserRead_;
  SharedFlight<std::optional<qint64>> ownDeviceRead_;
};

}  // namespace ravok::sync
