/*
 * Keeps the cached readers of secret channels in step with the notices about them, and writes the
 * system rows that tell who came and went. apply() parses a payload, has changeReaders compare it
 * with the cache in the channel's turn, then looks up names and inserts the rows. The decision
 * itself is the pure handleSecretNotice; the coroutines carry out its effects. Channel listings
 * are shared per server and repeated when asked for again meanwhile. localClear empties a channel
 * and raises its clear generation, which keeps rows still in preparation from landing afterwards.
 */
#include "core/sync/secret_notices.h"

#include <QJsonArray>

#include "core/base/task.h"
#include "core/identity/user_label.h"
#include "core/storage/message_queries.h"

namespace ravok::sync {

using storage::CachedChannel;
using storage::Connection;
using storage::FaceNames;

// A notice needs a channel id and either a reader list or "gone": true; without them it is
// dropped. The list wins when both are there. Entries that are empty or not texts are left out,
// and a list that ends up empty still counts as a list, not as "gone".
std::optional<SecretNotice> SecretNotice::fromJson(const QJsonObject& payload) {
  const QJsonValue channel = payload.value(QLatin1String("channel_id"));
  const QJsonValue server = payload.value(QLatin1String("server_id"));
  if (!channel.isString() || channel.toString().isEmpty() || !server.isString()) return std::nullopt;
  SecretNotice notice;
  notice.channelId = channel.toString();
  notice.serverId = server.toString();
  notice.revision = payload.value(QLatin1String("revision")).toInteger(0);
  const QJsonValue readers = payload.value(QLatin1String("readers"));
  if (readers.isArray()) {
    QStringList ids;
    for (const QJsonValue& entry : readers.toArray()) {
      if (entry.isString() && !entry.toString().isEmpty()) ids << entry.toString();
    }
    notice.readers = ids;
  } else if (payload.value(QLatin1String("gone")).toBool(false) != true) {
    return std::nullopt;
  }
  const QJsonValue by = payload.value(QLatin1String("by_user_id"));
  if (by.isString() && !by.toString().isEmpty()) notice.byUserId = by.toString();
  return notice;
}

SecretNoticeEffects handleSecretNotice(const SecretNotice& notice, const SecretNoticeLocalState& state) {
  SecretNoticeEffects effects;
  // With revision 5 cached, a notice of 4 is stale and a reader list of 5 is already applied, so
  // both do nothing. A "gone" of 5 still passes, since it says something the cached list doesn't,
  // and so does any notice of 6.
  if (state.cachedRevision &&
      (notice.revision < *state.cachedRevision || (notice.revision == *state.cachedRevision && notice.readers))) {
    return effects;
  }
  // No reader list means the channel is gone for this user, so no rows or reader changes are
  // worked out.
  if (!notice.readers) {
    effects.clearChannel = true;
    return effects;
  }
  // With no list to compare against, who came or went can't be told. The channel is fetched
  // instead, and at most one row speaks of this user's own arrival: joined by their own act, or
  // added by someone else. Without a "by" there is no row.
  if (!state.cachedReaders) {
    effects.refetchChannels = true;
    if (notice.byUserId) {
      if (notice.byUserId == state.ownUserId) {
        effects.rows << SecretNoticeRow{NoticeKind::youJoined, std::nullopt, std::nullopt};
      } else {
        effects.rows << SecretNoticeRow{NoticeKind::addedYou, std::nullopt, notice.byUserId};
      }
    }
    return effects;
  }
  const QStringList& old = *state.cachedReaders;
  const QStringList& now = *notice.readers;
  // Two one-way differences: old [a, b] and now [b, c] give gone [a] and came [c]. A change of
  // order alone gives neither, but the new revision is still stored.
  QStringList gone;
  QStringList came;
  for (const QString& reader : old) {
    if (!now.contains(reader)) gone << reader;
  }
  for (const QString& reader : now) {
    if (!old.contains(reader)) came << reader;
  }
  // Without a "by", a change is told as the reader's own: no row carries an empty "by" label.
  for (const QString& reader : gone) {
    // A reader who is also the "by" acted alone, so a removal by b of b reads as b leaving. The
    // same test below tells joining from being added.
    if (!notice.byUserId || reader == *notice.byUserId) {
      effects.rows << SecretNoticeRow{NoticeKind::left, reader, std::nullopt};
    } else {
      effects.rows << SecretNoticeRow{NoticeKind::removedBy, reader, notice.byUserId};
    }
  }
  for (const QString& reader : came) {
    if (!notice.byUserId || reader == *notice.byUserId) {
      effects.rows << SecretNoticeRow{NoticeKind::joined, reader, std::nullopt};
    } else {
      effects.rows << SecretNoticeRow{NoticeKind::addedBy, reader, notice.byUserId};
    }
  }
  // Someone who left still holds the sender key used so far, so it has to be replaced. Newcomers
  // alone don't call for that.
  effects.renewOwnSenderKey = !gone.isEmpty();
  effects.changedReaders = gone + came;
  effects.newReaders = now;
  effects.newRevision = notice.revision;
  // Left unset when the own user id isn't known, so that "unknown" is not mistaken for "not a
  // reader".
  if (state.ownUserId) effects.ownUserIsReader = now.contains(*state.ownUserId);
  return effects;
}

// Fills the named slots each kind of notice uses. An absent user id leaves its slot out, so the
// label function isn't called with nothing.
SystemNotice secretNoticeOf(const SecretNoticeRow& row, const std::function<QString(const QString&)>& label) {
  SystemNotice notice{row.kind, {}};
  const auto put = [&](const char* slot, const std::optional<QString>& userId) {
    if (userId) notice.args.insert(QString::fromLatin1(slot), label(*userId));
  };
  switch (row.kind) {
    case NoticeKind::addedYou:
      put("by", row.byUserId);
      break;
    case NoticeKind::left:
    case NoticeKind::joined:
      put("name", row.subjectUserId);
      break;
    case NoticeKind::removedBy:
    case NoticeKind::addedBy:
      put("name", row.subjectUserId);
      put("by", row.byUserId);
      break;
    case NoticeKind::youJoined:
    case NoticeKind::deviceAdded:
      break;
  }
  return notice;
}

SecretNotices::SecretNotices(storage::AppDatabase& database, crypto::SenderKeyManager& senderKeys, MediaStore& media,
                             network::ServerApi& servers, storage::SignedInDevice& signedIn, FaceDirectory& faces,
                             storage::DraftStore& drafts, Clock& clock)
    : database_(database),
      senderKeys_(senderKeys),
      media_(media),
      servers_(servers),
      signedIn_(signedIn),
      faces_(faces),
      drafts_(drafts),
      clock_(clock) {}

// Reader changes come first, in the channel's turn; the rows follow outside it, so slow name
// lookups don't hold up the next notice.
QCoro::Task<void> SecretNotices::apply(QJsonObject payload) {
  const std::optional<SecretNotice> notice = SecretNotice::fromJson(payload);
  if (!notice) co_return;
  // Taken before the first wait: a clear while this notice is handled (a "gone" after it, or the
  // user leaving) keeps its rows out of the cleared channel.
  const quint64 generation = clearGenerations_.value(notice->channelId);
  const std::optional<SecretNoticeEffects> effects = co_await changeReaders(*notice);
  if (!effects) co_return;
  // changedReaders mixes those gone and those come, and only the latter are in the new list. For
  // [a, c] with new list [b, c], c is new and the channels are fetched again; a mere departure
  // skips that.
  if (effects->newReaders) {
    bool someoneNew = false;
    for (const QString& reader : effects->changedReaders) {
      someoneNew = someoneNew || effects->newReaders->contains(reader);
    }
    if (someoneNew) co_await refetchChannels(notice->serverId);
  }
  co_await writeRows(*notice, effects->rows, generation);
}

// Reads the cache, decides and writes back under one turn per channel. Returns none when the
// channel was cleared, which tells apply() to write no rows.
QCoro::Task<std::optional<SecretNoticeEffects>> SecretNotices::changeReaders(SecretNotice notice) {
  const QString channelId = notice.channelId;
  // Each notice is told against the list the one before it left: two read side by side would
  // each write their change over the same old list, so one of them would be lost.
  std::unique_ptr<SerialGate>& gate = readerTurns_[channelId];
  if (!gate) gate = std::make_unique<SerialGate>();
  auto wait = gate->wait();
  // Held until the coroutine ends, across every wait below, so the next notice for this channel
  // reads the list only once this one has been stored.
  const SerialGate::Turn turn = co_await std::move(wait);
  auto query = [channelId](Connection& db) { return storage::cachedSecretChannelList(db, channelId); };
  const std::optional<storage::SecretReaderList> cached = co_await database_.run(std::move(query));
  const std::optional<QString> ownUserId = co_await signedIn_.getUserId();
  SecretNoticeLocalState state{ownUserId, std::nullopt, std::nullopt};
  if (cached) {
    state.cachedReaders = cached->readers;
    state.cachedRevision = cached->revision;
  }
  const SecretNoticeEffects effects = handleSecretNotice(notice, state);

  for (const QString& reader : effects.changedReaders) senderKeys_.invalidateDeviceCacheForUser(reader);
  // Comes before the new list is stored: if it throws, the old revision stays in the cache and the
  // same notice would be taken as news again.
  if (effects.renewOwnSenderKey) co_await senderKeys_.mustRenew(channelId);
  if (effects.clearChannel) {
    co_await localClear(channelId);
    co_return std::nullopt;
  }
  // Inside the turn: the next notice finds the channel the listing brought.
  if (effects.refetchChannels) co_await refetchChannels(notice.serverId);
  if (effects.newReaders) {
    const QStringList readers = *effects.newReaders;
    const qint64 revision = effects.newRevision.value_or(notice.revision);
    const std::optional<bool> isReader = effects.ownUserIsReader;
    auto write = [channelId, readers, revision, isReader](Connection& db) {
      storage::updateSecretChannelReaders(db, channelId, readers, revision, isReader);
    };
    co_await database_.run(std::move(write));
  }
  co_return std::optional<SecretNoticeEffects>(effects);
}

// Checks the clear generation twice, since the channel may be cleared before this starts or during
// the name lookup.
QCoro::Task<void> SecretNotices::writeRows(SecretNotice notice, QList<SecretNoticeRow> rows, quint64 generation) {
  if (rows.isEmpty() || clearGenerations_.value(notice.channelId) != generation) co_return;
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC);
  QStringList ids;
  // Collects each user once, though the same "by" usually stands in several rows, so the lookup
  // isn't asked for duplicates.
  for (const SecretNoticeRow& row : rows) {
    if (row.subjectUserId && !ids.contains(*row.subjectUserId)) ids << *row.subjectUserId;
    if (row.byUserId && !ids.contains(*row.byUserId)) ids << *row.byUserId;
  }
  QHash<QString, FaceNames> names;
  if (!ids.isEmpty()) names = co_await namesFor(notice.serverId, ids);
  // The channel was cleared meanwhile: its rows must not come back.
  if (clearGenerations_.value(notice.channelId) != generation) co_return;

