/*
 * Keeps the picture stamps, names and deletion marks of faces in the database with a copy in
 * memory, and tells watchers when they change. Writes go to the database first and are then
 * published to memory and listeners. A stamp or name watch reads the stored row, and a user's
 * stamp without a current answer is queued for a network lookup. Write generations let a slow read
 * notice a newer write, the alive flag lets detached work notice that the directory is gone, and
 * memory is dropped once the database has been erased.
 */
#include "core/media/face_directory.h"

#include "core/base/log.h"
#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/media/media_log.h"
#include "core/network/api_exception.h"

namespace ravok::media {

using storage::Connection;
using storage::FaceRow;

namespace {

const QString kUser = QStringLiteral("user");
const QString kStamped = QStringLiteral("stamped");
const QString kLookup = QStringLiteral("lookup");

// Blank text counts as absent, so an empty name from the service cannot replace a known one.
std::optional<QString> blankToNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

QString faceSourceWire(FaceSource source) { return source == FaceSource::stamped ? kStamped : kLookup; }

// An unknown word gives none, which resolveStamp treats as a lookup, the weaker of the two
// sources.
std::optional<FaceSource> faceSourceFromWire(const QString& wire) {
  if (wire == kStamped) return FaceSource::stamped;
  if (wire == kLookup) return FaceSource::lookup;
  return std::nullopt;
}

// A stamped row is final, while a looked-up one counts only if it was fetched in this run. With a
// start at 1000, a lookup at 1000 is taken and one at 900 gives the fallback and asks again. An
// accepted row without a stamp means "no picture"; the fallback is not used then.
FaceResolution resolveStamp(const std::optional<FaceRow>& row, const std::optional<QString>& fallback,
                            qint64 startedAtMs) {
  if (row) {
    const FaceSource source = faceSourceFromWire(row->source).value_or(FaceSource::lookup);
    if (source == FaceSource::stamped) return {row->stamp, false};
    if (row->lookedUpAt && *row->lookedUpAt >= startedAtMs) return {row->stamp, false};
  }
  return {fallback, true};
}

// The listener held so far is cancelled before the other is taken over, and the source is left
// empty, so only one object can cancel it.
FaceSubscription& FaceSubscription::operator=(FaceSubscription&& other) noexcept {
  if (this != &other) {
    cancel();
    cancel_ = std::exchange(other.cancel_, {});
  }
  return *this;
}

// The function is taken out before it is called, so a second or nested cancel does nothing.
void FaceSubscription::cancel() {
  if (auto cancel = std::exchange(cancel_, {})) cancel();
}

// Listeners hear the first value and then only changes. The value is stored before anyone is told,
// so a listener added during the round gets it from listen and is not in the list of ids.
template <typename T>
void FaceDirectory::Entry<T>::publish(const T& next) {
  if (hasValue && value == next) return;
  hasValue = true;
  value = next;
  // A listener may cancel itself or others while it is told: ask the map each time.
  std::vector<quint64> ids;
  for (const auto& [id, listener] : listeners) ids.push_back(id);
  // A copy, so everyone in this round hears the same value even if a listener causes another
  // publish.
  const T told = value;
  for (const quint64 id : ids) {
    const auto listener = listeners.find(id);
    if (listener != listeners.end()) listener->second(told);
  }
}

FaceDirectory::FaceDirectory(storage::AppDatabase& database, network::UserApi& users, AvatarCache& avatars,
                             Clock& clock)
    : database_(database), users_(users), avatars_(avatars), clock_(clock), startedAtMs_(clock.nowMs()) {
  // Only erasures after this point clear the memory, which starts out empty.
  wipesSeen_ = database_.erasureCount();
}

// Subscriptions may outlive the directory. The flag is lowered before the members are destroyed,
// so a cancel during that time leaves the maps alone.
FaceDirectory::~FaceDirectory() { *alive_ = false; }

// When the entry already has a value, the listener is called before this returns, so before the
// caller holds the subscription.
template <typename T>
FaceSubscription FaceDirectory::listen(std::map<QString, Entry<T>>& entries, const QString& key,
                                       std::function<void(const T&)> onValue) {
  Entry<T>& entry = entries[key];
  const quint64 id = ++nextListener_;
  entry.listeners.emplace(id, onValue);
  if (entry.hasValue) onValue(entry.value);
  // The entry is found again by key, since it may have been erased and made anew in between. Ids
  // come from one rising counter, so a late cancel cannot remove someone else's listener.
  return FaceSubscription([alive = std::weak_ptr<bool>(alive_), &entries, key, id] {
    const auto living = alive.lock();
    if (!living || !*living) return;
    const auto found = entries.find(key);
    if (found == entries.end()) return;
    found->second.listeners.erase(id);
    // The last listener takes the entry, and its last value, with it.
    if (found->second.listeners.empty()) entries.erase(found);
  });
}

// Drops what is held in memory once the database's erasure count has moved. It must run before
// memory is read or written, or facts from before the erasure would show, or a new fact would be
// wiped by the next call.
void FaceDirectory::forgetIfErased() {
  const int wipes = database_.erasureCount();
  if (wipes == wipesSeen_) return;
  const QSet<QString> wereDeleted = std::exchange(deleted_, {});
  stamps_.clear();
  names_.clear();
  // Set before the listeners are told, so one that calls back into the directory does not start a
  // second clearing. The old set was moved out for the same reason: deleted_ may change during the
  // loop.
  wipesSeen_ = wipes;
  for (const QString& id : wereDeleted) {
    if (const auto entry = deletedEntries_.find(id); entry != deletedEntries_.end()) entry->second.publish(false);
  }
}

// One counter serves all faces, so a later write always has a higher number. Writes of names alone
// do not bump, as the generation guards the stamp.
void FaceDirectory::bump(FaceKind kind, const QString& id) { writtenAt_.insert(faceKey(kind, id), ++writeGeneration_); }

// Reading has a side effect: a user's row marked as deleted is noted in memory and reaches the
// deletion watchers.
QCoro::Task<std::optional<FaceRow>> FaceDirectory::rowFor(FaceKind kind, QString id) {
  const QString word = faceKindWire(kind);
  auto query = [word, id](Connection& c) { return storage::faceDirectoryRow(c, word, id); };
  std::optional<FaceRow> row = co_await database_.run(std::move(query));
  if (row && row->deleted && kind == FaceKind::user) noteDeleted(id);
  co_return row;
}

// Changes memory only; markDeleted writes the row. Dropping the names makes knownName answer none
// for a deleted user.
void FaceDirectory::noteDeleted(const QString& id) {
  forgetIfErased();
  deleted_.insert(id);
  names_.remove(id);
  if (const auto entry = deletedEntries_.find(id); entry != deletedEntries_.end()) entry->second.publish(true);
}

// A deleted user's stamp is published as none whatever the caller passes, so a late answer cannot
// bring the picture back. The value is kept even with no watcher, for knownStamp.
void FaceDirectory::publish(FaceKind kind, const QString& id, const std::optional<QString>& stamp) {
  forgetIfErased();
  const std::optional<QString> shown = kind == FaceKind::user && deleted_.contains(id) ? std::nullopt : stamp;
  const QString key = faceKey(kind, id);
  stamps_.insert(key, shown);
  if (const auto entry = stampEntries_.find(key); entry != stampEntries_.end()) entry->second.publish(shown);
}

void FaceDirectory::publishLabel(const QString& id, const QString& label) {
  if (const auto entry = nameEntries_.find(id); entry != nameEntries_.end()) entry->second.publish(label);
}

// Merges with what is known: a given display name with a blank username keeps the old username.
// Deleted users are skipped, and nothing is told when no name results, which resolveAndPublishName
// relies on for its short label.
void FaceDirectory::publishName(const QString& id, const std::optional<QString>& username,
                                const std::optional<QString>& displayName) {
  forgetIfErased();
  if (deleted_.contains(id)) return;
  const PersonNames known = names_.value(id);
  PersonNames merged;
  merged.username = blankToNone(username) ? blankToNone(username) : known.username;
  merged.displayName = blankToNone(displayName) ? blankToNone(displayName) : known.displayName;
  if (!merged.username && !merged.displayName) return;
  names_.insert(id, merged);
  publishLabel(id, identity::resolveUserName(merged.displayName, id, merged.username));
}

// Rows whose last write is newer than `unlessWrittenSince` are left out, so a batch fetched
// earlier cannot undo a later fact. With 7, a face written at 8 is skipped, while one written at 7
// or never (0) is taken.
QCoro::Task<void> FaceDirectory::upsertManyStamped(FaceKind kind,
                                                   std::vector<std::pair<QString, std::optional<QString>>> stamps,
                                                   QHash<QString, PersonNames> names,
                                                   std::optional<qint64> unlessWrittenSince) {
  std::vector<std::pair<QString, std::optional<QString>>> accepted;
  for (const auto& [rawId, stamp] : stamps) {
    const QString id = rawId.trimmed();
    if (id.isEmpty()) continue;
    if (unlessWrittenSince && writtenAt_.value(faceKey(kind, id), 0) > *unlessWrittenSince) continue;
    accepted.emplace_back(id, stamp);
  }
  if (accepted.empty()) co_return;
  QHash<QString, PersonNames> trimmedNames;
  // The keys are trimmed like the ids, or the names would not be found for an id that came with
  // spaces.
  for (auto it = names.cbegin(); it != names.cend(); ++it) trimmedNames.insert(it.key().trimmed(), it.value());
  // Bumped before the write, so a resolve that has already read the old row drops its result.
  for (const auto& [id, stamp] : accepted) bump(kind, id);

  const QString word = faceKindWire(kind);
  auto write = [word, accepted, trimmedNames](Connection& c) {
    for (const auto& [id, stamp] : accepted) {
      const PersonNames given = trimmedNames.value(id);
      storage::upsertFaceDirectoryRow(c, word, id, given.displayName, kStamped, stamp, given.username);
    }
  };
  // The batch is one transaction, and publishing waits for it: if it throws, neither memory nor
  // watchers have changed.
  co_await database_.transaction(std::move(write));
  for (const auto& [id, stamp] : accepted) {
    publish(kind, id, stamp);
    if (trimmedNames.contains(id)) {
      const PersonNames given = trimmedNames.value(id);
      publishName(id, given.username, given.displayName);
    }
  }
}

QCoro::Task<void> FaceDirectory::upsertStamped(FaceKind kind, QString id, std::optional<QString> stamp,
                                               std::optional<QString> displayName, std::optional<QString> username) {
  std::vector<std::pair<QString, std::optional<QString>>> one{{id, stamp}};
  QHash<QString, PersonNames> names{{id.trimmed(), PersonNames{displayName, username}}};
  co_await upsertManyStamped(kind, std::move(one), std::move(names));
}

// Deleted people are kept out of the batch, as their old picture and names must not be stored
// again, and are marked one by one after it. A bot flagged as deleted is still stored like any
// other member.
QCoro::Task<void> FaceDirectory::upsertMembers(QList<network::ConversationMember> members) {
  std::vector<std::pair<QString, std::optional<QString>>> stamps;
  QHash<QString, PersonNames> names;
  QStringList gone;
  for (const network::ConversationMember& member : members) {
    if (member.deleted && !member.isBot) {
      gone << member.userId;
      continue;
    }
    stamps.emplace_back(member.userId, member.avatar);
    names.insert(member.userId.trimmed(), PersonNames{member.displayName, member.username});
  }
  co_await upsertManyStamped(FaceKind::user, std::move(stamps), std::move(names));
  for (const QString& id : gone) co_await markDeleted(id);
}

QCoro::Task<void> FaceDirectory::upsertNames(QString id, std::optional<QString> displayName,
                                             std::optional<QString> username) {
  id = id.trimmed();
  if (id.isEmpty()) co_return;
  auto write = [id, displayName, username](Connection& c) {
    storage::upsertFaceDirectoryNames(c, kUser, id, displayName, username);
  };
  // Grouped: every message that arrives brings its sender's names, ahead of its intake.
  co_await database_.runGrouped(std::move(write));
  // The order differs from this method's own: username first, then display name. Both have the
  // same type, so a swap would compile.
  publishName(id, username, displayName);
}

// Unlike publishName, a blank display name here removes the known one, so clearing one's own name
// takes effect; a blank username keeps the known one.
QCoro::Task<void> FaceDirectory::setOwnNames(QString id, std::optional<QString> displayName,
                                             std::optional<QString> username) {
  id = id.trimmed();
  if (id.isEmpty()) co_return;
  auto write = [id, displayName, username](Connection& c) {
    storage::setFaceDirectoryOwnNames(c, id, displayName, username);
  };
  co_await database_.run(std::move(write));
  forgetIfErased();
  PersonNames own;
  own.displayName = blankToNone(displayName);
  own.username = blankToNone(username) ? blankToNone(username) : names_.value(id).username;
  names_.insert(id, own);
  publishLabel(id, identity::resolveUserName(own.displayName, id, own.username));
}

// Stores the mark, then updates memory and all three kinds of watchers. The label is published
// directly because publishName ignores deleted users. By the time the picture is evicted the
// deletion is recorded, so a failure there is only logged.
QCoro::Task<void> FaceDirectory::markDeleted(QString id) {
  id = id.trimmed();
  if (id.isEmpty()) co_return;
  bump(FaceKind::user, id);
  auto write = [id](Connection& c) { storage::markFaceDirectoryDeleted(c, id); };
  co_await database_.run(std::move(write));
  noteDeleted(id);
  publish(FaceKind::user, id, std::nullopt);
  publishLabel(id, identity::shortUserLabel(id));
  try {
    co_await avatars_.evict(id);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("evicting a deleted user's picture"),
                 describeException(std::current_exception()));
  }
}

// Answers from memory alone: none means either "no picture" or "not known yet".
std::optional<QString> FaceDirectory::knownStamp(FaceKind kind, const QString& id) {
  forgetIfErased();
  return stamps_.value(faceKey(kind, id.trimmed()));
}

std::optional<QString> FaceDirectory::knownName(const QString& userId) {
  forgetIfErased();
  const QString id = userId.trimmed();
  const auto names = names_.constFind(id);
  if (names == names_.constEnd()) return std::nullopt;
  return identity::resolveUserName(names->displayName, id, names->username);
}

std::optional<QString> FaceDirectory::knownHandle(const QString& userId) {
  forgetIfErased();
  return names_.value(userId.trimmed()).username;
}

bool FaceDirectory::knownDeleted(const QString& userId) {
  forgetIfErased();
  return deleted_.contains(userId.trimmed());
}

// Asks memory and then the stored row, never the network; askDeleted is the one that asks the
// service.
QCoro::Task<bool> FaceDirectory::isDeleted(QString userId) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) co_return false;
  if (knownDeleted(id)) co_return true;
  const std::optional<FaceRow> row = co_await rowFor(FaceKind::user, id);
  co_return row && row->deleted;
}

