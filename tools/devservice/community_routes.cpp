// What a member of a server reads of it besides its channels: the roster with names, faces, held
// roles and join times, the read position of each plain channel they see beside its latest
// message, a channel's history (newest, before, after or around a message) with edits, reactions
// and the commands bots answered, who reacted with what, notification levels, and leaving. The
// operators may take a server down; it is then listed with its "taken_down" record.

#include <QJsonDocument>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// IF NOT EXISTS lets this run again on a database that already has the tables. A deletion is a row
// beside the message, not the removal of the message, so histories still list it and
// channelMessageOf empties it. The keys make INSERT OR REPLACE keep one read position per channel
// and user, and one takedown per server.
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
constexpr qint64 kMaxId = std::numeric_limits<qint64>::max();

ApiError notFound(const char* code, const char* what) {
  return ApiError{404, QLatin1String(code), QStringLiteral("no such %1").arg(QLatin1String(what))};
}

// A query parameter that must be a whole number in range when given.
std::optional<qint64> queryInteger(const QUrlQuery& query, const QString& key, qint64 min, qint64 max) {
  // An absent parameter gives nullopt, so the caller picks the default. A value out of range is
  // refused rather than clamped: a history limit of 101 is an error, not 100.
  if (!query.hasQueryItem(key)) return std::nullopt;
  bool ok = false;
  const qint64 value = query.queryItemValue(key).toLongLong(&ok);
  if (!ok || value < min || value > max) {
    throw body::invalid(key, QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
  }
  return value;
}

// Keeps the order of the query, which channelHistory relies on for its newest-first pages.
QList<qint64> idsOf(Statement& q) {
  QList<qint64> ids;
  while (q.next()) ids << q.integer(0);
  return ids;
}

// The levels that can be stored. "inherit" is missing because storeLevel turns it into the absence
// of a row.
const QStringList kLevels{QStringLiteral("every_message"), QStringLiteral("mentions_only"), QStringLiteral("never")};

}  // namespace

void ServiceCore::createCommunityTables() { db_->exec(kCommunitySchema); }

// The user id settles ties between members who joined in the same millisecond, so the order is the
// same on each call.
QStringList ServiceCore::serverMemberIds(const QString& serverId) {
  auto q = db_->prepare("SELECT user_id FROM server_members WHERE server_id = ? ORDER BY joined_at, user_id");
  q.bind(1, serverId);
  QStringList ids;
  while (q.next()) ids << q.text(0);
  return ids;
}

void ServiceCore::takeDownServer(const QString& serverId, const QString& reason) {
  // The server is loaded before the takedown is recorded, and that earlier state decides whose
  // doorbells ring. If it can't be loaded, nobody is rung. Taking the same server down again
  // replaces the time and the reason.
  const std::optional<ServerModel> before = ServerModel::load(*db_, serverId);
  db_->prepare("INSERT OR REPLACE INTO server_takedowns (server_id, since, reason) VALUES (?, ?, ?)")
      .bind(1, serverId)
      .bind(2, clock_.nowMs())
      .bind(3, reason)
      .run();
  if (before) ringDoorbells(*before);
}

// Nullopt means that the server is not taken down.
std::optional<QJsonObject> ServiceCore::takenDownOf(const QString& serverId) {
  auto q = db_->prepare("SELECT since, reason FROM server_takedowns WHERE server_id = ?");
  if (!q.bind(1, serverId).next()) return std::nullopt;
  return QJsonObject{{"since", isoTime(q.integer(0))}, {"reason", q.text(1)}};
}

