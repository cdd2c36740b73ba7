// Bots in servers: a bot's add screen (its face, its ask, whether it may be added and by whom, and
// its state in every server where the caller holds manage_server, with what the caller may grant
// there), adding it with the permissions ticked (a role of its own at the bottom of the ladder),
// and the maker's upload of a bot's picture. The states come from the service's own tables, so a
// screen read after a failed add shows why.

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "server_refusals.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

// Every server holds this many bots at most.
constexpr qint64 kBotsPerServer = 10;

ApiError botRefusal(int status, const char* code, const char* message, QJsonObject details = {}) {
  return ApiError{status, QString::fromLatin1(code), QString::fromLatin1(message), details};
}

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// "added_by" and the like name a person: their username and whether the account went.
void namePerson(SqliteDb& db, QJsonObject& into, const QString& key, const QString& userId) {
  // There are three outcomes for a key such as "added_by". A living account gives
  // "added_by_username", one marked deleted gives that and "added_by_deleted", and an id with no
  // row gives "added_by_deleted" alone.
  auto q = db.prepare("SELECT username, deleted_at IS NOT NULL FROM users WHERE id = ?");
  if (!q.bind(1, userId).next()) {
    into.insert(key + QStringLiteral("_deleted"), true);
    return;
  }
  into.insert(key + QStringLiteral("_username"), q.text(0));
  if (q.integer(1) != 0) into.insert(key + QStringLiteral("_deleted"), true);
}

}  // namespace

// Takes a username, trimmed and in lower case, or an exact id. The join with bots keeps people
// out, and deleted accounts are not found. The LEFT JOINs let a bot without a key or maker row
// through, with those fields left at their defaults, so callers must allow for an empty ask or
// maker.
std::optional<ServiceCore::BotFacts> ServiceCore::botByName(const QString& name) {
  auto q = db_->prepare(
      "SELECT u.id, u.username, u.display_name, u.bio, k.ask, k.who_can_add, m.maker_id FROM users u "
      "JOIN bots b ON b.user_id = u.id LEFT JOIN bot_keys k ON k.bot_id = u.id "
      "LEFT JOIN bot_makers m ON m.bot_id = u.id WHERE u.deleted_at IS NULL AND (u.username = ?1 OR u.id = ?2)");
  if (!q.bind(1, name.trimmed().toLower()).bind(2, name).next()) return std::nullopt;
  BotFacts bot;
  bot.id = q.text(0);
  bot.username = q.text(1);
  if (!q.isNull(2)) bot.displayName = q.text(2);
  if (!q.isNull(3)) bot.about = q.text(3);
  if (!q.isNull(4)) bot.ask = QJsonDocument::fromJson(q.text(4).toUtf8()).object();
  if (!q.isNull(5)) bot.whoCanAdd = q.text(5);
  if (!q.isNull(6)) bot.makerId = q.text(6);
  return bot;
}

// The first reason that applies is the one reported: a bot already in a server that is full reads
// as "already_added", not "bots_full". botAddScreen and addBotToServer both ask here, which keeps
// the screen and the refusal in agreement.
QString ServiceCore::botStateIn(const ServerModel& server, const QString& botId) {
  if (server.isMember(botId)) return QStringLiteral("already_added");
  auto banned = db_->prepare("SELECT 1 FROM server_bans WHERE server_id = ? AND user_id = ?");
  if (banned.bind(1, server.id()).bind(2, botId).next()) return QStringLiteral("banned");
  auto bots = db_->prepare("SELECT COUNT(*) FROM server_bots WHERE server_id = ?");
  bots.bind(1, server.id()).next();
  // The tenth bot is let in, as 9 are there when it is counted, and the eleventh is refused.
  if (bots.integer(0) >= kBotsPerServer) return QStringLiteral("bots_full");
  // A free role is needed because placeBot makes one for the bot. The count covers the server's
  // whole role list, with @everyone in it.
  if (server.roles().size() >= options_.serverLimits.rolesPerServer) return QStringLiteral("roles_full");
  return QStringLiteral("ok");
}

