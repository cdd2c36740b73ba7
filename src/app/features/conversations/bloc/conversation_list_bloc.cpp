/*
 * Turns the service's conversation list into stored rows and the stored rows into the list's ready
 * state. Load and refresh events both go through sync, which wraps runSync and reduces its result
 * to an outcome. Neither builds display rows itself: stored rows, whether read directly or
 * reported by a database watch, pass through addEmit, which numbers them, and come back as an
 * event for emitRows. Handlers overlap at their awaits, so they coordinate through listening_, the
 * two sequence counters and pendingFailure_, which holds a sync error until a ready state takes
 * it.
 */
#include "features/conversations/bloc/conversation_list_bloc.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>

#include "core/storage/conversation_queries.h"
#include "core/storage/device_queries.h"
#include "core/storage/message_queries.h"

namespace ravok::conversations {
namespace {

// Keeps the order of the ids: a and b become ["a","b"], and an empty list becomes [], which is not
// the same as the null stored for a direct conversation.
QString membersJson(const QStringList& ids) {
  return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

// What one conversation of the service list becomes in the store.
struct SyncedRow {
  QString id;
  QString participantId;
  // Without a value the stored name is left alone; peerDeleted is what erases it.
  std::optional<QString> peerName;
  bool peerDeleted = false;
  QString convType;
  bool group = false;
  // Everyone the service returned, the user included; its size becomes the member count for direct
  // conversations too.
  QStringList memberIds;
  std::optional<QString> groupName;
  // Used for groups only; without a value an existing row keeps the admin it has.
  std::optional<QString> groupAdminId;
  QDateTime activity;
};

// Inserts a new row or updates the existing one, treating "not known" and "known to be empty"
// differently: a companion field left unset does not touch its column, while one set to an empty
// optional writes null. It makes several statements, so runSync calls it inside a transaction.
void storeSynced(storage::Connection& db, const SyncedRow& s) {
  using storage::Value;
  const auto exists = db.selectFirst(
      "SELECT 1 FROM conversations WHERE id = ?", [](const storage::Row&) { return true; }, s.id);
  if (!exists) {
    const storage::ConversationsCompanion row = storage::ConversationsCompanion::insert(
        s.id, s.participantId, s.peerName ? Value<std::optional<QString>>(s.peerName) : Value<std::optional<QString>>(),
        std::optional<QDateTime>(s.activity), s.convType,
        s.group ? Value<std::optional<QString>>(std::optional<QString>(membersJson(s.memberIds)))
                : Value<std::optional<QString>>(),
        s.group && s.groupName ? Value<std::optional<QString>>(s.groupName) : Value<std::optional<QString>>(),
        qint64(s.memberIds.size()),
        s.group && s.groupAdminId ? Value<std::optional<QString>>(s.groupAdminId) : Value<std::optional<QString>>());
    // When the insert reports false, control goes on to the update, so a row that is already there
    // still receives the service's values.
    if (storage::insertConversationIfAbsent(db, row)) return;
  }
  storage::ConversationsCompanion change;
  change.participantId = s.participantId;
  // A deleted peer's name is erased on purpose. If the peer merely has no known name this time,
  // neither branch runs and the old name survives.
  if (s.peerDeleted) {
    change.participantName = std::optional<QString>();
  } else if (s.peerName) {
    change.participantName = s.peerName;
  }
  change.convType = s.convType;
  // Group columns are written as null for a direct conversation, so a row never keeps group data
  // that its type does not have.
  change.memberIdsJson = s.group ? std::optional<QString>(membersJson(s.memberIds)) : std::optional<QString>();
  change.groupName = s.group ? s.groupName : std::optional<QString>();
  change.memberCount = qint64(s.memberIds.size());
  if (s.group && s.groupAdminId) change.groupAdminId = s.groupAdminId;
  db.update(change, "id = ?", s.id);
  // The stored time never moves back: a message stored since the service's answer stays newer.
  storage::ConversationsCompanion moved;
  // Kept apart from the other changes because its condition must not hold them back. The
  // comparison is in whole seconds: with 1000 stored, an answer of 1000 changes nothing and 1001
  // moves the time on. A row without a time takes whatever the service gave.
  moved.lastMessageAt = std::optional<QDateTime>(s.activity);
  db.update(moved, "id = ? AND (last_message_at IS NULL OR last_message_at < ?)", s.id, s.activity.toSecsSinceEpoch());
}

}  // namespace

ConversationListBloc::ConversationListBloc(network::ConversationApi& conversations, network::UserApi& users,
                                           storage::AppDatabase& database, storage::SignedInDevice& session,
                                           sync::FaceDirectory& faces, sync::AvatarPictures& avatars,
                                           sync::BlockList& blocks, QObject* parent)
    : Bloc(QStringLiteral("ConversationListBloc"), ConversationListInitial{}, parent),
      conversations_(conversations),
      users_(users),
      database_(database),
      session_(session),
      faces_(faces),
      avatars_(avatars),
      blocks_(blocks) {
  // Nobody waits for this refresh, so its event carries no completer.
  liftedSubscription_ = blocks_.lifted().listen([this](const QString&) { add(ConversationListRefreshRequested{}); });
}

ConversationListBloc::~ConversationListBloc() { close(); }

void ConversationListBloc::close() {
  // The sources of new events are cancelled before the base class closes, so neither a lifted
  // block nor a database change adds work to a holder that is shutting down.
  liftedSubscription_.cancel();
  conversationsWatch_.cancel();
  messagesWatch_.cancel();
  Bloc::close();
}

QCoro::Task<void> ConversationListBloc::refresh() {
  Completer<void> done;
  // The event gets a copy of the completer that shares its state with the one awaited below, so
  // completing either ends the wait.
  add(ConversationListRefreshRequested{done});
  // A closed holder never handles the event: answer at once rather than never.
  if (isClosed()) done.complete();
  co_await done.wait();
}

// A repeated load passes through the loading state, so the total drops to 0 until the next ready
// state.
int ConversationListBloc::unreadTotal() const {
  const auto* ready = std::get_if<ConversationListReady>(&state());
  if (!ready) return 0;
  qint64 total = 0;
  for (const ConversationListRow& row : ready->rows) total += row.unreadCount;
  return int(total);
}

QCoro::Task<void> ConversationListBloc::handle(ConversationListEvent event) {
  if (std::holds_alternative<ConversationListLoadRequested>(event)) {
    co_await load();
  } else if (auto* refresh = std::get_if<ConversationListRefreshRequested>(&event)) {
    co_await refreshRequested(std::move(*refresh));
  } else if (std::holds_alternative<ConversationListDeviceBannerDismissed>(event)) {
    co_await dismissBanner();
  } else {
    co_await emitRows(std::get<ConversationListEmit>(std::move(event)));
  }
}

// Shows the loading state, syncs, and then makes sure that something will replace that state. What
// does so depends on whether the watches were already running when the load began, hence the flag
// is read before the first await: an overlapping refresh may start them meanwhile.
QCoro::Task<void> ConversationListBloc::load() {
  QPointer<ConversationListBloc> self(this);
  const bool wasListening = listening_;
  setState(ConversationListLoading{});
  const SyncOutcome outcome = co_await sync(true);
  if (!self) co_return;
  // The other outcomes have already set an error state, which must stay visible. A carried failure
  // goes on, because there are stored rows to show with it.
  if (outcome != SyncOutcome::succeeded && outcome != SyncOutcome::failedCarried) co_return;
  if (!wasListening) {
    // A first load emits no rows itself; those that end the loading state come from the watches
    // started here.
    ensureListening();
    co_return;
  }
  // A later load (the list shown again for a new session): the watches report changes only, and a
  // sync that changed nothing would leave the list loading.
  auto query = [](storage::Connection& db) { return storage::getConversations(db); };
  std::vector<storage::Conversation> rows = co_await database_.run(std::move(query));
  if (self) addEmit(std::move(rows));
}

// Reads and emits the stored rows even after a failed sync, since the resulting ready state is
// what carries the failure to the screen. The completer is completed on the error path as well, so
// a caller of refresh() is not left waiting. Completion does not wait for emitRows, so the new
// ready state may still be on its way when refresh() returns.
QCoro::Task<void> ConversationListBloc::refreshRequested(ConversationListRefreshRequested event) {
  QPointer<ConversationListBloc> self(this);
  std::optional<Completer<void>> completer = std::move(event.completer);
  try {
    const SyncOutcome outcome = co_await sync(false);
    if (self && outcome == SyncOutcome::succeeded) ensureListening();
    auto query = [](storage::Connection& db) { return storage::getConversations(db); };
    std::vector<storage::Conversation> rows = co_await database_.run(std::move(query));
    if (self) addEmit(std::move(rows));
  } catch (...) {
    if (completer) completer->complete();
    throw;
  }
  if (completer) completer->complete();
}

void ConversationListBloc::ensureListening() {
  if (listening_ || isClosed()) return;
  // Set before the watches are created, so that a further call cannot start a second pair.
  listening_ = true;
  conversationsWatch_ =
      storage::watchConversations(database_, [this](const std::vector<storage::Conversation>& rows) { addEmit(rows); });
  auto all = [](storage::Connection& db) { return storage::getConversations(db); };
  // Runs the conversation query again when the messages table changes. Display rows include the
  // latest message, so a changed message has to redraw the list even if no conversation row
  // changed.
  messagesWatch_ = database_.watch(QStringList{QStringLiteral("messages")}, std::move(all),
                                   [this](const std::vector<storage::Conversation>& rows) { addEmit(rows); });
}

// The number is given when the rows are handed over, not when they are handled, so it records
// their age. The first is 1, above the initial emittedSequence_ of 0.
void ConversationListBloc::addEmit(std::vector<storage::Conversation> conversations) {
  add(ConversationListEmit{std::move(conversations), ++nextSequence_});
}

// Joins the event's conversations with the latest messages and the banner flag, both read now.
// Because of these awaits, handlers can finish out of order: if event 5 publishes first,
// emittedSequence_ is 5 and event 4 is then dropped, as 4 < 5.
QCoro::Task<void> ConversationListBloc::emitRows(ConversationListEmit event) {
  QPointer<ConversationListBloc> self(this);
  auto latestQuery = [](storage::Connection& db) { return storage::latestMessages(db); };
  const QHash<QString, storage::Message> latest = co_await database_.run(std::move(latestQuery));
  auto bannerQuery = [](storage::Connection& db) { return storage::pendingDeviceBanner(db); };
  const bool banner = co_await database_.run(std::move(bannerQuery));
  if (!self || isClosed()) co_return;
  // Rows built from an older event never replace those of a newer one.
  if (event.sequence < emittedSequence_) co_return;
  emittedSequence_ = event.sequence;
  std::vector<ConversationListRow> rows;
  rows.reserve(event.conversations.size());
  for (const storage::Conversation& c : event.conversations) {
    const auto found = latest.constFind(c.id);
    // A conversation without messages has no entry in the hash and passes a null pointer.
    rows.push_back(ConversationListRow::of(c, found == latest.constEnd() ? nullptr : &*found));
  }
  // Taken only after the checks above, so a dropped emission leaves the failure for the next one.
  // The exchange clears it, so later ready states do not report it again.
  std::exception_ptr failure = std::exchange(pendingFailure_, nullptr);
  setState(ConversationListReady{std::move(rows), std::move(failure), banner});
}

QCoro::Task<void> ConversationListBloc::dismissBanner() {
  QPointer<ConversationListBloc> self(this);
  auto clear = [](storage::Connection& db) { storage::setPendingDeviceBanner(db, false); };
  // The stored flag is cleared first, because emitRows reads it from there; otherwise the next
  // emission would bring the banner back.
  co_await database_.run(std::move(clear));
  if (!self) co_return;
  // The state is looked up after the await, so rows published in the meantime are kept. In any
  // other state there is nothing to change, and the next ready state reads the cleared flag.
  if (const auto* ready = std::get_if<ConversationListReady>(&state())) {
    ConversationListReady next = *ready;
    next.deviceBanner = false;
    setState(std::move(next));
  }
}

// Runs one sync and reports how it ended. An error normally waits in pendingFailure_ for the next
// ready state; only with showErrors and an empty store does it become an error state of its own. A
// failed refresh therefore never replaces the list with an error page.
QCoro::Task<ConversationListBloc::SyncOutcome> ConversationListBloc::sync(bool showErrors) {
  QPointer<ConversationListBloc> self(this);
  const std::optional<QString> own = co_await session_.getUserId();
  if (!self) co_return SyncOutcome::signedOut;
  if (!own || own->isEmpty()) {
    setState(ConversationListError{true, nullptr});
    co_return SyncOutcome::signedOut;
  }
  std::exception_ptr error;
  try {
    co_await runSync(*own);
  } catch (...) {
    // Only captured here, because C++ does not allow co_await inside a catch handler and the count
    // query below needs it.
    error = std::current_exception();
  }
  if (!self) co_return SyncOutcome::signedOut;
  if (!error) {
    // A success also discards an earlier failure that no ready state has shown yet.
    pendingFailure_ = nullptr;
    co_return SyncOutcome::succeeded;
  }
  pendingFailure_ = error;
  if (showErrors) {
    auto countQuery = [](storage::Connection& db) {
      return db
          .selectFirst("SELECT COUNT(*) FROM conversations", [](const storage::Row& r) { return r.value<qint64>(0); })
          .value_or(0);
    };
    const qint64 stored = co_await database_.run(std::move(countQuery));
    if (!self) co_return SyncOutcome::signedOut;
    if (stored == 0) {
      // The error state set next carries the error, so a later ready state must not repeat it.
      pendingFailure_ = nullptr;
      setState(ConversationListError{false, error});
      co_return SyncOutcome::failedShown;
    }
  }
  co_return SyncOutcome::failedCarried;
}

// Stores each conversation in its own transaction, in list order. If a request outside the inner
// try fails, the exception ends the sync there: with a failure at the third of five, the first two
// stay stored, and the group pictures, the pruning and the marking at the end are not reached.
QCoro::Task<void> ConversationListBloc::runSync(QString ownId) {
  const QList<network::Conversation> list = co_await conversations_.listConversations();
  auto predatesQuery = [](storage::Connection& db) { return storage::bootstrapPredatesPending(db); };
  const bool predatesPending = co_await database_.run(std::move(predatesQuery));

  std::vector<sync::StampedFace> groupPictures;
  QSet<QString> groupIds;
  QSet<QString> namedPeers;
  QStringList syncedIds;
  for (const network::Conversation& conversation : list) {
    const bool group = conversation.convType == QLatin1String("group");
    if (group) {
      groupPictures.push_back(sync::StampedFace{conversation.id, conversation.icon, std::nullopt, std::nullopt});
      // Recorded before the checks that may skip a conversation, so a group skipped for an empty
      // member list still counts as existing when pictures are pruned.
      groupIds.insert(conversation.id);
    }
    bool peerDeleted = false;
    if (!group && conversation.peerDeleted && conversation.peerUserId) {
      co_await faces_.markDeleted(*conversation.peerUserId);
      peerDeleted = true;
    }
    const QList<network::ConversationMember> members = co_await conversations_.getMembers(conversation.id);
    co_await faces_.upsertMembers(members);
    QStringList memberIds;
    for (const network::ConversationMember& m : members) memberIds.append(m.userId);

    // The participant is the first member who is not the user: for user a, members a, b, c give b.
    // A direct conversation without such a member falls back to the peer id from the list, and a
    // group with only the user in it takes the user's own id. If it is still empty, the
    // conversation is skipped.
    QString participant;
    for (const network::ConversationMember& m : members) {
      if (m.userId == ownId) continue;
      participant = m.userId;
      if (m.deleted && !m.isBot) peerDeleted = true;
      break;
    }
    if (!group && participant.isEmpty()) participant = conversation.peerUserId.value_or(QString());
    // Skipping leaves an existing row as it is, instead of overwriting its members with an empty
    // list.
    if (group && members.isEmpty()) continue;
    if (group && participant.isEmpty()) participant = ownId;
    if (participant.isEmpty()) continue;

    std::optional<QString> username;
    if (!group && !peerDeleted && !namedPeers.contains(participant)) {
      // A failure here must not end the whole sync, so it is swallowed, including one from writing
      // the face.
      try {
        const network::UserProfile profile = co_await users_.getUserById(participant);
        if (profile.isDeletedUser()) {
          co_await faces_.markDeleted(participant);
          peerDeleted = true;
        } else {
          std::vector<sync::StampedFace> faces{
              sync::StampedFace{participant, profile.avatar, profile.displayName, profile.username}};
          co_await faces_.upsertManyStamped(network::FaceKind::user, std::move(faces), std::nullopt);
          const QString trimmed = profile.username.value_or(QString()).trimmed();
          // Only a usable username marks the peer as done. After a failed look-up or a blank name,
          // another conversation with the same peer asks again.
          if (!trimmed.isEmpty()) {
            username = trimmed;
            namedPeers.insert(participant);
          }
        }
      } catch (...) {
        // The stored name stays.
      }
    }

    SyncedRow synced;
    synced.id = conversation.id;
    synced.participantId = participant;
    synced.peerDeleted = peerDeleted;
    synced.convType = conversation.convType;
    synced.group = group;
    synced.memberIds = memberIds;
    synced.groupName = conversation.groupName();
    synced.groupAdminId = conversation.groupAdminId;
    // A conversation without any activity is placed by its creation time.
    synced.activity = conversation.lastActivity.value_or(conversation.createdAt);
    syncedIds.append(conversation.id);
    if (!group && !peerDeleted) {
      if (username) {
        synced.peerName = username;
      } else {
        // No fresh username was obtained, so the stored one is passed along again. A missing row
        // and a null name both read as an empty string, which blankToNull handles.
        auto storedName = [id = conversation.id](storage::Connection& db) {
          return db
              .selectFirst(
                  "SELECT participant_name FROM conversations WHERE id = ?",
                  [](const storage::Row& r) { return r.isNull(0) ? QString() : r.value<QString>(0); }, id)
              .value_or(QString());
        };
        const QString stored = co_await database_.run(std::move(storedName));
        synced.peerName = storage::AppDatabase::blankToNull(stored);
      }
    }
    auto store = [synced](storage::Connection& db) { storeSynced(db, synced); };
    co_await database_.transaction(std::move(store));
  }

  co_await faces_.upsertManyStamped(network::FaceKind::group, std::move(groupPictures), std::nullopt);
  co_await avatars_.prune(network::FaceKind::group, groupIds);
  // The marks and the cleared flag share one transaction, and it comes last. A sync that fails
  // earlier leaves the flag set, so the next successful one does the marking.
  if (predatesPending) {
    auto mark = [syncedIds](storage::Connection& db) {
      storage::markConversationsPredateDevice(db, syncedIds);
      storage::setBootstrapPredatesPending(db, false);
    };
    co_await database_.transaction(std::move(mark));
  }
}

}  // namespace ravok::conversations
