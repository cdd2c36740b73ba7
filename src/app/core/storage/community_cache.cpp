#include "core/storage/community_cache.h"

#include "core/storage/erasure.h"
#include "core/storage/message_queries.h"

namespace ravok::storage {
namespace {

const QString kServerChannels = QStringLiteral("server_channels");
const QString kSecretChannelUnread = QStringLiteral("secret_channel_unread");

// A NULL or empty list column as the empty list.
QStringList splitList(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  return text->split(QLatin1Char(','));
}

QSet<QString> channelIdsOf(Connection& db, const QString& serverId) {
  QSet<QString> ids;
  db.forEach(
      "SELECT id FROM server_channels WHERE server_id = ?", [&](const Row& r) { ids.insert(r.value<QString>(0)); },
      serverId);
  return ids;
}

}  // namespace

QSet<QString> replaceServers(Connection& db, const std::vector<CachedServer>& servers) {
  return db.transaction([&](Connection& c) {
    c.execute("DELETE FROM servers");
    QSet<QString> kept;
    for (const auto& s : servers) {
      c.execute("INSERT INTO servers (id, name, role, created_at, permissions) VALUES (?, ?, ?, ?, ?)", s.id, s.name,
                s.role, s.createdAt.toMSecsSinceEpoch(), s.permissions);
      kept.insert(s.id);
    }
    const auto owners =
        c.select("SELECT DISTINCT server_id FROM server_channels UNION SELECT DISTINCT server_id FROM server_roles",
                 [](const Row& r) { return r.value<QString>(0); });
    QSet<QString> dropped;
    for (const QString& serverId : owners) {
      if (kept.contains(serverId)) continue;
      dropped.unite(channelIdsOf(c, serverId));
      c.execute("DELETE FROM server_channels WHERE server_id = ?", serverId);
      c.execute("DELETE FROM server_roles WHERE server_id = ?", serverId);
    }
    return dropped;
  });
}

std::vector<CachedServer> cachedServers(Connection& db) {
  return db.select("SELECT id, role, created_at, name, permissions FROM servers ORDER BY created_at ASC",
                   [](const Row& r) {
                     return CachedServer{r.value<QString>(0), r.value<QString>(1),
                                         QDateTime::fromMSecsSinceEpoch(r.value<qint64>(2)), r.value<QString>(3),
                                         r.value<std::optional<QString>>(4)};
                   });
}

QSet<QString> replaceChannels(Connection& db, const QString& serverId, const std::vector<CachedChannel>& channels) {
  auto gone = db.transaction([&](Connection& c) {
    QSet<QString> before = channelIdsOf(c, serverId);
    for (const auto& ch : channels) before.remove(ch.id);
    c.execute("DELETE FROM server_channels WHERE server_id = ?", serverId);
    for (const auto& ch : channels) {
      c.execute(
          "INSERT INTO server_channels (id, server_id, kind, name, position, permissions, readers, reader_revision, "
          "is_reader, moderators) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          ch.id, serverId, ch.kind, ch.name, ch.position, ch.permissions, ch.readers, ch.readerRevision, ch.isReader,
          ch.moderators);
    }
    // Reported inside the transaction: the watchers hear of it only when it commits.
    c.notify(kServerChannels, UpdateKind::Update);
    return before;
  });
  return gone;
}

std::vector<CachedChannel> cachedChannels(Connection& db, const QString& serverId) {
  return db.select(
      "SELECT id, kind, name, position, permissions, readers, reader_revision, is_reader, moderators "
      "FROM server_channels WHERE server_id = ? ORDER BY position ASC",
      [](const Row& r) {
        std::optional<bool> isReader;
        if (!r.isNull(7)) isReader = r.value<qint64>(7) == 1;
        return CachedChannel{r.value<QString>(0),
                             r.value<QString>(1),
                             r.value<qint64>(3),
                             r.value<QString>(2),
                             r.value<std::optional<QString>>(4),
                             r.value<std::optional<QString>>(5),
                             r.value<std::optional<qint64>>(6),
                             isReader,
                             r.value<std::optional<QString>>(8)};
      },
      serverId);
}

void replaceRoles(Connection& db, const QString& serverId, const std::vector<CachedRole>& roles) {
  db.transaction([&](Connection& c) {
    c.execute("DELETE FROM server_roles WHERE server_id = ?", serverId);
    for (const auto& role : roles) {
      c.execute(
          "INSERT INTO server_roles (id, server_id, name, color, position, permissions, display_separately, "
          "mentionable, is_everyone) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          role.id, serverId, role.name, role.color, role.position, role.permissions, role.displaySeparately,
          role.mentionable, role.isEveryone);
    }
  });
}

std::vector<CachedRole> cachedRoles(Connection& db, const QString& serverId) {
  return db.select(
      "SELECT id, name, color, position, permissions, display_separately, mentionable, is_everyone "
      "FROM server_roles WHERE server_id = ? ORDER BY position DESC",
      [](const Row& r) {
        return CachedRole{r.value<QString>(0),     r.value<QString>(1),    r.value<std::optional<qint64>>(2),
                          r.value<qint64>(3),      r.value<QString>(4),    r.value<qint64>(5) == 1,
                          r.value<qint64>(6) == 1, r.value<qint64>(7) == 1};
      },
      serverId);
}

bool moderates(Connection& db, const QString& id, const QString& userId) {
  const auto conversation = db.selectFirst(
      "SELECT conv_type, group_admin_id FROM conversations WHERE id = ?",
      [](const Row& r) { return std::pair(r.value<QString>(0), r.value<std::optional<QString>>(1)); }, id);
  if (conversation) return conversation->first == QLatin1String("group") && conversation->second == userId;
  if (userId.isEmpty()) return false;
  const auto channel = db.selectFirst(
      "SELECT readers, moderators FROM server_channels WHERE id = ? AND kind = 'secret'",
      [](const Row& r) { return std::pair(r.value<std::optional<QString>>(0), r.value<std::optional<QString>>(1)); },
      id);
  if (!channel) return false;
  return splitList(channel->first).contains(userId) && splitList(channel->second).contains(userId);
}

std::optional<ChannelPlace> channelPlace(Connection& db, const QString& channelId) {
  return db.selectFirst(
      "SELECT c.name, s.name FROM server_channels c JOIN servers s ON s.id = c.server_id WHERE c.id = ?",
      [](const Row& r) {
        return ChannelPlace{r.value<std::optional<QString>>(0), r.value<std::optional<QString>>(1)};
      },
      channelId);
}

QSet<QString> serversWithCachedChannels(Connection& db) {
  QSet<QString> ids;
  db.forEach("SELECT DISTINCT server_id FROM server_channels", [&](const Row& r) { ids.insert(r.value<QString>(0)); });
  return ids;
}

std::vector<ForwardChannelDest> forwardChannelDestinations(Connection& db) {
  return db.select(
      "SELECT c.id, c.server_id, c.name, s.name, c.permissions, c.kind FROM server_channels c "
      "JOIN servers s ON s.id = c.server_id WHERE c.kind = 'text' OR (c.kind = 'secret' AND c.is_reader = 1) "
      "ORDER BY s.created_at ASC, c.position ASC",
      [](const Row& r) {
        return ForwardChannelDest{r.value<QString>(0),
                                  r.value<QString>(1),
                                  r.value<std::optional<QString>>(2),
                                  r.value<std::optional<QString>>(3),
                                  r.value<std::optional<QString>>(4),
                                  r.value<QString>(5) == QLatin1String("secret")};
      });
}

WatchHandle watchCachedChannelName(AppDatabase& database, QString channelId, std::function<void(const QString&)> onName,
                                   std::function<void(std::exception_ptr)> onError) {
  auto query = [channelId](Connection& c) {
    return c.selectFirst(
        "SELECT name FROM server_channels WHERE id = ?", [](const Row& r) { return r.value<QString>(0); }, channelId);
  };
  // A missing row emits nothing and does not reset the last name.
  auto last = std::make_shared<std::optional<QString>>();
  auto filter = [last, onName = std::move(onName)](const std::optional<QString>& name) {
    if (!name || *last == name) return;
    *last = name;
    onName(*name);
  };
  return database.watch({kServerChannels}, std::move(query), std::move(filter), std::move(onError));
}

// --- secret channels ---

std::vector<CachedSecretChannel> cachedSecretChannels(Connection& db) {
  return db.select("SELECT id, server_id, readers FROM server_channels WHERE kind = 'secret'", [](const Row& r) {
    return CachedSecretChannel{r.value<QString>(0), splitList(r.value<std::optional<QString>>(2)), r.value<QString>(1)};
  });
}

std::optional<SecretReaderList> cachedSecretChannelList(Connection& db, const QString& channelId) {
  return db.selectFirst(
      "SELECT readers, reader_revision FROM server_channels WHERE id = ? AND kind = 'secret'",
      [](const Row& r) {
        return SecretReaderList{splitList(r.value<std::optional<QString>>(0)),
                                r.value<std::optional<qint64>>(1).value_or(0)};
      },
      channelId);
}

std::optional<QStringList> cachedSecretChannelReaders(Connection& db, const QString& channelId) {
  return db.selectFirst(
      "SELECT readers FROM server_channels WHERE id = ? AND kind = 'secret'",
      [](const Row& r) { return splitList(r.value<std::optional<QString>>(0)); }, channelId);
}

void updateSecretChannelReaders(Connection& db, const QString& channelId, const QStringList& readers, qint64 revision,
                                std::optional<bool> isReader) {
  db.execute(
      "UPDATE server_channels SET readers = ?, reader_revision = ?, is_reader = COALESCE(?, is_reader) "
      "WHERE id = ? AND kind = 'secret'",
      readers.join(QLatin1Char(',')), revision, isReader, channelId);
}

void bumpSecretChannelUnread(Connection& db, const QString& channelId, bool mentioned) {
  const qint64 mention = mentioned ? 1 : 0;
  db.execute(
      "INSERT INTO secret_channel_unread (channel_id, unread_count, mention_count) VALUES (?, 1, ?) "
      "ON CONFLICT(channel_id) DO UPDATE SET unread_count = unread_count + 1, mention_count = mention_count + ?",
      channelId, mention, mention);
  db.notify(kSecretChannelUnread, UpdateKind::Update);
}

void uncountSecretChannelMessage(Connection& db, const QString& channelId, bool mentioned) {
  db.execute(
      "UPDATE secret_channel_unread SET unread_count = MAX(unread_count - 1, 0), "
      "mention_count = MAX(mention_count - ?, 0) WHERE channel_id = ?",
      qint64(mentioned ? 1 : 0), channelId);
  db.execute("DELETE FROM secret_channel_unread WHERE channel_id = ? AND unread_count = 0 AND mention_count = 0",
             channelId);
  db.notify(kSecretChannelUnread, UpdateKind::Update);
}

SecretChannelCounts secretChannelUnread(Connection& db, const QString& channelId) {
  return db
      .selectFirst(
          "SELECT unread_count, mention_count FROM secret_channel_unread WHERE channel_id = ?",
          [](const Row& r) {
            return SecretChannelCounts{r.value<int>(1), r.value<int>(0)};
          },
          channelId)
      .value_or(SecretChannelCounts{});
}

std::vector<SecretCountsByServer> secretChannelUnreadByServer(Connection& db) {
  return db.select(
      "SELECT c.server_id, u.channel_id, u.unread_count, u.mention_count FROM secret_channel_unread u "
      "JOIN server_channels c ON c.id = u.channel_id WHERE c.kind = 'secret' AND c.is_reader = 1",
      [](const Row& r) {
        return SecretCountsByServer{r.value<QString>(1), SecretChannelCounts{r.value<int>(3), r.value<int>(2)},
                                    r.value<QString>(0)};
      });
}

void clearSecretChannelUnread(Connection& db, const QString& channelId) {
  db.execute("DELETE FROM secret_channel_unread WHERE channel_id = ?", channelId);
  db.notify(kSecretChannelUnread, UpdateKind::Delete);
}

void clearSecretChannel(Connection& db, const QString& channelId) {
  db.transaction([&](Connection& c) {
    c.deleteWhere<MessageReaction>(QStringLiteral("message_id IN (%1)").arg(idsInSql(false)), channelId);
    c.deleteWhere<Message>("conversation_id = ?", channelId);
    c.execute("DELETE FROM held_changes WHERE scope_id = ?", channelId);
    deleteScopeKeys(c, channelId);
    clearSecretChannelUnread(c, channelId);
    c.execute("DELETE FROM predate_conversations WHERE conversation_id = ?", channelId);
    c.execute("DELETE FROM server_channels WHERE id = ?", channelId);
  });
}

QMetaObject::Connection watchSecretChannelUnread(AppDatabase& database, QObject* context,
                                                 std::function<void()> onChange) {
  return QObject::connect(&database, &AppDatabase::tablesUpdated, context,
                          [onChange = std::move(onChange)](const TableUpdates& updates) {
                            for (const auto& u : updates) {
                              if (u.table == kSecretChannelUnread) {
                                onChange();
                                return;
                              }
                            }
                          });
}

}  // namespace ravok::storage
