#pragma once
// One installation of the app for the loopback tests, down to message sync: its own data folder
// with the database and an encrypted file secure store (the session and the device keys live
// there, so a core made again over the same folder, in this process or another, takes up where
// the last one stopped), the app's HTTP clients, device keys, pairwise sessions and sender keys,
// the socket and the services of message sync, started in the signed-in session's order. Later
// steps of message sync add their services here.
//
// Sending goes through the send pipeline (attachments are refused: the core has no media). Its
// face directory asks the service whether a user is deleted. Receiving goes through the inbound
// processor: `open` hands a delivered message to it and acknowledges what its plan says, standing
// in for the router, which also stores what `remember...` and a conversation unknown to `open`
// store (a group, a secret channel, the service's conversations). Opened messages and fetched
// device lists are sightings of the new-device watch. Over an https service its clients trust the
// test CA alone. Main thread; test helpers wait on the event loop.

#include <QHash>
#include <QUrl>
#include <memory>
#include <optional>

#include "app/service_key_sources.h"
#include "app/service_sync_sources.h"
#include "core/keys/chat_crypto.h"
#include "core/keys/device_key_manager.h"
#include "core/keys/prekey_top_up.h"
#include "core/keys/ratchet_sessions.h"
#include "core/keys/sender_key_crypto.h"
#include "core/keys/sender_key_manager.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/auth_api.h"
#include "core/network/conversation_api.h"
#include "core/network/friend_api.h"
#include "core/network/server_api.h"
#include "core/network/server_invite_api.h"
#include "core/network/token_session.h"
#include "core/network/user_api.h"
#include "core/network/ws_manager.h"
#include "core/storage/app_database.h"
#include "core/storage/draft_store.h"
#include "core/storage/file_secure_store.h"
#include "core/storage/token_storage.h"
#include "core/sync/block_list.h"
#include "core/sync/conversation_creation.h"
#include "core/sync/friends_sync.h"
#include "core/sync/inbound_message_processor.h"
#include "core/sync/message_router.h"
#include "core/sync/message_scope.h"
#include "core/sync/message_send_pipeline.h"
#include "core/sync/new_device_watch.h"
#include "core/sync/outbox_manager.h"
#include "core/sync/presence.h"
#include "core/sync/secret_notices.h"
#include "core/sync/server_clock_align.h"
#include "core/sync/voice_presence.h"
#include "support/fake_sync_faces.h"
#include "support/fake_window_state_source.h"
#include "support/task_helpers.h"
#include "support/temp_dir.h"

namespace ravok::devservice::test {

// Waits for the next event of `type` in `events` and takes it out.
std::optional<network::WsEvent> takeEvent(QList<network::WsEvent>& events, const QString& type, int timeoutMs = 5000);

// The code of the ApiException that `task` fails with (empty when it does not fail so).
template <typename T>
QString refusalOf(QCoro::Task<T> task);

// No media here: every attachment is refused, and no file is ever stored.
class NoAttachments final : public sync::AttachmentSender,
                            public sync::AttachmentUploadManager,
                            public sync::MediaStore {
 public:
  QCoro::Task<chat::v1::Attachment> describe(QString, QByteArray) override;
  QCoro::Task<void> requireRoomFor(qint64) override;
  QCoro::Task<QString> stage(QString, chat::v1::Attachment, QString, QByteArray, QString,
                             std::optional<QString>) override;
  QCoro::Task<chat::v1::Attachment> run(QString) override;
  QCoro::Task<QJsonObject> carryForChannel(QString) override;
  QCoro::Task<void> complete(QString) override { co_return; }
  QCoro::Task<void> cancel(QString) override { co_return; }
  QCoro::Task<std::optional<sync::PendingUpload>> forMessage(QString) override { co_return std::nullopt; }
  QCoro::Task<chat::v1::Attachment> copyForForward(chat::v1::Attachment) override;
  sync::AttachmentTransferFailure uploadGone() const override;
  QCoro::Task<void> remove(QString, sync::MediaOwner) override { co_return; }
  QCoro::Task<void> pruneMediaOfChannels(QSet<QString>) override { co_return; }
};

// No pictures here: pruning only counts.
class NoAvatars final : public sync::AvatarPictures {
 public:
  QCoro::Task<void> prune(network::FaceKind, QSet<QString>) override {
    ++prunes;
    co_return;
  }
  int prunes = 0;
};

class SyncCore {
 public:
  // Over `folder` (a fresh temporary one when empty); a session stored there is taken up.
  explicit SyncCore(const QUrl& service, const QString& folder = {}, Clock& clock = Clock::system());
  ~SyncCore();

  // Admission as the session layer runs it: a new identity and weekly pair go with the request;
  // after it the pair is accepted and the first one-time prekeys are published.
  void verify(const QString& email, const QString& code, bool acceptWeekly = true);
  // The password is the cores' own unless an account was made with another (an app's).
  void login(const QString& email, std::optional<qint64> revoke = std::nullopt,
             const QString& password = QStringLiteral("password1"));
  QString loginRefusal(const QString& email);

  // Starts the signed-in services in their order (the socket, then the outbox) and waits until
  // the socket is connected. `online` is the same.
  bool start();
  bool online() { return start(); }
  // Stops them in their order: the socket, the outbox, then friends sync.
  void stop();
  // From now on the message router takes every event (with presence both ways), started after
  // the socket at every start; `open` and `take` are then no longer needed.
  void route();
  // Until the router has no handler running, at most `timeoutMs`.
  bool routerIdle(int timeoutMs = 10000);