// Builds one message as the viewer sees it; the viewer matters only for the "me" of the reactions.
// The LEFT JOINs keep the message when it has no reply, edit, command or bot row. Columns are read
// by position, 0 to 15, so a change to the select list must be carried through to the indexes
// below.
QJsonObject ServiceCore::channelMessageOf(qint64 messageId, const QString& viewer) {
  auto q = db_->prepare(
      "SELECT m.channel_id, m.sender_user, m.text, m.attachment, m.forwarded, m.server_ts, r.reply_to, "
      "d.by_moderator, e.edited_at, c.command_id, c.used_by, c.used_command, u.username, u.display_name, "
      "u.deleted_at IS NOT NULL, b.user_id IS NOT NULL FROM channel_messages m "
      "LEFT JOIN channel_message_replies r ON r.message_id = m.id "
      "LEFT JOIN channel_message_deletions d ON d.message_id = m.id "
      "LEFT JOIN channel_message_edits e ON e.message_id = m.id "
      "LEFT JOIN channel_message_commands c ON c.message_id = m.id "
      "LEFT JOIN users u ON u.id = m.sender_user LEFT JOIN bots b ON b.user_id = m.sender_user WHERE m.id = ?");
  if (!q.bind(1, messageId).next()) throw notFound("MESSAGE_NOT_FOUND", "message");
  QJsonObject o{
      {"id", messageId},           {"channel_id", q.text(0)}, {"from_user", q.text(1)},        {"text", q.text(2)},
      {"server_ts", q.integer(5)}, {"kind", "message"},       {"forwarded", q.integer(4) != 0}};
  QJsonObject sender{{"username", q.text(12)}, {"is_bot", q.integer(15) != 0}, {"deleted", q.integer(14) != 0}};
  if (!q.isNull(13)) sender.insert("display_name", q.text(13));
  o.insert("sender", sender);
  if (!q.isNull(3)) o.insert("attachment", QJsonDocument::fromJson(q.text(3).toUtf8()).object());
  if (!q.isNull(8)) o.insert("edited_at", q.integer(8));
  if (!q.isNull(9)) {
    o.insert("command_id", q.text(9));
    o.insert("used_by", q.text(10));
    o.insert("used_command", q.text(11));
  }
  // A deleted message keeps its id, sender, time and any edit or command fields, but loses its
  // text and attachment. Returning here also leaves out its quote and its reactions.
  if (!q.isNull(7)) {
    o.insert("deleted", QJsonObject{{"by_moderator", q.integer(7) != 0}});
    o.insert("text", QString());
    o.remove("attachment");
    return o;
  }
  // The quoted message is looked up at each read, so a quote whose original has since been deleted
  // comes out with empty text and "deleted" true. If its row is gone altogether, "reply_to" is
  // left out. Only one level is followed: the quote does not carry a quote of its own.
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
  // Reactions in the order their emoji first came, each with whether the viewer is among them.
  auto reactions = db_->prepare(
      "SELECT emoji, COUNT(*), MAX(user_id = ?) FROM channel_reactions WHERE message_id = ? GROUP BY emoji "
      "ORDER BY MIN(seq)");
  // The viewer is bound first because its placeholder stands in the select list, ahead of the
  // WHERE. The comparison gives 0 or 1 for each row and MAX joins them: with reactors a, b and c
  // and the viewer b, the rows give 0, 1, 0, so the count is 3 and "me" is true.
  reactions.bind(1, viewer).bind(2, messageId);
  QJsonArray list;
  while (reactions.next()) {
    list.append(
        QJsonObject{{"emoji", reactions.text(0)}, {"count", reactions.integer(1)}, {"me", reactions.integer(2) != 0}});
  }
  if (!list.isEmpty()) o.insert("reactions", list);
  return o;
}