  const auto label = [&names](const QString& userId) {
    const FaceNames entry = names.value(userId);
    return identity::resolveUserName(entry.displayName, userId, entry.username);
  };
  std::vector<storage::MessagesCompanion> companions;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const SecretNoticeRow& row = rows[i];
    // Slot names have to be those secretNoticeOf fills, "name" for the subject and "by" for the
    // actor, for a deleted account to be marked in the right place.
    QSet<QString> deletedSlots;
    if (row.subjectUserId && names.value(*row.subjectUserId).deleted) deletedSlots << QStringLiteral("name");
    if (row.byUserId && names.value(*row.byUserId).deleted) deletedSlots << QStringLiteral("by");
    const SystemNotice shown = secretNoticeOf(row, label).withDeleted(deletedSlots);
    // Built from the notice and the row's place, not at random: the second row of revision 7 in
    // channel c1 is sys-secret-c1-7-1. The index keeps the rows of one notice apart.
    const QString id = QStringLiteral("sys-secret-%1-%2-%3").arg(notice.channelId).arg(notice.revision).arg(i);
    companions.push_back(noticeRow(id, notice.channelId, shown, kSecretNoticeType, now));
  }
  auto insert = [companions](Connection& db) {
    for (const storage::MessagesCompanion& row : companions) storage::insertMessage(db, row);
  };
  // One transaction for the lot, so a failed insert doesn't leave half of a notice's rows behind.
  co_await database_.transaction(std::move(insert));
}