// Any failure to get the profile counts as not deleted, so being offline never marks anyone.
// markDeleted stands outside the try, so its own failure reaches the caller.
QCoro::Task<bool> FaceDirectory::askDeleted(QString userId) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) co_return false;
  try {
    const network::UserProfile profile = co_await users_.getUserById(id);
    if (!profile.isDeletedUser()) co_return false;
  } catch (...) {
    co_return false;
  }
  co_await markDeleted(id);
  co_return true;
}

// Only rows go; stamps already in memory stay as they are.
QCoro::Task<void> FaceDirectory::expireStaleLookups() {
  const qint64 cutOff = clock_.nowMs() - kLookupLifetimeMs;
  auto drop = [cutOff](Connection& c) { storage::deleteFaceDirectoryLookupsBefore(c, cutOff); };
  co_await database_.run(std::move(drop));
}

// --- watches ---

FaceSubscription FaceDirectory::watchStamp(FaceKind kind, const QString& rawId,
                                           std::function<void(const std::optional<QString>&)> onValue) {
  // A blank id is answered at once, with an empty subscription that has nothing to cancel.
  const QString id = rawId.trimmed();
  if (id.isEmpty()) {
    onValue(std::nullopt);
    return {};
  }
  // The listener is in place before the resolve starts, so it cannot miss the result. Each watch
  // resolves anew, but a result equal to the entry's value is not told twice.
  FaceSubscription subscription = listen<std::optional<QString>>(stampEntries_, faceKey(kind, id), std::move(onValue));
  runDetached(QStringLiteral("resolving a face"), resolveAndPublish(kind, id));
  return subscription;
}

