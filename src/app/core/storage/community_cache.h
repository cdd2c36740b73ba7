#pragma once
// The device's copy of the user's servers, their channels and roles, and the state of secret
// channels (reader lists, unread and mention counts). Lists inside a column are their items
// joined by single commas, the empty list the empty string, NULL no list at all.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/storage/app_database.h"

namespace ravok::storage {

struct CachedServer {
  QString id;
  QString role;  // "owner" or "member"
  QDateTime createdAt;
  QString name;
  std::optional<QString> permissions;
  bool operator==(const CachedServer&) const = default;
};

struct CachedChannel {
  QString id;
  QString kind;  // "text", "voice" or "secret"
  qint64 position = 0;
  QString name;
  std::optional<QString> permissions;
  std::optional<QString> readers;
  std::optional<qint64> readerRevision;
  std::optional<bool> isReader;
  std::optional<QString> moderators;
  bool operator==(const CachedChannel&) const = default;
};

struct CachedRole {
  QString id;
  QString name;
  std::optional<qint64> color;
  qint64 position = 0;
  QString permissions;
  bool displaySeparately = false;
  bool mentionable = false;
  bool isEveryone = false;
  bool operator==(const CachedRole&) const = default;
};

// A channel a message can be forwarded to.
struct ForwardChannelDest {
  QString channelId;
  QString serverId;
  std::optional<QString> channelName;
  std::optional<QString> serverName;
  std::optional<QString> permissions;
  bool isSecret = false;
  bool operator==(const ForwardChannelDest&) const = default;
};

struct ChannelPlace {
  std::optional<QString> channelName;
  std::optional<QString> serverName;
  bool operator==(const ChannelPlace&) const = default;
};

// --- servers, channels and roles ---

// Replaces the server list; the channels and roles of servers that left it go too. The ids of
// the channels that went with them.
QSet<QString> replaceServers(Connection& db, const std::vector<CachedServer>& servers);
std::vector<CachedServer> cachedServers(Connection& db);
// Replaces one server's channels; the ids that were cached and are not in the new list.
QSet<QString> replaceChannels(Connection& db, const QString& serverId, const std::vector<CachedChannel>& channels);
std::vector<CachedChannel> cachedChannels(Connection& db, const QString& serverId);
void replaceRoles(Connection& db, const QString& serverId, const std::vector<CachedRole>& roles);
// Highest role first.
std::vector<CachedRole> cachedRoles(Connection& db, const QString& serverId);
// Whether the user moderates the group conversation or secret channel of that id.
bool moderates(Connection& db, const QString& id, const QString& userId);
std::optional<ChannelPlace> channelPlace(Connection& db, const QString& channelId);
QSet<QString> serversWithCachedChannels(Connection& db);
std::vector<ForwardChannelDest> forwardChannelDestinations(Connection& db);
// The channel's name now and after each change of it; nothing while it is not cached.
WatchHandle watchCachedChannelName(AppDatabase& database, QString channelId, std::function<void(const QString&)> onName,
                                   std::function<void(std::exception_ptr)> onError = {});

// --- secret channels ---

struct SecretChannelCounts {
  int mentions = 0;
  int unread = 0;
  bool operator==(const SecretChannelCounts&) const = default;
};

struct CachedSecretChannel {
  QString channelId;
  QStringList readers;
  QString serverId;
  bool operator==(const CachedSecretChannel&) const = default;
};

struct SecretReaderList {
  QStringList readers;
  qint64 revision = 0;
  bool operator==(const SecretReaderList&) const = default;
};

struct SecretCountsByServer {
  QString channelId;
  SecretChannelCounts counts;
  QString serverId;
  bool operator==(const SecretCountsByServer&) const = default;
};

std::vector<CachedSecretChannel> cachedSecretChannels(Connection& db);
std::optional<SecretReaderList> cachedSecretChannelList(Connection& db, const QString& channelId);
std::optional<QStringList> cachedSecretChannelReaders(Connection& db, const QString& channelId);
// Without a flag the stored is_reader stays.
void updateSecretChannelReaders(Connection& db, const QString& channelId, const QStringList& readers, qint64 revision,
                                std::optional<bool> isReader = std::nullopt);
void bumpSecretChannelUnread(Connection& db, const QString& channelId, bool mentioned);
void uncountSecretChannelMessage(Connection& db, const QString& channelId, bool mentioned);
SecretChannelCounts secretChannelUnread(Connection& db, const QString& channelId);
// The counts of every secret channel the user reads.
std::vector<SecretCountsByServer> secretChannelUnreadByServer(Connection& db);
void clearSecretChannelUnread(Connection& db, const QString& channelId);
// Removes the channel's messages, reactions, held changes, keys, counts, predate mark and row,
// all or nothing.
void clearSecretChannel(Connection& db, const QString& channelId);
// One call each time the secret-channel counts change; listeners read them again.
QMetaObject::Connection watchSecretChannelUnread(AppDatabase& database, QObject* context,
                                                 std::function<void()> onChange);

}  // namespace ravok::storage
