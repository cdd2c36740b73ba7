// What a member of a server reads of it besides its channels: the roster with join times, the
// read position of each plain channel beside its latest message, a channel's history, and
// leaving. The operators may take a server down; it is then listed with its "taken_down" record.

#include <QJsonDocument>

#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr char kCommunitySchema[] = R"sql(
CREATE TABLE IF NOT EXISTS channel_read_positions (
  channel_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  last_read_message_id INTEGER NOT NULL,
  PRIMARY KEY (channel_id, user_id));
-- The message a channel message answers.
CREATE TABLE IF NOT EXISTS channel_message_replies (
  message_id INTEGER PRIMARY KEY,
  reply_to INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS channel_message_deletions (
  message_id INTEGER PRIMARY KEY,
  by_moderator INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS server_takedowns (
  server_id TEXT PRIMARY KEY,
  since INTEGER NOT NULL,
  reason TEXT NOT NULL);
)sql";

constexpr qint64 kMaxHistoryPage = 100;
constexpr qint64 kMaxRosterPage = 500;

ApiError notFound(const char* what) {
  return ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such %1").arg(QLatin1String(what))};
}
ApiError notMember() {
  return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this server")};
}

// A query parameter that must be a whole number in range when given.
std::optional<qint64> queryInteger(const QUrlQuery& query, const QString& key, qint64 min, qint64 max) {
  if (!query.hasQueryItem(key)) return std::nullopt;
  bool ok = false;
  const qint64 value = query.queryItemValue(key).toLongLong(&ok);
  if (!ok || value < min || value > max) {
    throw body::invalid(key, QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
  }
  return value;
}

}  // namespace

void ServiceCore::createCommunityTables() { db_->exec(kCommunitySchema); }

QStringList ServiceCore::serverMemberIds(const QString& serverId) {
  auto q = db_->prepare("SELECT user_id FROM server_members WHERE server_id = ? ORDER BY joined_at, user_id");
  q.bind(1, serverId);
  QStringList ids;
  while (q.next()) ids << q.text(0);
  return ids;
}

void ServiceCore::takeDownServer(const QString& serverId, const QString& reason) {
  db_->prepare("INSERT OR REPLACE INTO server_takedowns (server_id, since, reason) VALUES (?, ?, ?)")
      .bind(1, serverId)
      .bind(2, clock_.nowMs())
      .bind(3, reason)
      .run();
}

std::optional<QJsonObject> ServiceCore::takenDownOf(const QString& serverId) {
  auto q = db_->prepare("SELECT since, reason FROM server_takedowns WHERE server_id = ?");
  if (!q.bind(1, serverId).next()) return std::nullopt;
  return QJsonObject{{"since", isoTime(q.integer(0))}, {"reason", q.text(1)}};
}

QJsonObject ServiceCore::channelMessageOf(qint64 messageId) {
  auto q = db_->prepare(
      "SELECT m.channel_id, m.sender_user, m.text, m.attachment, m.forwarded, m.server_ts, r.reply_to, "
      "d.by_moderator FROM channel_messages m LEFT JOIN channel_message_replies r ON r.message_id = m.id "
      "LEFT JOIN channel_message_deletions d ON d.message_id = m.id WHERE m.id = ?");
  if (!q.bind(1, messageId).next()) throw notFound("message");
  QJsonObject o{
      {"id", messageId},           {"channel_id", q.text(0)}, {"from_user", q.text(1)},        {"text", q.text(2)},
      {"server_ts", q.integer(5)}, {"kind", "message"},       {"forwarded", q.integer(4) != 0}};
  if (!q.isNull(3)) o.insert("attachment", QJsonDocument::fromJson(q.text(3).toUtf8()).object());
  if (!q.isNull(7)) {
    o.insert("deleted", QJsonObject{{"by_moderator", q.integer(7) != 0}});
    o.insert("text", QString());
    o.remove("attachment");
  }
  if (!q.isNull(6)) {
    auto quoted = db_->prepare(
        "SELECT m.sender_user, m.text, d.message_id IS NOT NULL FROM channel_messages m "
        "LEFT JOIN channel_message_deletions d ON d.message_id = m.id WHERE m.id = ?");
    if (quoted.bind(1, q.integer(6)).next()) {
      const bool gone = quoted.integer(2) != 0;
      o.insert("reply_to", QJsonObject{{"id", q.integer(6)},
                                       {"from_user", quoted.text(0)},
                                       {"text", gone ? QString() : quoted.text(1)},
                                       {"deleted", gone}});
    }
  }
  return o;
}

ApiReply ServiceCore::listServerMembers(const Request& r) {
  const QString serverId = r.params[0];
  serverRole(serverId, r.caller->userId);
  const qint64 limit = queryInteger(r.query, QStringLiteral("limit"), 1, kMaxRosterPage).value_or(kMaxRosterPage);
  // The cursor is the place in the roster where the next page starts.
  const qint64 from = queryInteger(r.query, QStringLiteral("after"), 0, std::numeric_limits<int>::max()).value_or(0);
  auto q = db_->prepare(
      "SELECT user_id, role, joined_at FROM server_members WHERE server_id = ? ORDER BY joined_at, user_id "
      "LIMIT ? OFFSET ?");
  q.bind(1, serverId).bind(2, limit + 1).bind(3, from);
  QJsonArray members;
  bool more = false;
  while (q.next()) {
    if (members.size() == limit) {
      more = true;
      break;
    }
    members.append(QJsonObject{{"user_id", q.text(0)},
                               {"role", q.text(1)},
                               {"username", usernameOf(q.text(0))},
                               {"joined_at", isoTime(q.integer(2))},
                               {"role_ids", QJsonArray{}}});
  }
  QJsonObject reply{{"members", members}};
  if (more) reply.insert("next_cursor", QString::number(from + limit));
  return ApiReply{200, reply};
}

ApiReply ServiceCore::leaveServer(const Request& r) {
  const QString serverId = r.params[0];
  if (serverRole(serverId, r.caller->userId) == QLatin1String("owner")) {
    throw ApiError{400, QStringLiteral("OWNER_CANNOT_LEAVE"),
                   QStringLiteral("the owner hands the server over or deletes it")};
  }
  db_->transaction([&] {
    db_->prepare("DELETE FROM server_members WHERE server_id = ? AND user_id = ?")
        .bind(1, serverId)
        .bind(2, r.caller->userId)
        .run();
    db_->prepare(
           "DELETE FROM channel_read_positions WHERE user_id = ? AND channel_id IN "
           "(SELECT id FROM channels WHERE server_id = ?)")
        .bind(1, r.caller->userId)
        .bind(2, serverId)
        .run();
  });
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::listReadPositions(const Request& r) {
  const QString serverId = r.params[0];
  serverRole(serverId, r.caller->userId);
  // Plain text channels only: secret channels are counted on the devices.
  auto q = db_->prepare(
      "SELECT c.id, p.last_read_message_id, (SELECT MAX(m.id) FROM channel_messages m WHERE m.channel_id = c.id "
      "AND m.id NOT IN (SELECT message_id FROM channel_message_deletions)) FROM channels c "
      "LEFT JOIN channel_read_positions p ON p.channel_id = c.id AND p.user_id = ? "
      "WHERE c.server_id = ? AND c.kind = 'text' ORDER BY c.position, c.id");
  q.bind(1, r.caller->userId).bind(2, serverId);
  QJsonArray positions;
  while (q.next()) {
    QJsonObject o{{"channel_id", q.text(0)}};
    if (!q.isNull(1)) o.insert("last_read_message_id", q.integer(1));
    if (!q.isNull(2)) o.insert("latest_message_id", q.integer(2));
    positions.append(o);
  }
  return ApiReply{200, QJsonObject{{"positions", positions}}};
}

ApiReply ServiceCore::setReadPosition(const Request& r) {
  const QString channelId = r.params[0];
  const std::optional<Channel> found = channel(channelId);
  if (!found || found->kind != QLatin1String("text")) throw notFound("channel");
  if (!isServerMember(found->serverId, r.caller->userId)) throw notMember();
  const qint64 lastRead =
      body::requiredInteger(r.body, QStringLiteral("last_read_message_id"), 0, std::numeric_limits<qint64>::max());
  db_->prepare(
         "INSERT OR REPLACE INTO channel_read_positions (channel_id, user_id, last_read_message_id) VALUES (?, ?, ?)")
      .bind(1, channelId)
      .bind(2, r.caller->userId)
      .bind(3, lastRead)
      .run();
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::channelHistory(const Request& r) {
  const QString channelId = r.params[0];
  const std::optional<Channel> found = channel(channelId);
  if (!found || found->kind != QLatin1String("text")) throw notFound("channel");
  if (!isServerMember(found->serverId, r.caller->userId)) throw notMember();
  constexpr qint64 kMaxId = std::numeric_limits<qint64>::max();
  const qint64 limit = queryInteger(r.query, QStringLiteral("limit"), 1, kMaxHistoryPage).value_or(50);
  const std::optional<qint64> before = queryInteger(r.query, QStringLiteral("before"), 0, kMaxId);
  const std::optional<qint64> after = queryInteger(r.query, QStringLiteral("after"), 0, kMaxId);
  if (r.query.hasQueryItem(QStringLiteral("around")) || (before && after)) {
    throw body::invalid(QStringLiteral("before"), QStringLiteral("give at most one of before and after"));
  }
  // After a cursor: the messages that follow it; otherwise the newest (before the cursor, if
  // given). Either way the page comes newest first.
  const char* page = after ? "SELECT id FROM (SELECT id FROM channel_messages WHERE channel_id = ? AND id > ? "
                             "ORDER BY id LIMIT ?) ORDER BY id DESC"
                           : "SELECT id FROM channel_messages WHERE channel_id = ? AND id < ? ORDER BY id DESC LIMIT ?";
  auto q = db_->prepare(page);
  q.bind(1, channelId).bind(2, after ? *after : before.value_or(kMaxId)).bind(3, limit);
  QList<qint64> ids;
  while (q.next()) ids << q.integer(0);
  QJsonArray messages;
  for (const qint64 id : ids) messages.append(channelMessageOf(id));
  return ApiReply{200, QJsonObject{{"messages", messages}}};
}

}  // namespace ravok::devservice