FaceSubscription FaceDirectory::watchName(const QString& rawId, std::function<void(const QString&)> onValue) {
  const QString id = rawId.trimmed();
  if (id.isEmpty()) {
    onValue(QString());
    return {};
  }
  FaceSubscription subscription = listen<QString>(nameEntries_, id, std::move(onValue));
  runDetached(QStringLiteral("resolving a name"), resolveAndPublishName(id));
  return subscription;
}

// Starts from memory without reading the database; a deletion found later by any row read or
// lookup arrives through noteDeleted.
FaceSubscription FaceDirectory::watchDeleted(const QString& rawId, std::function<void(bool)> onValue) {
  const QString id = rawId.trimmed();
  if (id.isEmpty()) {
    onValue(false);
    return {};
  }
  // Must be worked out before listen, which creates the entry. A fresh entry gets its first value
  // from publish below, an older one has listen tell it, so the listener hears one starting value
  // either way.
  const bool fresh = deletedEntries_.find(id) == deletedEntries_.end() || !deletedEntries_[id].hasValue;
  std::function<void(const bool&)> told = [onValue = std::move(onValue)](const bool& deleted) { onValue(deleted); };
  FaceSubscription subscription = listen(deletedEntries_, id, std::move(told));
  if (fresh) deletedEntries_[id].publish(knownDeleted(id));
  return subscription;
}

