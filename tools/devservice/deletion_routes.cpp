// The own account's deletion and feedback on the loopback service. The facts list the servers the
// account owns (each with the members it may go to) and the bots it made; the deletion asks for
// the password and refuses while a server is still owned ("OWNS_SERVERS"). A deleted account
// leaves only what others keep of it: its channel messages, reactions and command uses, its files
// until they expire, and a bare row of its id that says "deleted" (no e-mail, name or password, so
// the e-mail can sign up again), and its place in direct conversations, which the other person keeps
// with a deleted peer. Devices, tokens, keys, friendships, requests, blocks, memberships,
// settings, pictures and the bots it made with their keys go; "user_deleted" goes to everyone who
// shared a conversation, a server or a friendship with it.

#include <QJsonArray>
#include <QSet>

#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr char kDeletionTables[] = R"sql(
-- The account that made each test bot, when a test says so.
CREATE TABLE IF NOT EXISTS bot_makers (
  bot_id TEXT PRIMARY KEY,
  maker_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS feedback (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  type TEXT NOT NULL,
  words TEXT NOT NULL,
  app_version TEXT NOT NULL,
  platform TEXT NOT NULL,
  at_ms INTEGER NOT NULL);
)sql";

constexpr qsizetype kFeedbackMaxCharacters = 2000;

ApiError refusal(int status, const char* code, const char* message) {
  return ApiError{status, QLatin1String(code), QLatin1String(message)};
}

// Runs `sql` with the user id bound to every "?" it holds.
void runFor(SqliteDb& db, const char* sql, const QString& userId) {
  auto statement = db.prepare(sql);
  const int marks = int(QByteArray(sql).count('?'));
  for (int i = 1; i <= marks; ++i) statement.bind(i, userId);
  statement.run();
}

}  // namespace

void ServiceCore::createDeletionTables() { db_->exec(kDeletionTables); }

void ServiceCore::setBotMaker(const QString& botId, const QString& makerId) {
  db_->prepare("INSERT OR REPLACE INTO bot_makers (bot_id, maker_id) VALUES (?, ?)")
      .bind(1, botId)
      .bind(2, makerId)
      .run();
}

ApiReply ServiceCore::deletionFacts(const Request& r) {
  const QString me = r.caller->userId;
  QJsonArray servers;
  auto owned = db_->prepare(
      "SELECT s.id, s.name, t.server_id IS NOT NULL FROM servers s LEFT JOIN server_takedowns t ON t.server_id = s.id "
      "WHERE s.owner_id = ? ORDER BY s.created_at, s.rowid");
  owned.bind(1, me);
  while (owned.next()) {
    const QString serverId = owned.text(0);
    QJsonObject server{{"id", serverId}, {"name", owned.text(1)}, {"taken_down", owned.integer(2) != 0}};
    auto icon = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'server' AND id = ?");
    if (icon.bind(1, serverId).next()) server.insert("icon", icon.text(0));
    // People only: a bot cannot own a server.
    QJsonArray members;
    auto people = db_->prepare(
        "SELECT m.user_id, u.username, u.display_name FROM server_members m JOIN users u ON u.id = m.user_id "
        "WHERE m.server_id = ? AND m.user_id <> ? AND u.deleted_at IS NULL "
        "AND m.user_id NOT IN (SELECT user_id FROM bots) ORDER BY m.joined_at, m.user_id");
    people.bind(1, serverId).bind(2, me);
    while (people.next()) {
      QJsonObject member{{"user_id", people.text(0)}, {"username", people.text(1)}};
      if (!people.isNull(2)) member.insert("display_name", people.text(2));
      auto avatar = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'user' AND id = ?");
      if (avatar.bind(1, people.text(0)).next()) member.insert("avatar", avatar.text(0));
      members.append(member);
    }
    server.insert("members", members);
    servers.append(server);
  }
  QJsonArray bots;
  auto made = db_->prepare(
      "SELECT u.id, u.username, u.display_name FROM bot_makers b JOIN users u ON u.id = b.bot_id "
      "WHERE b.maker_id = ? ORDER BY u.username");
  made.bind(1, me);
  while (made.next()) {
    QJsonObject bot{{"id", made.text(0)}, {"username", made.text(1)}};
    if (!made.isNull(2)) bot.insert("display_name", made.text(2));
    bots.append(bot);
  }
  return ApiReply{200, QJsonObject{{"servers", servers}, {"bots", bots}}};
}