  QString userId() const { return userId_; }
  QString accessToken();
  // Waits for the next unread event of `type`.
  std::optional<network::WsEvent> next(const QString& type, int timeoutMs = 5000);

  // A text to a direct conversation, group or secret channel through the send pipeline; the new
  // message's id. A failure is thrown with its line.
  QString sendText(const QString& scopeId, const QString& text);
  sync::MessageSendResult send(const QString& scopeId, const QString& text);
  // The id of the newest own message of a conversation or channel.
  QString lastSentId(const QString& scopeId);
  // The stored delivery status of a message, -1 without its row.
  qint64 statusOf(const QString& messageId);

  // --- the inbound processor, and standing in for the router ---
  // The text of a delivered "new_message" or "secret_message" as stored (empty when it stored
  // none); acknowledged as the plan says. A conversation the processor does not know is taken
  // from the service once, as the router would.
  QString open(const network::WsEvent& event);
  // The processor's plan for a delivered "new_message", acknowledged as it says.
  sync::InboundPlan take(const network::WsEvent& event);
  sync::SecretInboundPlan takeSecret(const network::WsEvent& event);
  // Stores the service's conversations as the router does when it learns of them.
  void rememberConversations();
  // Stores a group or a secret channel as the router does when the service announces it.
  void rememberGroup(const QString& conversationId, const QStringList& memberIds);
  void rememberSecretChannel(const QString& serverId, const QString& channelId, const QStringList& readers);
  // Until the outbox holds nothing, at most `timeoutMs`.
  bool outboxDrained(int timeoutMs = 10000);
  qint64 scalar(const QString& sql);

  std::unique_ptr<ravok::test::TempDir> ownFolder;
  QString folder;
  QUrl base;
  Clock& clock;
  std::unique_ptr<storage::FileSecureStore> secrets;
  std::unique_ptr<storage::TokenStorage> tokens;
  std::unique_ptr<network::TokenStorageSession> session;
  std::unique_ptr<storage::AppDatabase> db;
  std::unique_ptr<sync::MessageScopeResolver> resolver;
  std::unique_ptr<sync::NewDeviceWatch> deviceWatch;
  std::unique_ptr<app::WatchedOpenings> openings;
  std::unique_ptr<app::WatchedDeviceLists> listSightings;
  std::unique_ptr<crypto::DeviceKeyManager> keys;
  std::unique_ptr<crypto::RatchetSessions> sessions;
  std::unique_ptr<network::HttpClient> http;
  std::unique_ptr<network::ApiClient> api;
  std::unique_ptr<network::AuthApi> auth;
  std::unique_ptr<network::DeviceApi> devices;
  std::unique_ptr<network::KeyApi> keyApi;
  std::unique_ptr<network::UserApi> users;
  std::unique_ptr<network::ConversationApi> conversations;
  std::unique_ptr<network::ServerApi> servers;
  std::unique_ptr<network::ServerInviteApi> invites;
  std::unique_ptr<app::KeyApiPrekeys> prekeyApi;
  std::unique_ptr<app::KeyApiBundles> bundles;
  std::unique_ptr<app::DeviceApiLists> deviceLists;
  std::unique_ptr<crypto::PreKeyTopUp> topUp;
  std::unique_ptr<crypto::ChatCrypto> chat;
  std::unique_ptr<app::ResolverScopeKinds> scopeKinds;
  std::unique_ptr<crypto::SenderKeyCrypto> senderKeys;
  std::unique_ptr<crypto::SenderKeyManager> senderKeyManager;
  sync::ServerClockAlign clockAlign;
  ravok::test::RecordingFaceDirectory faces;
  std::unique_ptr<sync::ConversationCreation> creation;
  std::unique_ptr<network::WsManager> ws;
  std::unique_ptr<sync::OutboxManager> outbox;
  NoAttachments attachments;
  std::unique_ptr<sync::MessageSendPipeline> pipeline;
  sync::NoPickupBox pickup;
  std::unique_ptr<sync::InboundMessageProcessor> processor;
  storage::DraftStore drafts;
  std::unique_ptr<sync::SecretNotices> secretNotices;
  std::unique_ptr<network::FriendApi> friendApi;
  std::unique_ptr<network::BlockApi> blockApi;
  std::unique_ptr<sync::BlockList> blocks;
  NoAvatars avatars;
  std::unique_ptr<sync::FriendsSyncManager> friendsSync;
  sync::VoicePresenceStore voicePresence;
  sync::ServerPermissionsNudge permissionsNudge;
  sync::FriendPresenceStore friendPresence;
  ravok::test::FakeWindowStateSource window;
  std::unique_ptr<sync::FriendPresenceSync> presenceSync;
  std::unique_ptr<sync::PresenceReporter> presenceReporter;
  std::unique_ptr<sync::MessageRouter> router;
  bool routed = false;
  QList<network::WsEvent> events;
  // Where the client reports a refused token refresh (none: nowhere).
  network::RefreshDeniedCallback refreshDenied;
  qint64 deviceId = 0;

 private:
  QCoro::Task<void> forwardRefreshDenied(std::optional<QString> code);
  crypto::WeeklyPair weekly();
  void admitted(const network::AuthAdmitResult& result, bool acceptWeekly);

  QString userId_;
  std::optional<crypto::WeeklyPair> pending_;
};

template <typename T>
QString refusalOf(QCoro::Task<T> task) {
  try {
    ravok::test::await(std::move(task));
  } catch (const network::ApiException& e) {
    return e.code().value_or(QString());
  }
  return {};
}

}  // namespace ravok::devservice::test