// Runs detached, so after the wait it checks that the directory still exists before touching a
// member. The generation is compared before and after the read: none before and 5 after means a
// write came in between, and both the stale stamp and its lookup are dropped. A deletion is noted
// even then.
QCoro::Task<void> FaceDirectory::resolveAndPublish(FaceKind kind, QString id) {
  const std::weak_ptr<bool> alive = alive_;
  const QString key = faceKey(kind, id);
  const std::optional<qint64> before = writtenAt_.contains(key) ? std::optional(writtenAt_.value(key)) : std::nullopt;
  const QString word = faceKindWire(kind);
  auto query = [word, id](Connection& c) {
    return std::make_pair(storage::faceDirectoryRow(c, word, id), storage::avatarCacheHash(c, word, id));
  };
  const auto [row, hash] = co_await database_.run(std::move(query));
  if (alive.expired()) co_return;
  if (row && row->deleted && kind == FaceKind::user) noteDeleted(id);
  const FaceResolution resolved = resolveStamp(row, hash, startedAtMs_);
  const std::optional<qint64> after = writtenAt_.contains(key) ? std::optional(writtenAt_.value(key)) : std::nullopt;
  if (after != before) co_return;  // a write came in meanwhile: it published the newer fact
  publish(kind, id, resolved.stamp);
  if (resolved.needsLookup && kind == FaceKind::user) scheduleLookup(id);
}