QCoro::Task<QHash<QString, FaceNames>> SecretNotices::readNames(QStringList userIds) {
  auto query = [userIds](Connection& db) { return storage::faceDirectoryNames(db, QStringLiteral("user"), userIds); };
  co_return co_await database_.run(std::move(query));
}

// Goes from cheap to costly: the stored names, then the server's member list, then a direct lookup
// of those still unnamed. Each step is skipped once all ids are settled, and the names are read
// again from the database after each load.
QCoro::Task<QHash<QString, FaceNames>> SecretNotices::namesFor(QString serverId, QStringList userIds) {
  const auto unnamedIn = [&userIds](const QHash<QString, FaceNames>& names) {
    QStringList unnamed;
    for (const QString& id : userIds) {
      const auto found = names.constFind(id);
      // A deleted account counts as settled even without a name; otherwise it would set off the
      // roster load and the lookup on every notice that mentions it.
      if (found == names.constEnd() || (!found->username && !found->displayName && !found->deleted)) unnamed << id;
    }
    return unnamed;
  };
  QHash<QString, FaceNames> names = co_await readNames(userIds);
  if (unnamedIn(names).isEmpty()) co_return names;
  auto load = [this, serverId] { return loadRoster(serverId); };
  // Keyed by server, so notices that arrive together for one server go through the same flight.
  // loadRoster swallows its failures, so the lookup below still gets its chance.
  co_await flightOf(rosters_, serverId).run(std::move(load));
  names = co_await readNames(userIds);
  const QStringList unnamed = unnamedIn(names);
  if (unnamed.isEmpty()) co_return names;
  co_await faces_.lookUpNow(unnamed);
  co_return co_await readNames(userIds);
}

