/*
 * Turns stored conversation rows and cached secret channels into the set of users a message goes
 * to. The resolver reads a row by column position, settles its kind from the stored type text, and
 * takes the members either from that row or from the channel cache. The asynchronous forms wrap
 * the static ones in a job for the database, so both give the same answer. Malformed input shrinks
 * to an empty or absent value here and raises no error.
 */
#include "core/sync/message_scope.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/storage/community_cache.h"

namespace ravok::sync {
namespace {

struct ConversationRow {
  QString id;
  QString participantId;
  QString convType;
  std::optional<QString> memberIdsJson;
};

// The order is a contract with readRow, which reads by index: a new column goes at the end. The
// text stops before any WHERE because resolveIn appends its own and scopesSharedWithIn reads the
// whole table.
constexpr char kConversationColumns[] = "SELECT id, participant_id, conv_type, member_ids_json FROM conversations";

ConversationRow readRow(const storage::Row& r) {
  return ConversationRow{r.value<QString>(0), r.value<QString>(1), r.value<QString>(2),
                         r.value<std::optional<QString>>(3)};
}

// A direct row ignores its member list and a group row ignores its participant. A group whose list
// cannot be read still yields a scope, with no members.
MessageScope scopeOf(const ConversationRow& row) {
  const MessageScopeKind kind = messageScopeKindFromConvType(row.convType);
  const QStringList members =
      kind == MessageScopeKind::group ? groupMemberIdsFromJson(row.memberIdsJson) : QStringList{row.participantId};
  return MessageScope{kind, row.id, members};
}

}  // namespace

MessageScopeKind messageScopeKindFromConvType(const QString& convType) {
  return convType == QLatin1String("group") ? MessageScopeKind::group : MessageScopeKind::direct;
}

QStringList groupMemberIdsFromJson(const std::optional<QString>& memberIdsJson) {
  if (!memberIdsJson || memberIdsJson->isEmpty()) return {};
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(memberIdsJson->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
  QStringList out;
  for (const QJsonValue& entry : doc.array()) {
    // Entries of another type are dropped without losing the rest: ["a", 5, "b"] gives a and b.
    // Order and duplicates stay.
    if (entry.isString()) out.append(entry.toString());
  }
  return out;
}

ConversationSnapshot ConversationSnapshot::of(const storage::Conversation& row) {
  ConversationSnapshot snapshot{row.convType, {}};
  // isGroup reads convType, so the snapshot has to be built with its type before this test.
  if (snapshot.isGroup()) snapshot.memberIds = groupMemberIdsFromJson(row.memberIdsJson);
  return snapshot;
}

std::optional<UserIdentityUpsert> identityUpsertFrom(const QString& userId, const std::optional<QString>& username,
                                                     const std::optional<QString>& displayName) {
  const auto trimmed = [](const std::optional<QString>& name) -> std::optional<QString> {
    if (!name) return std::nullopt;
    QString t = name->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
  };
  UserIdentityUpsert upsert{userId, trimmed(username), trimmed(displayName)};
  if (!upsert.username && !upsert.displayName) return std::nullopt;
  return upsert;
}

std::optional<QDateTime> parseWireTime(const QJsonValue& value) {
  if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
  const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  // The year is taken after conversion to UTC, so the offset counts: 0001-12-31T23:30:00-01:00 is
  // already year 2 in UTC and is kept.
  if (!parsed.isValid() || parsed.toUTC().date().year() <= 1) return std::nullopt;
  return parsed;
}

std::optional<MessageScope> MessageScopeResolver::resolveIn(storage::Connection& db, const QString& id) {
  const std::optional<ConversationRow> row =
      db.selectFirst(QString::fromLatin1(kConversationColumns) + QStringLiteral(" WHERE id = ?"), readRow, id);
  if (row) return scopeOf(*row);
  if (std::optional<QStringList> readers = storage::cachedSecretChannelReaders(db, id)) {
    return MessageScope{MessageScopeKind::secret, id, *readers};
  }
  return std::nullopt;
}

QList<MessageScope> MessageScopeResolver::scopesSharedWithIn(storage::Connection& db, const QString& userId) {
  QList<MessageScope> out;
  // Members sit inside a JSON text, so each row is decoded and tested here instead of in the SQL.
  db.forEach(kConversationColumns, [&](const storage::Row& r) {
    MessageScope scope = scopeOf(readRow(r));
    if (scope.memberIds.contains(userId)) out.append(std::move(scope));
  });
  for (const storage::CachedSecretChannel& channel : storage::cachedSecretChannels(db)) {
    if (channel.readers.contains(userId))
      out.append(MessageScope{MessageScopeKind::secret, channel.channelId, channel.readers});
  }
  return out;
}

QCoro::Task<std::optional<MessageScope>> MessageScopeResolver::resolve(QString id) {
  auto query = [id](storage::Connection& db) { return resolveIn(db, id); };
  co_return co_await database_.run(std::move(query));
}

QCoro::Task<QList<MessageScope>> MessageScopeResolver::scopesSharedWith(QString userId) {
  auto query = [userId](storage::Connection& db) { return scopesSharedWithIn(db, userId); };
  co_return co_await database_.run(std::move(query));
}

}  // namespace ravok::sync