// Names in memory win over the row, since they may have come in while it was being read. If no
// name is known, or the user is deleted, the watcher still gets the short label.
QCoro::Task<void> FaceDirectory::resolveAndPublishName(QString id) {
  const std::weak_ptr<bool> alive = alive_;
  const std::optional<FaceRow> row = co_await rowFor(FaceKind::user, id);
  if (alive.expired()) co_return;
  const PersonNames known = names_.value(id);
  const std::optional<QString> username = known.username ? known.username : (row ? row->username : std::nullopt);
  const std::optional<QString> displayName =
      known.displayName ? known.displayName : (row ? row->displayName : std::nullopt);
  publishName(id, username, displayName);
  if (!names_.contains(id)) publishLabel(id, identity::shortUserLabel(id));
}

// --- lookups ---

void FaceDirectory::scheduleLookup(const QString& id) {
  // Ids are not taken out of scheduled_ again, so watching the same face many times queues one
  // lookup for the directory's lifetime.
  if (scheduled_.contains(id)) return;
  scheduled_.insert(id);
  lookupQueue_.push_back(id);
  drainLookups();
}

// Starts queued lookups up to the limit. The count goes up before the task starts, because
// lookupInTurn lowers it and calls this again at its end.
void FaceDirectory::drainLookups() {
  while (lookupsInFlight_ < kMostLookupsAtOnce && !lookupQueue_.empty()) {
    const QString id = lookupQueue_.front();
    lookupQueue_.pop_front();
    ++lookupsInFlight_;
    runDetached(QStringLiteral("looking a user up"), lookupInTurn(id));
  }
}