ApiReply ServiceCore::deleteOwnAccount(const Request& r) {
  const QString me = r.caller->userId;
  const QString password = body::requiredString(r.body, QStringLiteral("password"));
  auto user = db_->prepare("SELECT password_hash FROM users WHERE id = ?");
  if (!user.bind(1, me).next()) throw refusal(404, "NOT_FOUND", "no such account");
  if (!passwordMatches(user.text(0), password))
    throw refusal(403, "PASSWORD_INCORRECT", "that is not the current password");
  auto owns = db_->prepare("SELECT 1 FROM servers WHERE owner_id = ? LIMIT 1");
  if (owns.bind(1, me).next()) throw refusal(409, "OWNS_SERVERS", "hand over or delete the servers you own first");
  deleteAccount(me);
  return ApiReply{200, {}};
}

void ServiceCore::deleteAccount(const QString& userId) {
  // Everyone who may show the account: conversations and secret channels, servers, friends.
  QSet<QString> audience;
  for (const QString& user : audienceOf(userId)) audience.insert(user);
  auto together = db_->prepare(
      "SELECT DISTINCT o.user_id FROM server_members m JOIN server_members o ON o.server_id = m.server_id "
      "WHERE m.user_id = ? "
      "UNION SELECT friend_id FROM friendships WHERE user_id = ? UNION SELECT user_id FROM friendships WHERE friend_id "
      "= ?");
  together.bind(1, userId).bind(2, userId).bind(3, userId);
  while (together.next()) audience.insert(together.text(0));
  audience.remove(userId);

  // The bots it made go with it, keys and all.
  QStringList bots;
  auto made = db_->prepare("SELECT bot_id FROM bot_makers WHERE maker_id = ?");
  made.bind(1, userId);
  while (made.next()) bots << made.text(0);
  for (const QString& bot : bots) {
    for (qint64 device : activeDevices(bot)) revokeDevice(device);
    purgeAccount(bot, /*keepTombstone=*/false);
  }
  for (qint64 device : activeDevices(userId)) revokeDevice(device);
  purgeAccount(userId, /*keepTombstone=*/true);
  const QStringList told(audience.begin(), audience.end());
  tellEvent(told, QStringLiteral("user_deleted"), QJsonObject{{"user_id", userId}}, true);
  for (const QString& bot : bots) tellEvent(told, QStringLiteral("user_deleted"), QJsonObject{{"user_id", bot}}, true);
}

void ServiceCore::purgeAccount(const QString& userId, bool keepTombstone) {
  db_->transaction([&] {
    // What hangs off its devices.
    runFor(*db_, "DELETE FROM tokens WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?)", userId);
    runFor(*db_, "DELETE FROM weekly_prekeys WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?)", userId);
    runFor(*db_, "DELETE FROM one_time_prekeys WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?)", userId);
    runFor(*db_, "DELETE FROM deliveries WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?)", userId);
    runFor(*db_, "DELETE FROM held_receipts WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?)", userId);
    runFor(*db_, "DELETE FROM voip_push_tokens WHERE device_id IN (SELECT id FROM devices WHERE user_id = ?)", userId);
    runFor(*db_, "DELETE FROM devices WHERE user_id = ?", userId);
    // People and settings.
    runFor(*db_, "DELETE FROM friendships WHERE user_id = ? OR friend_id = ?", userId);
    runFor(*db_, "DELETE FROM friend_requests WHERE from_user = ? OR to_user = ?", userId);
    runFor(*db_, "DELETE FROM blocks WHERE blocker = ? OR blocked = ?", userId);
    runFor(*db_, "DELETE FROM user_settings WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM pictures WHERE kind = 'user' AND id = ?", userId);
    runFor(*db_, "DELETE FROM resets WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM feedback WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM bot_makers WHERE bot_id = ? OR maker_id = ?", userId);
    runFor(*db_, "DELETE FROM bots WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM bot_keys WHERE bot_id = ?", userId);
    runFor(*db_, "DELETE FROM bot_maker_grants WHERE user_id = ?", userId);
    // Conversations: it leaves the groups; a direct one stays for the other person, who is told the
    // peer was deleted (so its roster row stays), without what waited for delivery.
    runFor(*db_, "DELETE FROM messages WHERE sender_user = ?", userId);
    runFor(*db_,
           "DELETE FROM conversation_roster WHERE user_id = ? AND conversation_id IN (SELECT id FROM conversations "
           "WHERE conv_type <> 'direct')",
           userId);
    runFor(*db_, "UPDATE conversations SET group_admin_id = NULL WHERE group_admin_id = ?", userId);
    // Servers: memberships and everything kept per member.
    runFor(*db_, "DELETE FROM server_members WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM member_roles WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM server_bans WHERE user_id = ?", userId);
    runFor(*db_, "UPDATE server_bans SET banned_by = '' WHERE banned_by = ?", userId);
    runFor(*db_, "DELETE FROM channel_overrides WHERE target_kind = 'member' AND target_id = ?", userId);
    runFor(*db_, "DELETE FROM notification_levels WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM voice_mutes WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM channel_read_positions WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM channel_readers WHERE user_id = ?", userId);
    runFor(*db_, "DELETE FROM server_bots WHERE bot_id = ?", userId);
    runFor(*db_, "UPDATE server_bots SET added_by = '' WHERE added_by = ?", userId);
    runFor(*db_, "UPDATE server_bots SET read_all_by = NULL WHERE read_all_by = ?", userId);
    runFor(*db_, "DELETE FROM roles WHERE bot_id = ?", userId);
    if (keepTombstone) {
      // The id alone, marked deleted: its channel messages show as a deleted account's.
      db_->prepare(
             "UPDATE users SET email = 'deleted:' || id, username = 'deleted-' || id, password_hash = '!', "
             "display_name = NULL, bio = NULL, suspend_reason = NULL, suspended_at = NULL, "
             "deleted_at = COALESCE(deleted_at, ?) WHERE id = ?")
          .bind(1, clock_.nowMs())
          .bind(2, userId)
          .run();
    } else {
      runFor(*db_, "DELETE FROM users WHERE id = ?", userId);
    }
  });
}