QCoro::Task<void> SecretNotices::loadRoster(QString serverId) {
  try {
    // Taken before the request, so the stamp marks the state of the directory the reply may be
    // older than, not the one at its arrival.
    const qint64 stamp = faces_.writeGeneration();
    const QList<network::ServerMember> members = co_await servers_.listMembers(serverId);
    std::vector<StampedFace> faces;
    for (const network::ServerMember& member : members) {
      faces.push_back(StampedFace{member.userId, member.avatar, member.displayName, member.username});
    }
    co_await faces_.upsertManyStamped(network::FaceKind::user, std::move(faces), stamp);
  } catch (...) {
    // Labels fall back to a lookup, then to the short id.
  }
}

// Creates a server's flight on first use and returns the same one from then on. The object sits
// behind a pointer, so the reference stays valid while other servers are added to the map.
SharedFlight<void>& SecretNotices::flightOf(std::map<QString, std::unique_ptr<SharedFlight<void>>>& flights,
                                            const QString& serverId) {
  std::unique_ptr<SharedFlight<void>>& flight = flights[serverId];
  if (!flight) flight = std::make_unique<SharedFlight<void>>();
  return *flight;
}

// A listing under way may have been answered before the change that led to this call. The mark
// makes the running flight go round once more. It has to be set before run(), while it is still
// known that a flight was already there.
QCoro::Task<void> SecretNotices::refetchChannels(QString serverId) {
  SharedFlight<void>& flight = flightOf(refreshes_, serverId);
  if (flight.inFlight()) rerun_.insert(serverId);
  return flight.run([this, serverId] { return refetchUntilSettled(serverId); });
}

QCoro::Task<void> SecretNotices::refetchUntilSettled(QString serverId) {
  // The mark is removed before the fetch, not after, so one set during the fetch survives to the
  // test. Several calls during one fetch leave a single mark and cost one more round.
  do {
    rerun_.remove(serverId);
    co_await fetchChannels(serverId);
  } while (rerun_.contains(serverId));
}

// Nothing local is touched until the listing has arrived, so a failed request leaves cache and
// messages as they were.
QCoro::Task<void> SecretNotices::fetchChannels(QString serverId) {
  try {
    const QList<network::ChannelSummary> channels = co_await servers_.listChannels(serverId);
    QSet<QString> kept;
    std::vector<CachedChannel> fresh;
    for (const network::ChannelSummary& channel : channels) {
      kept << channel.id;
      CachedChannel row;
      row.id = channel.id;
      row.kind = wireName(channel.kind);
      row.position = channel.position;
      row.name = channel.name;
      if (channel.permissions) row.permissions = channel.permissions->toCache();
      // Without reader data the fields stay unset, which is not the same as an empty list:
      // handleSecretNotice treats an unset list as a channel it can't compare yet.
      if (channel.readers) {
        row.readers = channel.readers->readers.join(QLatin1Char(','));
        row.readerRevision = channel.readers->revision;
        row.isReader = channel.readers->isReader;
        row.moderators = channel.readers->manageMessages.join(QLatin1Char(','));
      }
      fresh.push_back(row);
    }
    // Runs before the replacement because it finds the channels to clear through the cache, where
    // the listing's missing channels still stand.
    co_await clearChannelsOutside(serverId, kept);
    auto replace = [serverId, fresh](Connection& db) {
      // Reading the held lists and replacing the rows share a transaction, so a reader list stored
      // in between can't be overwritten with an older one.
      return db.transaction([&](Connection& c) {
        return storage::replaceChannels(c, serverId, keepHeldReaderLists(storage::cachedChannels(c, serverId), fresh));
      });
    };
    const QSet<QString> gone = co_await database_.run(std::move(replace));
    co_await media_.pruneMediaOfChannels(gone);
  } catch (...) {
    // The next notice or event refreshes again.
  }
}

