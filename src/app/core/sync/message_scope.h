#pragma once
// To whom a conversation's messages go: a direct conversation with one other user, a group, or a
// secret channel of a server, read from the local store. The scope decides how a message is sealed
// (pairwise per device, or with a sender key) and to which users. Also the small
// conversation-shaped values that the router builds when the service announces conversations and
// members: snapshots of stored conversations, the names a frame carries for a user, and times as
// the service writes them.
//
// The resolver is stateless and may be made any number of times over one database. Its
// asynchronous forms run one job on the database worker; its `...In` forms run inside a body
// that is already on the worker (an intake decides inside its transaction). Pure functions
// otherwise; a missing row is an absent result, a store failure reaches the caller.

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/keys/sender_key_crypto.h"
#include "core/storage/app_database.h"
#include "core/storage/tables.h"

namespace ravok::sync {

// The kind is the key store's, which needs it to label sender keys.
using crypto::MessageScopeKind;

struct MessageScope {
  MessageScopeKind kind = MessageScopeKind::direct;
  // The conversation id (direct, group) or the channel id (secret).
  QString scopeId;
  // Direct: the other user alone. Group: the members as stored. Secret: the channel's readers.
  QStringList memberIds;
  bool operator==(const MessageScope&) const = default;
};

// group for "group", direct for anything else.
MessageScopeKind messageScopeKindFromConvType(const QString& convType);

// The ids of a stored group member list: empty for an absent or empty text, for text that is not
// JSON and for JSON that is not an array; the array's text entries otherwise.
QStringList groupMemberIdsFromJson(const std::optional<QString>& memberIdsJson);

struct ConversationSnapshot {
  QString convType;
  // The stored member list of a group; empty for any other type.
  QStringList memberIds;

  static ConversationSnapshot of(const storage::Conversation& row);
  bool isGroup() const { return convType == QLatin1String("group"); }
  bool operator==(const ConversationSnapshot&) const = default;
};

// The names an event carries for a user; at least one of them is present.
struct UserIdentityUpsert {
  QString userId;
  std::optional<QString> username;
  std::optional<QString> displayName;
  bool operator==(const UserIdentityUpsert&) const = default;
};

// Both names trimmed, a blank one absent; absent when both are. The user id is kept as it is.
std::optional<UserIdentityUpsert> identityUpsertFrom(const QString& userId, const std::optional<QString>& username,
                                                     const std::optional<QString>& displayName = std::nullopt);

// An ISO-8601 text as parsed (its offset kept); absent for anything else, for an empty or
// unparsable text, and for a time whose UTC year is 1 or earlier (the service's "no time").
std::optional<QDateTime> parseWireTime(const QJsonValue& value);

class MessageScopeResolver {
 public:
  explicit MessageScopeResolver(storage::AppDatabase& database) : database_(database) {}

  // The scope of a conversation id or secret-channel id; a conversation wins over a channel of
  // the same id. Absent when neither exists (a channel of another kind counts as none).
  QCoro::Task<std::optional<MessageScope>> resolve(QString id);
  // Every scope whose members include the user (exact comparison): conversations first in the
  // store's order, then secret channels.
  QCoro::Task<QList<MessageScope>> scopesSharedWith(QString userId);

  static std::optional<MessageScope> resolveIn(storage::Connection& db, const QString& id);
  static QList<MessageScope> scopesSharedWithIn(storage::Connection& db, const QString& userId);

 private:
  storage::AppDatabase& database_;
};

}  // namespace ravok::sync