ApiReply ServiceCore::listServerMembers(const Request& r) {
  // Asked page by page of rosters of thousands: the membership is checked, the server not read whole.
  const QString serverId = r.params[0];
  // Whether the server exists is asked only once the membership check has failed, to choose
  // between 404 for an unknown server and 403 for an outsider.
  if (!isServerMember(serverId, r.caller->userId)) {
    auto known = db_->prepare("SELECT 1 FROM servers WHERE id = ?");
    if (!known.bind(1, serverId).next()) throw notFound("SERVER_NOT_FOUND", "server");
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this server")};
  }
  const qint64 limit = queryInteger(r.query, QStringLiteral("limit"), 1, kMaxRosterPage).value_or(kMaxRosterPage);
  // The cursor names the last member of the page before: "<joined_at>:<user_id>", the roster's
  // order, so that every page is found through the index however deep in the roster it lies.
  qint64 afterJoined = std::numeric_limits<qint64>::min();
  // With no cursor, the lowest possible join time stands in for one, so the first page starts at
  // the top of the roster.
  QString afterUser;
  if (r.query.hasQueryItem(QStringLiteral("after"))) {
    // Decoded in full so that a colon sent as %3A still splits the cursor. Only the first colon
    // separates: "500:u2" gives the join time 500 and the user "u2", and further colons would stay
    // in the user id.
    const QString cursor = r.query.queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded);
    bool ok = false;
    afterJoined = cursor.section(QLatin1Char(':'), 0, 0).toLongLong(&ok);
    afterUser = cursor.section(QLatin1Char(':'), 1);
    if (!ok || afterUser.isEmpty()) throw body::invalid(QStringLiteral("after"), QStringLiteral("a roster cursor"));
  }
  // Continues strictly after the cursor. After "500:u2" come the members who joined at 500 with a
  // greater id, then those who joined later, so members with equal join times are neither repeated
  // nor skipped between pages. The parameters are numbered because ?1 and ?2 could not otherwise
  // be reused.
  auto q = db_->prepare(
      "SELECT m.user_id, m.role, m.joined_at, u.username, u.display_name, u.deleted_at IS NOT NULL, p.stamp, "
      "b.user_id IS NOT NULL, sb.read_all, sb.added_by, sb.read_all_by, sb.read_all_since, b.commands, "
      "(SELECT GROUP_CONCAT(role_id) FROM member_roles mr WHERE mr.server_id = m.server_id AND mr.user_id = "
      "m.user_id), (SELECT id FROM roles WHERE server_id = m.server_id AND bot_id = m.user_id) "
      "FROM server_members m LEFT JOIN users u ON u.id = m.user_id "
      "LEFT JOIN pictures p ON p.kind = 'user' AND p.id = m.user_id LEFT JOIN bots b ON b.user_id = m.user_id "
      "LEFT JOIN server_bots sb ON sb.server_id = m.server_id AND sb.bot_id = m.user_id "
      "WHERE m.server_id = ?1 AND (m.joined_at > ?2 OR (m.joined_at = ?2 AND m.user_id > ?3)) "
      "ORDER BY m.joined_at, m.user_id LIMIT ?4");
  // One row more than the page is asked for, which shows whether another page follows without a
  // count. With a limit of 2 and three members left, two are listed and the third only sets
  // `more`.
  q.bind(1, serverId).bind(2, afterJoined).bind(3, afterUser).bind(4, limit + 1);
  QJsonArray members;
  bool more = false;
  QString last;
  while (q.next()) {
    // Leaves the loop before `last` is moved on, so the cursor names the last member listed and
    // the extra row opens the next page.
    if (members.size() == limit) {
      more = true;
      break;
    }
    const QString userId = q.text(0);
    last = QString::number(q.integer(2)) + QLatin1Char(':') + userId;
    // GROUP_CONCAT gives NULL for a member without roles. Splitting an empty text would yield one
    // empty id, so that case gets an empty list below.
    const QString held = q.text(13);
    QJsonObject member{{"user_id", userId},
                       {"role", q.text(1)},
                       {"username", q.text(3)},
                       {"joined_at", isoTime(q.integer(2))},
                       {"role_ids", QJsonArray::fromStringList(held.isEmpty() ? QStringList() : held.split(u','))},
                       {"is_bot", q.integer(7) != 0},
                       {"deleted", q.integer(5) != 0}};
    if (!q.isNull(4)) member.insert("display_name", q.text(4));
    if (!q.isNull(6)) member.insert("avatar", q.text(6));
    // These fields are given for bots only. The optional ones are left out when the database holds
    // NULL, so a client must not expect them.
    if (q.integer(7) != 0) {
      member.insert("read_all", q.integer(8) != 0);
      if (!q.isNull(9)) member.insert("added_by", q.text(9));
      if (!q.isNull(10)) member.insert("read_all_by", q.text(10));
      if (!q.isNull(11)) member.insert("read_all_since", isoTime(q.integer(11)));
      member.insert("command_count", QJsonDocument::fromJson(q.text(12).toUtf8()).array().size());
      if (!q.isNull(14)) member.insert("bot_role_id", q.text(14));
      nameBotPeople(member, userId);
    }
    members.append(member);
  }
  QJsonObject reply{{"members", members}};
  // A reply without "next_cursor" is the last page.
  if (more) reply.insert("next_cursor", last);
  return ApiReply{200, reply};
}