// For a secret channel with a held list, the held readers, revision and membership win; the other
// fields come from the listing. Say revision 3 is held and the listing brings 4: taking it would
// make the notice of revision 4 look already applied, and its rows would never be written.
std::vector<CachedChannel> SecretNotices::keepHeldReaderLists(const std::vector<CachedChannel>& cached,
                                                              const std::vector<CachedChannel>& fresh) {
  std::vector<CachedChannel> out;
  for (const CachedChannel& channel : fresh) {
    CachedChannel kept = channel;
    if (channel.kind == QLatin1String("secret")) {
      for (const CachedChannel& held : cached) {
        if (held.id == channel.id && held.kind == QLatin1String("secret") && held.readers) {
          kept.readers = held.readers;
          kept.readerRevision = held.readerRevision;
          kept.isReader = held.isReader;
        }
      }
    }
    out.push_back(kept);
  }
  return out;
}

// Clears the server's cached secret channels that the listing no longer names. Channels of other
// servers are passed over, as their absence from this listing means nothing.
QCoro::Task<void> SecretNotices::clearChannelsOutside(QString serverId, QSet<QString> keptChannelIds) {
  auto query = [](Connection& db) { return storage::cachedSecretChannels(db); };
  const std::vector<storage::CachedSecretChannel> channels = co_await database_.run(std::move(query));
  for (const storage::CachedSecretChannel& channel : channels) {
    if (channel.serverId == serverId && !keptChannelIds.contains(channel.channelId)) {
      co_await localClear(channel.channelId);
    }
  }
}

// Clears secret channels by server instead of by channel. An empty set keeps none, so it clears
// them all.
QCoro::Task<void> SecretNotices::clearServersOutside(QSet<QString> keptServerIds) {
  auto query = [](Connection& db) { return storage::cachedSecretChannels(db); };
  const std::vector<storage::CachedSecretChannel> channels = co_await database_.run(std::move(query));
  for (const storage::CachedSecretChannel& channel : channels) {
    if (!keptServerIds.contains(channel.serverId)) co_await localClear(channel.channelId);
  }
}

// The attachments are read and their files removed before the rows go, because the storage keys
// are found only in those rows.
QCoro::Task<void> SecretNotices::localClear(QString channelId) {
  // Raised before the first wait, so that a writeRows already waiting for names sees the change as
  // soon as it resumes.
  ++clearGenerations_[channelId];
  drafts_.forget(channelId);
  auto query = [channelId](Connection& db) {
    return db.select(
        "SELECT id, attachment FROM messages WHERE conversation_id = ? AND attachment IS NOT NULL",
        [](const storage::Row& r) { return std::make_pair(r.value<QString>(0), r.value<QByteArray>(1)); }, channelId);
  };
  const auto withFiles = co_await database_.run(std::move(query));
  for (const std::pair<QString, QByteArray>& file : withFiles) {
    const QString& messageId = file.first;
    const QByteArray& bytes = file.second;
    chat::v1::Attachment attachment;
    // Bytes that don't parse yield no storage key, so that message is passed over and its row goes
    // with the rest.
    if (!attachment.ParseFromArray(bytes.constData(), static_cast<int>(bytes.size()))) continue;
    // Caught per message, so one file that can't be removed keeps neither the other files nor the
    // rows from being cleared.
    try {
      const MediaOwner owner{channelId, messageId};
      co_await media_.remove(QString::fromStdString(attachment.storagekey()), owner);
      if (!attachment.thumbstoragekey().empty()) {
        co_await media_.remove(QString::fromStdString(attachment.thumbstoragekey()), owner);
      }
    } catch (...) {
      // The rest of the channel goes all the same.
    }
  }
  auto clear = [channelId](Connection& db) { storage::clearSecretChannel(db, channelId); };
  co_await database_.run(std::move(clear));
}

}  // namespace ravok::sync