// Failures are caught here so that the slot is given back and the queue goes on; without that, a
// few errors would stop all further lookups.
QCoro::Task<void> FaceDirectory::lookupInTurn(QString id) {
  const std::weak_ptr<bool> alive = alive_;
  try {
    co_await lookup(id);
  } catch (...) {
    log::failure(logCategory(), QStringLiteral("looking a user up"), describeException(std::current_exception()));
  }
  if (alive.expired()) co_return;
  --lookupsInFlight_;
  drainLookups();
}

// The fallback is none because only needsLookup matters here.
QCoro::Task<bool> FaceDirectory::alreadyAnswered(QString id) {
  const std::optional<FaceRow> row = co_await rowFor(FaceKind::user, id);
  if (!row) co_return false;
  co_return !resolveStamp(row, std::nullopt, startedAtMs_).needsLookup;
}

// The row is checked again first, as an answer may have arrived while the id waited in the queue.
QCoro::Task<void> FaceDirectory::lookup(QString id) {
  const bool answered = co_await alreadyAnswered(id);
  if (answered) co_return;
  std::optional<network::UserProfile> profile;
  bool unknownUser = false;
  try {
    profile = co_await users_.getUserById(id);
  } catch (...) {
    // A 404 with a service code is an answer: no picture and no names in this run. Anything else
    // is dropped; the id stays scheduled, so this run does not ask again.
    const std::optional<network::ApiException> refusal = network::apiExceptionOf(std::current_exception());
    // Only noted here and acted on after the handler, since co_await is not allowed inside a catch
    // block.
    unknownUser = refusal && refusal->statusCode() == 404;
  }
  if (profile && profile->isDeletedUser()) {
    co_await markDeleted(id);
  } else if (profile) {
    co_await writeLookup(id, profile->avatar, profile->displayName, profile->username);
  } else if (unknownUser) {
    // Storing the empty answer keeps an unknown user from being asked for again in this run.
    co_await writeLookup(id, std::nullopt, std::nullopt, std::nullopt);
  }
}

QCoro::Task<void> FaceDirectory::writeLookup(QString id, std::optional<QString> stamp,
                                             std::optional<QString> displayName, std::optional<QString> username) {
  // A stamped row may have arrived meanwhile.
  const bool answered = co_await alreadyAnswered(id);
  // The whole answer is dropped, names included, so a stamp that came during the request is not
  // overwritten by the lookup.
  if (answered) co_return;
  bump(FaceKind::user, id);
  const qint64 now = clock_.nowMs();
  auto write = [id, stamp, displayName, username, now](Connection& c) {
    storage::upsertFaceDirectoryRow(c, kUser, id, displayName, kLookup, stamp, username, now);
  };
  co_await database_.run(std::move(write));
  publish(FaceKind::user, id, stamp);
  publishName(id, username, displayName);
}

// Asks for nameless users one after the other, outside the queue and its limit. The set removes
// repeats, so the order of the requests is not that of the list.
QCoro::Task<void> FaceDirectory::lookUpNow(QStringList userIds) {
  QSet<QString> ids;
  for (const QString& raw : userIds) {
    const QString id = raw.trimmed();
    if (!id.isEmpty()) ids.insert(id);
  }
  for (const QString& id : ids) {
    const std::optional<FaceRow> row = co_await rowFor(FaceKind::user, id);
    // One name of either kind is enough; a missing second one is not asked for.
    if (row && (row->username || row->displayName || row->deleted)) continue;
    if (!row || row->source != kStamped) {
      co_await lookup(id);
      continue;
    }
    // Stamped but nameless: only the names are asked for.
    std::optional<network::UserProfile> profile;
    try {
      profile = co_await users_.getUserById(id);
    } catch (...) {
      continue;
    }
    if (profile->isDeletedUser()) {
      co_await markDeleted(id);
    } else {
      // Only the names are written, so the row stays stamped. lookup() would not do here: it takes
      // a stamped row as answered and returns without asking.
      co_await upsertNames(id, profile->displayName, profile->username);
    }
  }
}

}  // namespace ravok::media