ApiReply ServiceCore::leaveServer(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  // Checked before anything is removed, so a server is not left without its owner by this route.
  if (server.isOwner(r.caller->userId)) {
    throw ApiError{400, QStringLiteral("OWNER_CANNOT_LEAVE"),
                   QStringLiteral("the owner hands the server over or deletes it")};
  }
  removeFromServer(server.id(), r.caller->userId);
  // Passes on the server as it was read before the removal, when the caller was still a member.
  ringDoorbells(server, true);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::listReadPositions(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  // Plain text channels only: secret channels are counted on the devices.
  QJsonArray positions;
  for (const ChannelRow& channel : server.channels()) {
    if (channel.kind != QLatin1String("text") || !server.sees(channel, r.caller->userId)) continue;
    // Both values are subqueries of a SELECT without a table, which always gives exactly one row,
    // so the result of next() needs no check. A channel never read, or without messages, gives
    // NULL and the field is left out. With messages 5, 8 and 9 of which 9 is deleted, the latest
    // is 8.
    auto q = db_->prepare(
        "SELECT (SELECT last_read_message_id FROM channel_read_positions WHERE channel_id = ?1 AND user_id = ?2), "
        "(SELECT MAX(m.id) FROM channel_messages m WHERE m.channel_id = ?1 AND m.id NOT IN "
        "(SELECT message_id FROM channel_message_deletions))");
    q.bind(1, channel.id).bind(2, r.caller->userId).next();
    QJsonObject o{{"channel_id", channel.id}};
    if (!q.isNull(0)) o.insert("last_read_message_id", q.integer(0));
    if (!q.isNull(1)) o.insert("latest_message_id", q.integer(1));
    positions.append(o);
  }
  return ApiReply{200, QJsonObject{{"positions", positions}}};
}

ApiReply ServiceCore::setReadPosition(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  // Channels of another kind have no read position here, and get the same 404 as a channel that
  // doesn't exist.
  if (channel.kind != QLatin1String("text")) throw notFound("CHANNEL_NOT_FOUND", "channel");
  const qint64 lastRead = body::requiredInteger(r.body, QStringLiteral("last_read_message_id"), 0, kMaxId);
  // The key is channel and user, so a new position takes the place of the old one.
  db_->prepare(
         "INSERT OR REPLACE INTO channel_read_positions (channel_id, user_id, last_read_message_id) VALUES (?, ?, ?)")
      .bind(1, channel.id)
      .bind(2, r.caller->userId)
      .bind(3, lastRead)
      .run();
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::channelHistory(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  if (channel.kind != QLatin1String("text")) throw notFound("CHANNEL_NOT_FOUND", "channel");
  const qint64 limit = queryInteger(r.query, QStringLiteral("limit"), 1, kMaxHistoryPage).value_or(50);
  const std::optional<qint64> before = queryInteger(r.query, QStringLiteral("before"), 0, kMaxId);
  const std::optional<qint64> after = queryInteger(r.query, QStringLiteral("after"), 0, kMaxId);
  const std::optional<qint64> around = queryInteger(r.query, QStringLiteral("around"), 0, kMaxId);
  // The three anchors exclude each other, so their presence is simply added up: none or one
  // passes, two or three are refused.
  if (int(before.has_value()) + int(after.has_value()) + int(around.has_value()) > 1) {
    throw body::invalid(QStringLiteral("before"), QStringLiteral("give at most one of before, after and around"));
  }
  QList<qint64> ids;
  if (around) {
    // Up to half a page newer than the message, then the message and the older ones that fill it:
    // a client reads fewer than half a page of newer ones as the newest end.
    auto newer = db_->prepare(
        "SELECT id FROM (SELECT id FROM channel_messages WHERE channel_id = ? AND id > ? ORDER BY id LIMIT ?) "
        "ORDER BY id DESC");
    // With a limit of 50, at most 25 newer messages are taken. If only 3 exist, the older query
    // gets the other 47 places, the message itself among them. With a limit of 1 the half rounds
    // down to 0 and only the message, or the nearest older one, is left.
    newer.bind(1, channel.id).bind(2, *around).bind(3, limit / 2);
    ids = idsOf(newer);
    auto older =
        db_->prepare("SELECT id FROM channel_messages WHERE channel_id = ? AND id <= ? ORDER BY id DESC LIMIT ?");
    older.bind(1, channel.id).bind(2, *around).bind(3, limit - ids.size());
    ids += idsOf(older);
  } else if (after) {
    // The inner query takes the messages that follow directly, the outer one turns them newest
    // first. For messages 1 to 10, after 3 and a limit of 2, the inner picks 4 and 5 and the page
    // is 5, 4. Sorting downwards at once would give 10 and 9 and skip those between.
    auto q = db_->prepare(
        "SELECT id FROM (SELECT id FROM channel_messages WHERE channel_id = ? AND id > ? ORDER BY id LIMIT ?) "
        "ORDER BY id DESC");
    q.bind(1, channel.id).bind(2, *after).bind(3, limit);
    ids = idsOf(q);
  } else {
    auto q = db_->prepare("SELECT id FROM channel_messages WHERE channel_id = ? AND id < ? ORDER BY id DESC LIMIT ?");
    // Without `before` the bound is the highest id there can be, so the page is the newest one.
    q.bind(1, channel.id).bind(2, before.value_or(kMaxId)).bind(3, limit);
    ids = idsOf(q);
  }
  QJsonArray messages;
  // Deleted messages stay in the page with their text emptied, so they count towards the limit.
  for (const qint64 id : ids) messages.append(channelMessageOf(id, r.caller->userId));
  return ApiReply{200, QJsonObject{{"messages", messages}}};
}

ApiReply ServiceCore::messageReactors(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  bool ok = false;
  const qint64 messageId = r.params[1].toLongLong(&ok);
  auto known = db_->prepare("SELECT 1 FROM channel_messages WHERE id = ? AND channel_id = ?");
  // The message must lie in the channel whose visibility was just checked. Otherwise the reactions
  // of a hidden channel's message could be read by naming a channel the caller sees. An id that is
  // no number is refused before the query runs.
  if (!ok || !known.bind(1, messageId).bind(2, channel.id).next()) throw notFound("MESSAGE_NOT_FOUND", "message");
  auto q = db_->prepare("SELECT emoji, user_id FROM channel_reactions WHERE message_id = ? ORDER BY seq");
  q.bind(1, messageId);
  // A QHash has no dependable order, so the emoji are also listed as they first appear. Rows of
  // heart by a, star by b and heart by c give heart with a and c, then star with b.
  QStringList order;
  QHash<QString, QStringList> users;
  while (q.next()) {
    if (!users.contains(q.text(0))) order << q.text(0);
    users[q.text(0)] << q.text(1);
  }
  QJsonArray reactions;
  for (const QString& emoji : order) {
    reactions.append(QJsonObject{{"emoji", emoji}, {"user_ids", QJsonArray::fromStringList(users.value(emoji))}});
  }
  return ApiReply{200, QJsonObject{{"reactions", reactions}}};
}

namespace {

// Nullopt means that the user has made no choice at this scope. Servers and channels share the
// table, told apart by the scope.
std::optional<QString> storedLevel(SqliteDb& db, const QString& userId, const char* scope, const QString& id) {
  auto q = db.prepare("SELECT level FROM notification_levels WHERE user_id = ? AND scope = ? AND target_id = ?");
  if (!q.bind(1, userId).bind(2, scope).bind(3, id).next()) return std::nullopt;
  return q.text(0);
}

void storeLevel(SqliteDb& db, const QString& userId, const char* scope, const QString& id, const QString& level) {
  // Inheriting is stored as no row at all, which is what makes getChannelLevel fall back to the
  // server's level.
  if (level == QLatin1String("inherit")) {
    db.prepare("DELETE FROM notification_levels WHERE user_id = ? AND scope = ? AND target_id = ?")
        .bind(1, userId)
        .bind(2, scope)
        .bind(3, id)
        .run();
    return;
  }
  db.prepare("INSERT OR REPLACE INTO notification_levels (user_id, scope, target_id, level) VALUES (?, ?, ?, ?)")
      .bind(1, userId)
      .bind(2, scope)
      .bind(3, id)
      .bind(4, level)
      .run();
}

// A level as sent: one of the three, or "inherit" where a channel may take its server's.
QString levelOf(const QJsonObject& body, bool inheritAllowed) {
  // Returns only what may be handed to storeLevel, and throws otherwise. The setters call it in
  // the argument list, so a bad level is refused before anything is written.
  const QString level = body::requiredString(body, QStringLiteral("level"));
  if (!kLevels.contains(level) && !(inheritAllowed && level == QLatin1String("inherit"))) {
    throw body::invalid(QStringLiteral("level"), QStringLiteral("every_message, mentions_only or never"));
  }
  return level;
}

}  // namespace

ApiReply ServiceCore::getServerLevel(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const std::optional<QString> level = storedLevel(*db_, r.caller->userId, "server", server.id());
  // A server has nothing above it to inherit from, so with no stored choice it reports the fixed
  // default, and "inherited" is false either way.
  return ApiReply{200, QJsonObject{{"level", level.value_or(QStringLiteral("mentions_only"))}, {"inherited", false}}};
}

ApiReply ServiceCore::setServerLevel(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  // "inherit" is not allowed here, as a server's level has nothing to fall back to.
  storeLevel(*db_, r.caller->userId, "server", server.id(), levelOf(r.body, false));
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::getChannelLevel(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  // The channel's own choice comes first, then the server's, then the default. With "never" on the
  // server and nothing on the channel, the reply is "never" with "inherited" true. It is also true
  // when the default is used.
  if (const std::optional<QString> own = storedLevel(*db_, r.caller->userId, "channel", channel.id)) {
    return ApiReply{200, QJsonObject{{"level", *own}, {"inherited", false}}};
  }
  const std::optional<QString> level = storedLevel(*db_, r.caller->userId, "server", server.id());
  return ApiReply{200, QJsonObject{{"level", level.value_or(QStringLiteral("mentions_only"))}, {"inherited", true}}};
}

ApiReply ServiceCore::setChannelLevel(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  // "inherit" is allowed here and removes the channel's own choice, so later changes to the
  // server's level apply to the channel again.
  storeLevel(*db_, r.caller->userId, "channel", channel.id, levelOf(r.body, true));
  return ApiReply{200, QJsonObject{}};
}

}  // namespace ravok::devservice
