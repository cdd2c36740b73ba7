// Test controls of servers: what a real deployment's people and bots would do, done at once. Seated
// members are accounts that cannot sign in (no password opens them), made thousands at a time in
// one transaction; a test bot is an account that answers its slash commands in public or in
// private, or does not answer at all while it is offline; seeded messages fill a channel without
// telling anyone.

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// Ids are random UUIDs written with dashes but without the braces Qt adds by default.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString compact(const QJsonArray& list) {
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace

// Makes a channel with no caller to check, so neither permissions nor the channel cap apply. It
// goes after the last one listed: if that one holds position 4, the new one gets 5, and the first
// channel of a server gets 0.
QString ServiceCore::makeChannel(const QString& serverId, const QString& kind, const QString& name) {
  const ServerModel server = serverModel(serverId);
  const QString id = newId();
  const qint64 position = server.channels().isEmpty() ? 0 : server.channels().last().position + 1;
  db_->transaction([&] {
    db_->prepare("INSERT INTO channels (id, server_id, kind, name, position) VALUES (?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, serverId)
        .bind(3, kind)
        .bind(4, name)
        .bind(5, position)
        .run();
    // Only secret channels keep reader rows. The owner's is written in the same transaction, so a
    // secret channel never exists without its owner as reader.
    if (kind == QLatin1String("secret")) {
      db_->prepare("INSERT INTO channel_readers (channel_id, user_id) VALUES (?, ?)")
          .bind(1, id)
          .bind(2, server.ownerId())
          .run();
    }
  });
  // The model loaded before the insert is passed on purpose: ringDoorbells loads the new state
  // itself and compares the two.
  ringDoorbells(server);
  return id;
}

QStringList ServiceCore::seatMembers(const QString& serverId, int count, const QString& prefix) {
  const ServerModel server = serverModel(serverId);
  const qint64 now = clock_.nowMs();
  QStringList ids;
  db_->transaction([&] {
    auto user = db_->prepare(
        "INSERT INTO users (id, email, username, password_hash, created_at, display_name) VALUES (?, ?, ?, '!', ?, ?)");
    auto member =
        db_->prepare("INSERT INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)");
    // Numbering carries on from the names already there: with 3 usernames matching "guest", the
    // next account is "guest0004", shown as "Guest 4".
    auto taken = db_->prepare("SELECT COUNT(*) FROM users WHERE username LIKE ? || '%'");
    taken.bind(1, prefix).next();
    const qint64 first = taken.integer(0) + 1;
    for (int i = 0; i < count; ++i) {
      const QString id = newId();
      const qint64 n = first + i;
      // Padded with zeros to four digits; from 10000 on the number simply gets longer.
      const QString username = prefix + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
      // One prepared statement serves every row, so it must be reset before new values are bound.
      user.reset();
      user.bind(1, id)
          .bind(2, username + QStringLiteral("@seated.invalid"))
          .bind(3, username)
          .bind(4, now)
          .bind(5, prefix.left(1).toUpper() + prefix.mid(1) + QLatin1Char(' ') + QString::number(n))
          .run();
      member.reset();
      member.bind(1, serverId).bind(2, id).bind(3, now).run();
      ids << id;
    }
  });
  // Rung once for the whole batch, after the commit, so the member event already reaches the newly
  // seated accounts.
  ringDoorbells(server, true);
  return ids;
}

QString ServiceCore::seatTestBot(const QString& serverId, const QString& username, const QJsonArray& commands,
                                 bool online) {
  const ServerModel server = serverModel(serverId);
  const QString name = username.trimmed().toLower();
  auto known = db_->prepare("SELECT id FROM users WHERE username = ?");
  // A username that is already known keeps its id. The user row is then left as it is, while the
  // bots row is replaced with the new commands and online state, so seating a bot again updates
  // it.
  const QString id = known.bind(1, name).next() ? known.text(0) : newId();
  db_->transaction([&] {
    db_->prepare(
           "INSERT OR IGNORE INTO users (id, email, username, password_hash, created_at) VALUES (?, ?, ?, '!', ?)")
        .bind(1, id)
        .bind(2, name + QStringLiteral("@bots.invalid"))
        .bind(3, name)
        .bind(4, clock_.nowMs())
        .run();
    db_->prepare("INSERT OR REPLACE INTO bots (user_id, commands, online) VALUES (?, ?, ?)")
        .bind(1, id)
        .bind(2, compact(commands))
        .bind(3, qint64(online))
        .run();
  });
  // Seated by the owner, with a role of its own at the bottom of the ladder.
  placeBot(server, id, name, server.ownerId(), perm::viewChannel | perm::sendMessages | perm::addReactions, false);
  return id;
}

// The flag is one per bot, not per server, so every server that holds the bot has its members told
// to read the commands again.
void ServiceCore::setBotOnline(const QString& botUserId, bool online) {
  db_->prepare("UPDATE bots SET online = ? WHERE user_id = ?").bind(1, qint64(online)).bind(2, botUserId).run();
  auto servers = db_->prepare("SELECT server_id FROM server_bots WHERE bot_id = ?");
  servers.bind(1, botUserId);
  while (servers.next()) {
    tellEvent(serverMemberIds(servers.text(0)), QStringLiteral("bot_commands_changed"),
              QJsonObject{{"server_id", servers.text(0)}}, false);
  }
}

// None when the user has no row in bots, which is how callers tell a bot from an ordinary account.
std::optional<ServiceCore::TestBot> ServiceCore::testBot(const QString& userId) {
  auto q = db_->prepare("SELECT commands, online FROM bots WHERE user_id = ?");
  if (!q.bind(1, userId).next()) return std::nullopt;
  TestBot bot;
  bot.online = q.integer(1) != 0;
  for (const QJsonValue& command : QJsonDocument::fromJson(q.text(0).toUtf8()).array()) {
    const QString name = command.toObject().value("name").toString();
    bot.commands.insert(name);
    // A private command is in both sets; one with any other answer, or none, is only in
    // `commands`.
    if (command.toObject().value("answer") == QJsonValue(QStringLiteral("private"))) bot.privateCommands.insert(name);
  }
  return bot;
}

// Writes rows as the server's owner from device 0 and sends no event. An unknown channel is a 404
// before anything is written.
void ServiceCore::seedMessages(const QString& channelId, int count) {
  const std::optional<Channel> found = channel(channelId);
  if (!found) throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such channel")};
  auto owner = db_->prepare("SELECT owner_id FROM servers WHERE id = ?");
  owner.bind(1, found->serverId).next();
  const QString sender = owner.text(0);
  // A fresh id for each call keeps the client message ids of two seedings apart: "<batch>-1",
  // "<batch>-2" and so on.
  const QString batch = newId();
  const qint64 now = clock_.nowMs();
  db_->transaction([&] {
    auto insert = db_->prepare(
        "INSERT INTO channel_messages (channel_id, client_msg_id, sender_user, sender_device, text, server_ts) "
        "VALUES (?, ?, ?, 0, ?, ?)");
    for (int i = 1; i <= count; ++i) {
      insert.reset();
      // Times rise by one millisecond and end at now: for a count of 3 they are now - 2, now - 1
      // and now, so time order matches the message numbers.
      insert.bind(1, channelId)
          .bind(2, batch + QLatin1Char('-') + QString::number(i))
          .bind(3, sender)
          .bind(4, QStringLiteral("Message %1").arg(i))
          .bind(5, now - (count - i))
          .run();
    }
  });
}

void ServiceCore::throttleInvites(int retryAfterSeconds) {
  const QString lookup = QStringLiteral("/v1/invites/{code}");
  const QString redeem = QStringLiteral("/v1/invites/{code}/redeem");
  // Earlier throttles of both routes go first, so a new wait replaces the old one, and zero or a
  // negative number just lifts them.
  std::erase_if(throttles_, [&](const Throttle& t) { return t.route == lookup || t.route == redeem; });
  if (retryAfterSeconds <= 0) return;
  throttle(QStringLiteral("GET"), lookup, retryAfterSeconds, QStringLiteral("INVITE_BLOCKED"));
  throttle(QStringLiteral("POST"), redeem, retryAfterSeconds, QStringLiteral("INVITE_BLOCKED"));
}

}  // namespace ravok::devservice
