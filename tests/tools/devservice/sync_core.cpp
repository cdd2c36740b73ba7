/*
 * Assembles the client's storage, crypto, network and sync classes into one working device that
 * tests can drive against a service. The constructor builds everything over one data folder;
 * verify() or login() then makes keys, signs in and stores the session, and start() opens the
 * socket. Received events pile up in a list, from which next() takes them and open(), take() or
 * takeSecret() run them through the inbound processor by hand. After route() the message router is
 * started as well and handles events on its own. Sends go through the pipeline and the outbox, and
 * their outcome is read back from the database. Asynchronous work is awaited inside the methods,
 * so callers write plain sequential code.
 */
#include "sync_core.h"
#include "l10n/app_localizations.h"

#include <QJsonArray>
#include <QUuid>

#include "core/base/json_write.h"
#include "core/crypto/message_payload.h"
#include "core/storage/community_cache.h"
#include "core/storage/conversation_queries.h"
#include "core/storage/outbox_queries.h"
#include "support/database_fixture.h"
#include "support/test_pki.h"

namespace ravok::devservice::test {

using ravok::test::await;

// Without a data folder the core makes a temporary one and owns it. With one, a second core over
// the same folder finds the keys, database and session of the first. The initializer of folder
// reads ownFolder, so ownFolder has to be declared before it in the class.
SyncCore::SyncCore(const QUrl& service, const QString& dataFolder, Clock& clock_)
    : ownFolder(dataFolder.isEmpty() ? std::make_unique<ravok::test::TempDir>() : nullptr),
      folder(dataFolder.isEmpty() ? ownFolder->path() : dataFolder),
      base(service),
      clock(clock_),
      clockAlign(clock_) {
  QDir().mkpath(folder);
  // From here on the order is one of need: each object takes references to those built above it.
  // Moving a line up past something it uses would dereference an empty pointer.
  secrets = std::make_unique<storage::FileSecureStore>(
      folder, std::make_unique<storage::KeyFileSource>(QDir(folder).filePath(storage::kSecureStoreKeyFileName)));
  tokens = std::make_unique<storage::TokenStorage>(*secrets, base.toString());
  session = std::make_unique<network::TokenStorageSession>(*tokens);
  db = std::make_unique<storage::AppDatabase>(storage::test::testDatabaseSetup(folder, clock));
  resolver = std::make_unique<sync::MessageScopeResolver>(*db);
  // The watch is fed from two sides: the openings wrapper goes into the chat crypto and the list
  // wrapper into the device API.
  deviceWatch = std::make_unique<sync::NewDeviceWatch>(*db, *resolver, *tokens, clock);
  openings = std::make_unique<app::WatchedOpenings>(*deviceWatch);
  listSightings = std::make_unique<app::WatchedDeviceLists>(*deviceWatch);
  keys = std::make_unique<crypto::DeviceKeyManager>(*db, *secrets, clock);
  sessions = std::make_unique<crypto::RatchetSessions>(*db, *keys, *tokens, crypto::RandomSource::system(), clock);

  network::ApiClientOptions options;
  options.baseUrl = base.toString();
  options.clock = &clock;
  // Over https the clients trust the test CA alone.
  const bool overTls = base.scheme() == QLatin1String("https");
  if (overTls) options.tls = ravok::test::TestPki::instance().clientTls();
  // The callback goes through forwardRefreshDenied() so that refreshDenied is looked up when a
  // refusal happens. A test can therefore set it after the core is built.
  http = network::buildApiDio(
      *session, [this](std::optional<QString> code) { return forwardRefreshDenied(std::move(code)); },
      std::move(options));
  api = std::make_unique<network::ApiClient>(*http);
  auth = std::make_unique<network::AuthApi>(*api);
  devices = std::make_unique<network::DeviceApi>(*api, *session, *listSightings);
  keyApi = std::make_unique<network::KeyApi>(*api, *session);
  users = std::make_unique<network::UserApi>(*api);
  conversations = std::make_unique<network::ConversationApi>(*api);
  servers = std::make_unique<network::ServerApi>(*api);
  invites = std::make_unique<network::ServerInviteApi>(*api);
  prekeyApi = std::make_unique<app::KeyApiPrekeys>(*keyApi);
  bundles = std::make_unique<app::KeyApiBundles>(*keyApi);
  deviceLists = std::make_unique<app::DeviceApiLists>(*devices);
  topUp = std::make_unique<crypto::PreKeyTopUp>(*prekeyApi, *keys);

  chat = std::make_unique<crypto::ChatCrypto>(*db, *bundles, *sessions, *openings);
  scopeKinds = std::make_unique<app::ResolverScopeKinds>(*resolver);
  senderKeys = std::make_unique<crypto::SenderKeyCrypto>(*db, *tokens, *scopeKinds, *chat,
                                                         crypto::RandomSource::system(), clock);
  senderKeyManager = std::make_unique<crypto::SenderKeyManager>(*tokens, *senderKeys, *chat, *deviceLists, clock);
  creation =
      std::make_unique<sync::ConversationCreation>(*db, *conversations, *users, *tokens, *senderKeyManager, faces);

  // The socket reads its token from the same storage as the HTTP client and renews it through the
  // same API client, so both live on one session.
  network::WsManager::Dependencies deps;
  deps.clock = &clock;
  deps.baseAddress = base.toString();
  if (overTls) deps.tls = ravok::test::TestPki::instance().clientTls();
  deps.accessToken = network::WsManager::storedAccessToken(*tokens);
  deps.generation = network::WsManager::storedGeneration(*tokens);
  deps.renewToken = network::WsManager::renewThrough([this]() -> network::ApiClient& { return *api; });
  ws = std::make_unique<network::WsManager>(std::move(deps));
  // Events are collected whether or not the router runs, so a routed core handles an event and
  // still keeps it in the list for next().
  QObject::connect(ws.get(), &network::WsManager::eventReceived,
                   [this](const network::WsEvent& e) { events.append(e); });
  outbox = std::make_unique<sync::OutboxManager>(*db, *ws, *chat, clockAlign, *senderKeyManager, clock);
  pipeline = std::make_unique<sync::MessageSendPipeline>(*db, *outbox, *tokens, *senderKeyManager, attachments,
                                                         attachments, *ws, *resolver, faces, attachments, clock);
  processor =
      std::make_unique<sync::InboundMessageProcessor>(*db, *chat, *senderKeys, *resolver, attachments, pickup, clock);
  secretNotices = std::make_unique<sync::SecretNotices>(*db, *senderKeyManager, attachments, *servers, *tokens, faces,
                                                        drafts, clock);
  friendApi = std::make_unique<network::FriendApi>(*api);
  blockApi = std::make_unique<network::BlockApi>(*api);
  blocks = std::make_unique<sync::BlockList>(*db, *blockApi, clock);
  friendsSync = std::make_unique<sync::FriendsSyncManager>(*db, *friendApi, *users, *ws, faces, avatars, *blocks);
  presenceSync = std::make_unique<sync::FriendPresenceSync>(*ws, friendPresence);
  presenceReporter = std::make_unique<sync::PresenceReporter>(*ws, window);
  // These are plain pointers into the core, which keeps ownership. Everything listed here has to
  // outlive the router's work, which is one reason stop() runs before the members are destroyed.
  sync::MessageRouter::Dependencies routing;
  routing.socket = ws.get();
  routing.database = db.get();
  routing.processor = processor.get();
  routing.senderKeys = senderKeyManager.get();
  routing.chatCrypto = chat.get();
  routing.signedIn = tokens.get();
  routing.clockAlign = &clockAlign;
  routing.voicePresence = &voicePresence;
  routing.permissionsNudge = &permissionsNudge;
  routing.window = &window;
  routing.friendPresence = &friendPresence;
  routing.faces = &faces;
  routing.conversations = conversations.get();
  routing.resolver = resolver.get();
  routing.secretNotices = secretNotices.get();
  routing.topUp = topUp.get();
  routing.friendsSync = friendsSync.get();
  routing.deviceWatch = deviceWatch.get();
  routing.blocks = blocks.get();
  routing.outbox = outbox.get();
  routing.clock = &clock;
  router = std::make_unique<sync::MessageRouter>(std::move(routing));
  // Only a clear answer from the service counts as deleted. Any failure, such as a lost
  // connection, gives false, so an outage cannot turn a living account into a deleted one.
  faces.askService = [this](QString id) -> QCoro::Task<bool> {
    try {
      const network::UserProfile profile = co_await users->getUserById(id);
      co_return profile.isDeletedUser();
    } catch (...) {
      co_return false;
    }
  };

  // A session stored by an earlier core over this folder.
  userId_ = await(tokens->getUserId()).value_or(QString());
  // An empty user id and device id 0 mean that no session was stored in this folder.
  deviceId = await(tokens->getDeviceId()).value_or(0);
}

// The parts are stopped before the database closes, since they hold references to it. This also
// runs for a core that was never started or that a test has already stopped.
SyncCore::~SyncCore() {
  stop();
  await(db->close());
}

// With no handler set, the refusal is dropped quietly.
QCoro::Task<void> SyncCore::forwardRefreshDenied(std::optional<QString> code) {
  if (refreshDenied) co_await refreshDenied(std::move(code));
}

// The pair is kept in pending_ because it is marked as accepted only later, in admitted(), after
// the service has taken it.
crypto::WeeklyPair SyncCore::weekly() {
  pending_ = await(keys->weeklyPrekeysToPublish());
  EXPECT_TRUE(pending_);
  return *pending_;
}

// Passing false for acceptWeekly leaves the device as if it had stopped right after storing its
// tokens: the pair stays unconfirmed and no one-time keys are uploaded.
void SyncCore::verify(const QString& email, const QString& code, bool acceptWeekly) {
  const crypto::IdentityKey identity = await(keys->makeIdentity());
  const crypto::WeeklyPair pair = weekly();
  admitted(await(auth->verify(code, email, identity, pair)), acceptWeekly);
}

void SyncCore::login(const QString& email, std::optional<qint64> revoke, const QString& password) {
  const crypto::IdentityKey identity = await(keys->makeIdentity());
  const crypto::WeeklyPair pair = weekly();
  admitted(await(auth->login(email, identity, password, revoke, pair)), true);
}

// The result never reaches admitted(), so no session is stored here, whatever the service answers.
// The password is the one signedUpCore() registers with.
QString SyncCore::loginRefusal(const QString& email) {
  const crypto::IdentityKey identity = await(keys->makeIdentity());
  const crypto::WeeklyPair pair = weekly();
  return refusalOf(auth->login(email, identity, QStringLiteral("password1"), std::nullopt, pair));
}

// The tokens are saved first because the key upload below is made under the stored session.
// pending_ has to hold the pair of this sign-in, so weekly() must have run before.
void SyncCore::admitted(const network::AuthAdmitResult& result, bool acceptWeekly) {
  await(tokens->saveTokens(result.accessToken, result.refreshToken, result.userId, result.deviceId));
  userId_ = result.userId;
  deviceId = result.deviceId;
  if (!acceptWeekly) return;
  await(keys->weeklyPrekeysAccepted(*pending_));
  const QList<crypto::Prekey> classic = await(keys->makeOneTimePrekeys());
  const QList<crypto::Prekey> postQuantum = await(keys->makePqOneTimePrekeys());
  // The post-quantum list comes first. Both lists have the same type, so swapping them would still
  // compile. No weekly pair is passed, as it already went out with the sign-in.
  await(keyApi->uploadBundle(postQuantum, classic, std::nullopt));
}

QString SyncCore::accessToken() { return await(tokens->getAccessToken()).value_or(QString()); }

// Call this before start(). Both start() and stop() read the flag to decide whether the router and
// the presence parts take part.
void SyncCore::route() { routed = true; }

// Idle means that no handler is running at this moment, which is also true before an event has
// arrived. Wait for the event or its effect first if the test depends on it.
bool SyncCore::routerIdle(int timeoutMs) {
  return ravok::test::waitUntil([&] { return router->handlersRunning() == 0; }, timeoutMs);
}

bool SyncCore::start() {
  // The router listens before the socket opens: the service hands over what waits at once.
  if (routed) await(router->start());
  await(ws->start());
  outbox->start();
  if (routed) {
    presenceSync->start();
    presenceReporter->start();
  }
  // A connection that does not come up within 5 seconds gives false and no exception, and the
  // parts started above keep running until stop().
  return ravok::test::waitUntil([&] { return ws->state() == network::WsConnectionState::Connected; }, 5000);
}

// The router stops first, so that none of its handlers is still at work on the socket and the
// outbox while those shut down.
void SyncCore::stop() {
  if (routed) {
    await(router->stop());
    presenceReporter->dispose();
    presenceSync->dispose();
  }
  await(ws->stop());
  await(outbox->dispose());
  await(friendsSync->dispose());
}

// Takes the oldest event of the type and leaves the others in their order. From receipt,
// new_message, receipt, a call for "new_message" removes the middle one and both receipts stay for
// later calls. A timeout gives an empty result.
std::optional<network::WsEvent> takeEvent(QList<network::WsEvent>& events, const QString& type, int timeoutMs) {
  std::optional<network::WsEvent> found;
  // The wait asks once more when it ends: an event taken stays the one found.
  ravok::test::waitUntil(
      [&] {
        if (found) return true;
        for (qsizetype i = 0; i < events.size(); ++i) {
          if (events[i].type == type) {
            found = events.takeAt(i);
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

std::optional<network::WsEvent> SyncCore::next(const QString& type, int timeoutMs) {
  return takeEvent(events, type, timeoutMs);
}

sync::MessageSendResult SyncCore::send(const QString& scopeId, const QString& text) {
  return await(pipeline->send(scopeId, text));
}

// A failed send throws with its English message, so a test can treat the returned id as that of a
// stored message.
QString SyncCore::sendText(const QString& scopeId, const QString& text) {
  const sync::MessageSendResult result = send(scopeId, text);
  if (const auto* failure = std::get_if<sync::MessageSendFailure>(&result)) {
    throw std::runtime_error(failure->messageIn(l10n::AppLocalizations::lookup("en")).toStdString());
  }
  return lastSentId(scopeId);
}

// The rowid settles ties, which a standing test clock makes likely: of rows 7 and 8 with the same
// created_at, row 8 is returned. The query captures copies, so it does not depend on the caller's
// strings.
QString SyncCore::lastSentId(const QString& scopeId) {
  auto query = [scopeId, me = userId_](storage::Connection& c) {
    return c.selectFirst(
        "SELECT id FROM messages WHERE conversation_id = ? AND sender_id = ? ORDER BY created_at DESC, rowid DESC",
        [](const storage::Row& r) { return r.value<QString>(0); }, scopeId, me);
  };
  return await(db->run(std::move(query))).value_or(QString());
}

// The result is -1 when no message has this id.
qint64 SyncCore::statusOf(const QString& messageId) {
  auto query = [messageId](storage::Connection& c) {
    return c.selectFirst(
        "SELECT status FROM messages WHERE id = ?", [](const storage::Row& r) { return r.value<qint64>(0); },
        messageId);
  };
  return await(db->run(std::move(query))).value_or(-1);
}

namespace {

// An absent or empty field becomes no value at all, so it cannot be mistaken for a hand-out of
// zero bytes.
std::optional<QByteArray> handOutOf(const QJsonObject& p) {
  const QString text = p.value("key_hand_out").toString();
  if (text.isEmpty()) return std::nullopt;
  return QByteArray::fromBase64(text.toLatin1());
}

// A missing timestamp reads as 0 and gives the start of 1970 in UTC.
QDateTime serverTimeOf(const QJsonObject& p) {
  return QDateTime::fromMSecsSinceEpoch(p.value("server_ts").toInteger(), Qt::UTC);
}

// What a "new_message" and a "secret_message" carry alike.
template <typename Message>
Message sentBy(const QJsonObject& p) {
  Message message;
  message.senderUserId = p.value("from_user").toString();
  // A payload that names no device is taken to come from device 1.
  message.senderDeviceId = p.value("from_device").toInteger(1);
  message.ciphertext = QByteArray::fromBase64(p.value("ciphertext").toString().toLatin1());
  message.messageType = p.value("msg_type").toInt();
  message.serverTime = serverTimeOf(p);
  message.keyHandOut = handOutOf(p);
  return message;
}

// Rethrowing is the way to learn the type behind an exception pointer. The order of the handlers
// counts: a sender outside the scope gives false before the next handler can see it. An empty
// pointer gives false too.
bool unknownConversation(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const sync::SenderNotInScopeException&) {
    return false;
  } catch (const sync::UnknownConversationException&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

sync::InboundPlan SyncCore::take(const network::WsEvent& event) {
  const QJsonObject p = event.payload.value_or(QJsonObject());
  sync::InboundMessage message = sentBy<sync::InboundMessage>(p);
  message.messageId = p.value("message_id").toString();
  message.conversationId = p.value("conversation_id").toString();
  sync::InboundIntakeContext context;
  context.ownUserId = userId_;
  sync::InboundPlan plan = await(processor->intake(message, context));
  // A conversation this core has not stored yet is fetched from the service and the intake runs
  // once more. There is no third try: a second failure is returned in the plan.
  if (plan.kind == sync::InboundPlanKind::failed && unknownConversation(plan.error)) {
    rememberConversations();
    plan = await(processor->intake(message, context));
  }
  // With acknowledge set, messageId m1 and furtherIds m2 and m3, the list sent is m1, m2, m3. The
  // further ids are acknowledged even when the message itself is not.
  QStringList acks = plan.furtherIds;
  if (plan.acknowledge) acks.prepend(plan.messageId);
  if (!acks.isEmpty()) ws->sendAck(acks);
  return plan;
}

sync::SecretInboundPlan SyncCore::takeSecret(const network::WsEvent& event) {
  const QJsonObject p = event.payload.value_or(QJsonObject());
  sync::SecretInboundMessage message = sentBy<sync::SecretInboundMessage>(p);
  message.channelId = p.value("channel_id").toString();
  message.clientMessageId = p.value("client_msg_id").toString();
  sync::SecretIntakeContext context;
  context.ownUserId = userId_;
  context.ownDeviceId = deviceId;
  const sync::SecretInboundPlan plan = await(processor->secretIntake(message, context));
  // Two ids are in play: the intake works with client_msg_id, while the acknowledgement names the
  // message_id of the delivery.
  if (plan.acknowledge) ws->sendAck({p.value("message_id").toString()});
  return plan;
}

// The text is empty for anything the intake did not store. A secret body comes straight from the
// plan, an ordinary one is read back from the database. Either way the event may be acknowledged
// on the way.
QString SyncCore::open(const network::WsEvent& event) {
  if (event.type == QLatin1String("secret_message")) {
    const sync::SecretInboundPlan plan = takeSecret(event);
    return plan.stored ? plan.stored->body : QString();
  }
  const sync::InboundPlan plan = take(event);
  if (plan.kind != sync::InboundPlanKind::stored) return {};
  auto query = [id = plan.messageId](storage::Connection& c) {
    return c.selectFirst(
        "SELECT content FROM messages WHERE id = ?", [](const storage::Row& r) { return r.value<QString>(0); }, id);
  };
  return await(db->run(std::move(query))).value_or(QString());
}

// Groups need a second request for their members. An entry that is neither a group nor has a peer
// is skipped.
void SyncCore::rememberConversations() {
  for (const network::Conversation& conversation : await(conversations->listConversations())) {
    if (conversation.convType == QLatin1String("group")) {
      QStringList members;
      for (const network::ConversationMember& member : await(conversations->getMembers(conversation.id))) {
        members << member.userId;
      }
      rememberGroup(conversation.id, members);
    } else if (conversation.peerUserId) {
      auto body = [id = conversation.id, peer = *conversation.peerUserId](storage::Connection& c) {
        storage::insertConversationIfAbsent(c, storage::ConversationsCompanion::insert(id, peer));
      };
      await(db->transaction(std::move(body)));
    }
  }
}

// Members a, b and c are stored with b in the peer column, the whole list as JSON text and a count
// of 3. value(1) gives an empty string for a shorter list, where indexing would be out of range.
void SyncCore::rememberGroup(const QString& conversationId, const QStringList& memberIds) {
  auto body = [conversationId, memberIds](storage::Connection& c) {
    storage::insertConversationIfAbsent(
        c, storage::ConversationsCompanion::insert(
               conversationId, memberIds.value(1), {}, {}, QStringLiteral("group"),
               std::optional<QString>(json::compactText(QJsonArray::fromStringList(memberIds))), {},
               qint64(memberIds.size())));
  };
  await(db->transaction(std::move(body)));
}

void SyncCore::rememberSecretChannel(const QString& serverId, const QString& channelId, const QStringList& readers) {
  auto body = [serverId, channelId, readers](storage::Connection& c) {
    storage::CachedChannel channel;
    channel.id = channelId;
    channel.kind = QStringLiteral("secret");
    channel.name = QStringLiteral("secret");
    // Readers u1 and u2 are stored as "u1,u2", so an id must not contain a comma.
    channel.readers = readers.join(QLatin1Char(','));
    storage::replaceChannels(c, serverId, {channel});
  };
  await(db->transaction(std::move(body)));
}

// This counts the whole outbox, not one conversation, and it is true at once if nothing was ever
// queued.
bool SyncCore::outboxDrained(int timeoutMs) {
  return ravok::test::waitUntil([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM outbox")) == 0; }, timeoutMs);
}

qint64 SyncCore::scalar(const QString& sql) { return storage::test::scalar(*db, sql); }

namespace {

// One failure serves all the attachment calls below, whether they throw it or, like uploadGone(),
// return it.
sync::AttachmentTransferFailure noMedia() {
  return sync::AttachmentTransferFailure(sync::AttachmentProblem::uploadFailed, sync::AttachmentFailureKind::failed, {},
                                         0, {});
}

}  // namespace

// None of these bodies uses co_await or co_return, so they are ordinary functions: the failure is
// thrown by the call itself, before there is a task to await.
QCoro::Task<chat::v1::Attachment> NoAttachments::describe(QString, QByteArray) { throw noMedia(); }
QCoro::Task<void> NoAttachments::requireRoomFor(qint64) { throw noMedia(); }
QCoro::Task<QString> NoAttachments::stage(QString, chat::v1::Attachment, QString, QByteArray, QString,
                                          std::optional<QString>) {
  throw noMedia();
}
QCoro::Task<chat::v1::Attachment> NoAttachments::run(QString) { throw noMedia(); }
QCoro::Task<QJsonObject> NoAttachments::carryForChannel(QString) { throw noMedia(); }
QCoro::Task<chat::v1::Attachment> NoAttachments::copyForForward(chat::v1::Attachment) { throw noMedia(); }
sync::AttachmentTransferFailure NoAttachments::uploadGone() const { return noMedia(); }

}  // namespace ravok::devservice::test