QStringList ServiceCore::holdingsOf(const QString& userId) {
  // Every column of every table that holds the id as a value, with the count of its rows.
  QStringList tables;
  auto names =
      db_->prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  while (names.next()) tables << names.text(0);
  QStringList found;
  for (const QString& table : tables) {
    QStringList columns;
    auto info = db_->prepare(QByteArray("SELECT name FROM pragma_table_info('" + table.toUtf8() + "')").constData());
    while (info.next()) columns << info.text(0);
    for (const QString& column : columns) {
      const QByteArray sql = "SELECT COUNT(*) FROM \"" + table.toUtf8() + "\" WHERE \"" + column.toUtf8() + "\" = ?";
      auto count = db_->prepare(sql.constData());
      count.bind(1, userId);
      if (count.next() && count.integer(0) > 0)
        found << table + QLatin1Char('.') + column + QLatin1Char('=') + QString::number(count.integer(0));
    }
  }
  return found;
}

ApiReply ServiceCore::sendFeedback(const Request& r) {
  if (feedbackLimited_) throw refusal(429, "FEEDBACK_LIMITED", "that is enough feedback for today");
  const QString type = body::requiredString(r.body, QStringLiteral("type"));
  if (type != QLatin1String("bug") && type != QLatin1String("idea") && type != QLatin1String("other"))
    throw body::invalid(QStringLiteral("type"), QStringLiteral("One of bug, idea, other."));
  const QString words = body::requiredString(r.body, QStringLiteral("words")).trimmed();
  if (words.isEmpty() || words.size() > kFeedbackMaxCharacters)
    throw body::invalid(QStringLiteral("words"), QStringLiteral("Between 1 and 2000 characters."));
  const QString version = body::requiredString(r.body, QStringLiteral("app_version"));
  const QString platform = body::requiredString(r.body, QStringLiteral("platform"));
  db_->prepare("INSERT INTO feedback (user_id, type, words, app_version, platform, at_ms) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, r.caller->userId)
      .bind(2, type)
      .bind(3, words)
      .bind(4, version)
      .bind(5, platform)
      .bind(6, clock_.nowMs())
      .run();
  return ApiReply{200, {}};
}

QStringList ServiceCore::feedbackOf(const QString& userId) {
  QStringList lines;
  auto q = db_->prepare("SELECT type, app_version, platform, words FROM feedback WHERE user_id = ? ORDER BY seq");
  q.bind(1, userId);
  while (q.next())
    lines << q.text(0) + QLatin1Char(' ') + q.text(1) + QLatin1Char(' ') + q.text(2) + QLatin1Char(' ') + q.text(3);
  return lines;
}

}  // namespace ravok::devservice