ApiReply ServiceCore::botAddScreen(const Request& r) {
  const QString me = r.caller->userId;
  const std::optional<BotFacts> bot = botByName(r.params[0]);
  if (!bot) throw botRefusal(404, "BOT_NOT_FOUND", "no bot goes by that name");
  QJsonObject face{{"user_id", bot->id}, {"username", bot->username}};
  if (bot->displayName) face.insert("display_name", *bot->displayName);
  if (bot->about) face.insert("about", *bot->about);
  auto picture = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'user' AND id = ?");
  if (picture.bind(1, bot->id).next()) face.insert("avatar", picture.text(0));

  // Every server of the caller's where they hold manage_server, in the order they joined them.
  auto mine = db_->prepare("SELECT server_id FROM server_members WHERE user_id = ? ORDER BY joined_at, server_id");
  mine.bind(1, me);
  QStringList ids;
  while (mine.next()) ids << mine.text(0);
  QJsonArray servers;
  for (const QString& id : ids) {
    const std::optional<ServerModel> server = ServerModel::load(*db_, id);
    // A server that cannot be loaded or has been taken down is left out, so it does not fail the
    // whole screen.
    if (!server || server->takenDown()) continue;
    const PermissionMask held = server->serverPermissions(me);
    if (!(held & perm::manageServer)) continue;
    // "grantable" is the caller's own mask in this server, the same bound addBotToServer holds the
    // request to.
    servers.append(QJsonObject{{"id", server->id()},
                               {"name", server->name()},
                               {"state", botStateIn(*server, bot->id)},
                               {"grantable", wireOf(held)},
                               {"can_unban", (held & perm::banMembers) != 0}});
  }
  const bool onlyMaker = bot->whoCanAdd == QLatin1String("only_me");
  // "addable" and "can_add" answer different questions: the first turns false for everyone when
  // the maker is revoked, the second depends on the caller, being false when the bot is "only_me"
  // and someone else asks.
  return ApiReply{200, QJsonObject{{"bot", face},
                                   {"ask", bot->ask},
                                   {"addable", !botSwitchedOff(bot->id)},
                                   {"can_add", !onlyMaker || bot->makerId == me},
                                   {"servers", servers}}};
}

ApiReply ServiceCore::addBotToServer(const Request& r) {
  const QString me = r.caller->userId;
  const ServerModel server = memberView(r.params[0], me);
  const PermissionMask held = server.serverPermissions(me);
  require(held, perm::manageServer);
  const QString botId = body::requiredString(r.body, QStringLiteral("bot_id"));
  const std::optional<BotFacts> bot = botByName(botId);
  // botByName also matches usernames, so the id is compared again. A body with "helper" as its
  // bot_id may find a bot of that name, but its id differs and the answer is a 404.
  if (!bot || bot->id != botId) throw botRefusal(404, "BOT_NOT_FOUND", "no such bot");
  const PermissionMask granted = maskOf(r.body.value(QStringLiteral("permissions")), QStringLiteral("permissions"));
  // Nobody can hand a bot more than they hold themselves. With held bits 0110, granting 0100
  // leaves nothing over and passes; granting 1100 leaves 1000 and is refused.
  if (granted & ~held) throw forbidden();
  const QJsonValue readAll = r.body.value(QStringLiteral("read_all"));
  if (!readAll.isUndefined() && !readAll.isBool()) {
    throw body::invalid(QStringLiteral("read_all"), QStringLiteral("true or false"));
  }
  if (botSwitchedOff(bot->id)) throw botRefusal(409, "BOT_NOT_ADDABLE", "this bot is switched off");
  if (bot->whoCanAdd == QLatin1String("only_me") && bot->makerId != me) {
    throw botRefusal(403, "BOT_ONLY_MAKER", "only its maker adds this bot");
  }
  // The state is worked out afresh, since the server may have changed after the caller's screen
  // was read. Each answer other than "ok" is turned into its own refusal below.
  const QString state = botStateIn(server, bot->id);
  if (state == QLatin1String("already_added")) throw botRefusal(409, "BOT_ALREADY_ADDED", "already in this server");
  if (state == QLatin1String("banned")) throw botRefusal(409, "BOT_BANNED", "this bot is banned here");
  if (state == QLatin1String("bots_full")) {
    throw botRefusal(409, "BOTS_PER_SERVER_REACHED", "this server has all the bots it may have",
                     QJsonObject{{"limit", kBotsPerServer}});
  }
  if (state == QLatin1String("roles_full")) {
    throw ApiError{403, QStringLiteral("ROLE_CAP_REACHED"), QStringLiteral("too many roles"),
                   QJsonObject{{"max", options_.serverLimits.rolesPerServer}}};
  }
  // Read-all is given only to a bot that asks for it.
  const bool reads = readAll.toBool() && bot->ask.value(QStringLiteral("read_all")).toBool();
  placeBot(server, bot->id, bot->displayName.value_or(bot->username), me, granted, reads);
  return ApiReply{200, QJsonObject{}};
}

// Makes the bot a member, records who added it and gives it a role of its own, all in one
// transaction. If the bot already has its role here, the inserts are ignored and the lambda ends
// early, so the name and permissions passed in then have no effect.
void ServiceCore::placeBot(const ServerModel& server, const QString& botId, const QString& roleName,
                           const QString& addedBy, PermissionMask permissions, bool readAll) {
  const qint64 now = clock_.nowMs();
  QStringList ordinary;
  // @everyone is kept out of the list so that the renumbering below does not move it.
  for (const RoleRow& role : server.roles()) {
    if (!role.isEveryone) ordinary << role.id;
  }
  const QString roleId = newId();
  db_->transaction([&] {
    db_->prepare(
           "INSERT OR IGNORE INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)")
        .bind(1, server.id())
        .bind(2, botId)
        .bind(3, now)
        .run();
    // Who turned read-all on and since when are filled in together, and both stay NULL when it is
    // off.
    db_->prepare(
           "INSERT OR IGNORE INTO server_bots (server_id, bot_id, added_by, read_all, read_all_by, read_all_since) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, server.id())
        .bind(2, botId)
        .bind(3, addedBy)
        .bind(4, qint64(readAll))
        .bind(5, readAll ? std::optional<QString>(addedBy) : std::nullopt)
        .bind(6, readAll ? std::optional<qint64>(now) : std::nullopt)
        .run();
    auto existing = db_->prepare("SELECT 1 FROM roles WHERE server_id = ? AND bot_id = ?");
    if (existing.bind(1, server.id()).bind(2, botId).next()) return;
    // The bot's own role stands at the bottom of the ladder, just above @everyone.
    ordinary << roleId;
    // Positions count down in the order the server lists its roles. With A and B ahead of the new
    // role, A gets 3, B gets 2 and the new one 1. The update for the new id matches no row yet;
    // the insert below writes that 1 itself.
    for (qsizetype i = 0; i < ordinary.size(); ++i) {
      db_->prepare("UPDATE roles SET position = ? WHERE id = ?")
          .bind(1, qint64(ordinary.size() - i))
          .bind(2, ordinary[i])
          .run();
    }
    // The bot_id column marks the role as made for this bot. The check above and botLeft both find
    // it by that mark, so it still works after the role is renamed.
    db_->prepare("INSERT INTO roles (id, server_id, name, position, permissions, bot_id) VALUES (?, ?, ?, 1, ?, ?)")
        .bind(1, roleId)
        .bind(2, server.id())
        .bind(3, roleName)
        .bind(4, qint64(permissions))
        .bind(5, botId)
        .run();
    db_->prepare("INSERT INTO member_roles (server_id, user_id, role_id) VALUES (?, ?, ?)")
        .bind(1, server.id())
        .bind(2, botId)
        .bind(3, roleId)
        .run();
  });
  // Members are told after the transaction, so whoever reads the server on hearing of it finds the
  // bot and its role in place.
  ringDoorbells(server, true);
  tellEvent(serverMemberIds(server.id()), QStringLiteral("bot_commands_changed"),
            QJsonObject{{"server_id", server.id()}}, false);
}

void ServiceCore::botLeft(const QString& serverId, const QString& botId) {
  auto placed = db_->prepare("DELETE FROM server_bots WHERE server_id = ? AND bot_id = ?");
  placed.bind(1, serverId).bind(2, botId).run();
  // No row deleted means the id was not a bot placed in this server, so there is no role to clear
  // and nobody to tell.
  if (placed.changes() == 0) return;
  // The role made for it goes with it.
  auto roles = db_->prepare("SELECT id FROM roles WHERE server_id = ? AND bot_id = ?");
  roles.bind(1, serverId).bind(2, botId);
  QStringList ids;
  while (roles.next()) ids << roles.text(0);
  for (const QString& id : ids) {
    // Rows that point at the role go before the role itself. The target_kind condition limits the
    // delete to overrides for roles, as the same column can hold ids of another kind.
    db_->prepare("DELETE FROM member_roles WHERE role_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM channel_overrides WHERE target_kind = 'role' AND target_id = ?").bind(1, id).run();
    db_->prepare("DELETE FROM roles WHERE id = ?").bind(1, id).run();
  }
  tellEvent(serverMemberIds(serverId), QStringLiteral("bot_commands_changed"), QJsonObject{{"server_id", serverId}},
            false);
}

// Adds to a member object that already carries the user ids; a missing or empty id is skipped.
// "asks_read_all" is what the bot's maker asks for, not what this server gave, and it is left out
// for a bot without a key row. "switched_off" appears when true and is otherwise absent.
void ServiceCore::nameBotPeople(QJsonObject& member, const QString& botId) {
  const QString added = member.value(QStringLiteral("added_by")).toString();
  if (!added.isEmpty()) namePerson(*db_, member, QStringLiteral("added_by"), added);
  const QString turnedOn = member.value(QStringLiteral("read_all_by")).toString();
  if (!turnedOn.isEmpty()) namePerson(*db_, member, QStringLiteral("read_all_by"), turnedOn);
  auto ask = db_->prepare("SELECT ask FROM bot_keys WHERE bot_id = ?");
  if (ask.bind(1, botId).next()) {
    member.insert("asks_read_all", QJsonDocument::fromJson(ask.text(0).toUtf8()).object().value("read_all").toBool());
  }
  if (botSwitchedOff(botId)) member.insert("switched_off", true);
}

ApiReply ServiceCore::putOwnBotAvatar(const Request& r) {
  const QString me = r.caller->userId;
  const QString botId = r.params[0];
  makerLimit(me, /*evenRevoked=*/false);
  ownBot(me, botId);
  if (r.raw.size() > options_.peopleLimits.avatarMaxBytes) {
    throw ApiError{413, QStringLiteral("AVATAR_TOO_LARGE"), QStringLiteral("the picture is too large"),
                   QJsonObject{{"max", options_.peopleLimits.avatarMaxBytes}}};
  }
  if (!isStillPicture(r.raw)) {
    throw ApiError{415, QStringLiteral("AVATAR_BAD_FORMAT"), QStringLiteral("a JPEG, PNG or still WebP picture")};
  }
  // Counted against the maker, not the bot, and after the size and format checks, so a refused
  // picture does not use up a change.
  countAvatarChange(me);
  // Stored under the kind "user" with the bot's id, which is where makerBotJson and botAddScreen
  // look for the avatar.
  setPicture(QStringLiteral("user"), botId, r.raw);
  return ApiReply{200, QJsonObject{}};
}

}  // namespace ravok::devservice
