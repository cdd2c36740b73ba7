// What a server does to its members: kicks, bans and their lifting, handing the server over,
// silencing, moving and disconnecting someone in voice, and its bots (which may read every
// channel, and which commands they offer in a channel). Acting on a member takes the permission
// and standing above them on the ladder; nobody acts on the owner.

#include <QJsonArray>
#include <QJsonDocument>

#include "server_refusals.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

// The caller acts on a member of the server with `needed`: never on themselves or the owner, and
// only from above on the ladder.
void requireOver(const ServerModel& server, const QString& caller, const QString& target, PermissionMask needed) {
  // The order decides which refusal is seen: someone who isn't a member first, then the caller's
  // missing permission, then acting on oneself or the owner, and the ladder last. Someone without
  // the permission who aims at the owner is thus told about the permission.
  if (!server.isMember(target)) throw memberGone();
  require(server.serverPermissions(caller), needed);
  if (target == caller || server.isOwner(target)) throw forbidden();
  if (!server.outranks(caller, target)) throw ladderRefused();
}

bool isBot(SqliteDb& db, const QString& userId) {
  auto q = db.prepare("SELECT 1 FROM bots WHERE user_id = ?");
  return q.bind(1, userId).next();
}

}  // namespace

// The shared part of a kick and a ban. It checks no permission, so callers go through requireOver
// first. What has to be known about the old state is read first, the rows go next, and readers,
// bot handling and voice hear of it last.
void ServiceCore::removeFromServer(const QString& serverId, const QString& userId) {
  // Each secret channel the user reads, with its reader list before the removal. It must be
  // gathered before the deletions, since afterwards the join on channel_readers finds nothing.
  QList<std::pair<QString, QStringList>> readerships;
  auto secrets = db_->prepare(
      "SELECT c.id FROM channels c JOIN channel_readers r ON r.channel_id = c.id WHERE c.server_id = ? AND "
      "r.user_id = ?");
  secrets.bind(1, serverId).bind(2, userId);
  while (secrets.next()) readerships.append({secrets.text(0), secretChannel(secrets.text(0))->readers});
  db_->transaction([&] {
    // The numbered placeholders let the same two binds serve every statement, though some name the
    // user before the server. With plain "?" those would get the two ids swapped.
    for (const char* sql : {
             "DELETE FROM member_roles WHERE server_id = ?1 AND user_id = ?2",
             "DELETE FROM voice_mutes WHERE server_id = ?1 AND user_id = ?2",
             "DELETE FROM server_members WHERE server_id = ?1 AND user_id = ?2",
             "DELETE FROM channel_overrides WHERE target_kind = 'member' AND target_id = ?2 AND channel_id IN "
             "(SELECT id FROM channels WHERE server_id = ?1)",
             "DELETE FROM channel_read_positions WHERE user_id = ?2 AND channel_id IN "
             "(SELECT id FROM channels WHERE server_id = ?1)",
         }) {
      db_->prepare(sql).bind(1, serverId).bind(2, userId).run();
    }
    for (const auto& [channelId, readers] : readerships) {
      db_->prepare("DELETE FROM channel_readers WHERE channel_id = ? AND user_id = ?")
          .bind(1, channelId)
          .bind(2, userId)
          .run();
      // The revision rises by one for each channel whose readers change, say from 4 to 5, in the
      // same transaction as the change itself.
      db_->prepare("UPDATE channels SET reader_revision = reader_revision + 1 WHERE id = ?").bind(1, channelId).run();
    }
  });
  // Told only after the transaction, and with the old reader list, not the shortened one.
  for (const auto& [channelId, readers] : readerships) tellReaders(channelId, serverId, readers, userId);
  botLeft(serverId, userId);
  // channelOf is a hook that may be unset, so it is tested before it is called. Someone in voice
  // on another server isn't disconnected by leaving this one.
  if (voice.channelOf && voice.channelOf(serverId, userId)) voice.disconnect(userId, QString());
}

ApiReply ServiceCore::kickMember(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString target = r.params[1];
  // A bot goes with kick_members, or with manage_server that seats bots.
  const bool bot = isBot(*db_, target);
  const PermissionMask held = server.serverPermissions(r.caller->userId);
  // Picks the one permission to ask for. A caller with manage_server but not kick_members can
  // remove a bot but not a person; a caller with only kick_members can remove both. requireOver
  // still applies the ladder either way.
  const PermissionMask needed = bot && (held & perm::manageServer) ? perm::manageServer : perm::kickMembers;
  requireOver(server, r.caller->userId, target, needed);
  removeFromServer(server.id(), target);
  ringDoorbells(server, true);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::banMember(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString target = r.params[1];
  // requireOver demands a current member, so this route can't ban someone who has already left or
  // never joined.
  requireOver(server, r.caller->userId, target, perm::banMembers);
  removeFromServer(server.id(), target);
  // If the table already holds this ban, the row is replaced and shows the latest banner and time.
  db_->prepare("INSERT OR REPLACE INTO server_bans (server_id, user_id, banned_by, banned_at) VALUES (?, ?, ?, ?)")
      .bind(1, server.id())
      .bind(2, target)
      .bind(3, r.caller->userId)
      .bind(4, clock_.nowMs())
      .run();
  ringDoorbells(server, true);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::unbanMember(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  // Only the permission is asked for. requireOver wouldn't fit, because a banned user is no longer
  // a member and it would refuse with memberGone.
  require(server.serverPermissions(r.caller->userId), perm::banMembers);
  auto lift = db_->prepare("DELETE FROM server_bans WHERE server_id = ? AND user_id = ?");
  lift.bind(1, server.id()).bind(2, r.params[1]).run();
  // The deletion doubles as the lookup: no row changed means there was no such ban, so lifting one
  // twice gives 404 the second time.
  if (lift.changes() == 0) {
    throw ApiError{404, QStringLiteral("BAN_NOT_FOUND"), QStringLiteral("no such ban")};
  }
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::listBans(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  require(server.serverPermissions(r.caller->userId), perm::banMembers);
  // The LEFT JOINs keep a ban in the list even if the users row of either party is gone. The last
  // join matches only bots and so gives "is_bot". Ordering by user_id as well keeps bans of the
  // same millisecond in a steady order.
  auto q = db_->prepare(
      "SELECT b.user_id, u.username, u.display_name, b.banned_by, w.username, w.deleted_at IS NOT NULL, b.banned_at, "
      "k.user_id IS NOT NULL FROM server_bans b LEFT JOIN users u ON u.id = b.user_id "
      "LEFT JOIN users w ON w.id = b.banned_by LEFT JOIN bots k ON k.user_id = b.user_id "
      "WHERE b.server_id = ? ORDER BY b.banned_at, b.user_id");
  q.bind(1, server.id());
  QJsonArray bans;
  while (q.next()) {
    QJsonObject ban{{"user_id", q.text(0)},
                    {"username", q.text(1)},
                    {"banned_by", q.text(3)},
                    {"banned_by_username", q.text(4)},
                    {"banned_by_deleted", q.integer(5) != 0},
                    {"banned_at", isoTime(q.integer(6))},
                    {"is_bot", q.integer(7) != 0}};
    // Left out when NULL, so a client can tell "no display name" from an empty one.
    if (!q.isNull(2)) ban.insert("display_name", q.text(2));
    bans.append(ban);
  }
  return ApiReply{200, QJsonObject{{"bans", bans}}};
}

ApiReply ServiceCore::transferOwnership(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  if (!server.isOwner(r.caller->userId)) throw forbidden();
  const QString next = body::requiredString(r.body, QStringLiteral("new_owner_id"));
  // The caller, a non-member and a bot all get the same refusal, so a server can't end up owned by
  // a bot through this route.
  if (next == r.caller->userId || !server.isMember(next) || isBot(*db_, next)) {
    throw ApiError{400, QStringLiteral("TRANSFER_REQUIRES_MEMBER"), QStringLiteral("hand it to a member")};
  }
  // The new owner reads every secret channel from now on.
  QList<std::pair<QString, QStringList>> joining;
  // Only channels the new owner doesn't read yet are gathered, so the others keep their reader
  // revision. The lists are those from before the change, as tellReaders gets them below.
  for (const ChannelRow& channel : server.channels()) {
    if (channel.kind == QLatin1String("secret") && !channel.readers.contains(next)) {
      joining.append({channel.id, channel.readers});
    }
  }
  db_->transaction([&] {
    db_->prepare("UPDATE servers SET owner_id = ? WHERE id = ?").bind(1, next).bind(2, server.id()).run();
    // One statement covers all members: the new owner becomes 'owner' and everybody else 'member',
    // which also demotes the old owner. The old owner's places in secret channels are left as they
    // are.
    db_->prepare(
           "UPDATE server_members SET role = CASE WHEN user_id = ? THEN 'owner' ELSE 'member' END "
           "WHERE server_id = ?")
        .bind(1, next)
        .bind(2, server.id())
        .run();
    for (const auto& [channelId, readers] : joining) {
      db_->prepare("INSERT OR IGNORE INTO channel_readers (channel_id, user_id) VALUES (?, ?)")
          .bind(1, channelId)
          .bind(2, next)
          .run();
      db_->prepare("UPDATE channels SET reader_revision = reader_revision + 1 WHERE id = ?").bind(1, channelId).run();
    }
  });
  for (const auto& [channelId, readers] : joining) tellReaders(channelId, server.id(), readers, r.caller->userId);
  ringDoorbells(server, true);
  return ApiReply{200, QJsonObject{}};
}

// Serves both directions: PUT mutes and any other method unmutes. Both statements may be repeated
// without harm, so muting someone twice also answers 200.
ApiReply ServiceCore::voiceMute(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString target = r.params[1];
  requireOver(server, r.caller->userId, target, perm::muteMembers);
  auto write = r.method == "PUT" ? db_->prepare("INSERT OR IGNORE INTO voice_mutes (server_id, user_id) VALUES (?, ?)")
                                 : db_->prepare("DELETE FROM voice_mutes WHERE server_id = ? AND user_id = ?");
  write.bind(1, server.id()).bind(2, target).run();
  // The row is kept whether or not the member is in voice; only if they are in a channel of this
  // server is that room told again.
  if (voice.channelOf) {
    if (const std::optional<QString> room = voice.channelOf(server.id(), target)) voice.retell(*room);
  }
  return ApiReply{200, QJsonObject{}};
}

// The method in the request, not this name, decides what happens in voiceMute.
ApiReply ServiceCore::voiceUnmute(const Request& r) { return voiceMute(r); }

ApiReply ServiceCore::voiceMove(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString target = r.params[1];
  requireOver(server, r.caller->userId, target, perm::moveMembers);
  const QString to = body::requiredString(r.body, QStringLiteral("channel_id"));
  const ChannelRow* channel = server.channel(to);
  // A channel the caller can't see gets the same 404 as one that doesn't exist or isn't a voice
  // channel, so its existence isn't given away.
  if (!channel || channel->kind != QLatin1String("voice") || !server.sees(*channel, r.caller->userId)) {
    throw ApiError{404, QStringLiteral("CHANNEL_NOT_FOUND"), QStringLiteral("no such voice channel")};
  }
  // Without the voice hook nobody counts as being in voice, so the answer is 409.
  const std::optional<QString> room = voice.channelOf ? voice.channelOf(server.id(), target) : std::nullopt;
  if (!room) throw ApiError{409, QStringLiteral("NOT_IN_VOICE"), QStringLiteral("not in a voice channel here")};
  // It is the target's right to connect that counts, not the caller's: a moderator can't move
  // someone into a channel they couldn't join themselves.
  if ((server.channelPermissions(*channel, target) & perm::connect) == 0) {
    throw ApiError{403, QStringLiteral("CANNOT_CONNECT"), QStringLiteral("they can't join that channel")};
  }
  // Moving someone to the channel they are already in does nothing and still answers 200.
  if (*room != to) voice.move(target, to, r.caller->userId);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::voiceDisconnect(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  const QString target = r.params[1];
  requireOver(server, r.caller->userId, target, perm::moveMembers);
  // Asks about this server only, so a moderator here can't cut a call the target has on another
  // one.
  if (!voice.channelOf || !voice.channelOf(server.id(), target)) {
    throw ApiError{409, QStringLiteral("NOT_IN_VOICE"), QStringLiteral("not in a voice channel here")};
  }
  voice.disconnect(target, r.caller->userId);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::readAllBots(const Request& r) {
  // The parameter is a channel id here, and the server is found through it, unlike in the routes
  // above, which take a server id first.
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  auto q = db_->prepare("SELECT bot_id FROM server_bots WHERE server_id = ? AND read_all = 1 ORDER BY bot_id");
  q.bind(1, server.id());
  QJsonArray bots;
  while (q.next()) {
    // read_all doesn't open a channel by itself: a bot that can't see this one is left out of the
    // list.
    if (server.sees(channel, q.text(0))) bots.append(q.text(0));
  }
  return ApiReply{200, QJsonObject{{"bots", bots}}};
}

ApiReply ServiceCore::setBotReadAll(const Request& r) {
  const ServerModel server = memberView(r.params[0], r.caller->userId);
  require(server.serverPermissions(r.caller->userId), perm::manageServer);
  const QJsonValue on = r.body.value("read_all");
  // Only a real JSON true or false will do. Without this check a missing member or the text "true"
  // would be read as false and quietly switch reading off.
  if (!on.isBool()) throw body::invalid(QStringLiteral("read_all"), QStringLiteral("true or false"));
  auto write = db_->prepare(
      "UPDATE server_bots SET read_all = ?, read_all_by = ?, read_all_since = ? WHERE server_id = ? AND bot_id = ?");
  // Who switched it on and when are kept only while it is on; switching off clears both, and
  // switching on again records the new caller and time.
  write.bind(1, qint64(on.toBool()))
      .bind(2, on.toBool() ? std::optional<QString>(r.caller->userId) : std::nullopt)
      .bind(3, on.toBool() ? std::optional<qint64>(clock_.nowMs()) : std::nullopt)
      .bind(4, server.id())
      .bind(5, r.params[1])
      .run();
  // SQLite counts matched rows even if the values stay the same, so 0 means that this server has
  // no such bot. The throw comes before the event, so members aren't told of a change that didn't
  // happen.
  if (write.changes() == 0) throw memberGone();
  tellEvent(server.members(), QStringLiteral("server_members_changed"), QJsonObject{{"server_id", server.id()}}, false);
  return ApiReply{200, QJsonObject{}};
}

ApiReply ServiceCore::channelCommands(const Request& r) {
  const auto [server, channel] = channelView(r.params[0], r.caller->userId);
  auto q = db_->prepare(
      "SELECT b.user_id, u.username, u.display_name, b.commands, b.online FROM server_bots s "
      "JOIN bots b ON b.user_id = s.bot_id JOIN users u ON u.id = b.user_id WHERE s.server_id = ? ORDER BY u.username");
  q.bind(1, server.id());
  QJsonArray bots;
  while (q.next()) {
    if (!server.sees(channel, q.text(0))) continue;
    QJsonArray commands;
    // Text that doesn't parse as a JSON array gives an empty one, so such a bot is still listed,
    // with no commands.
    for (const QJsonValue& command : QJsonDocument::fromJson(q.text(3).toUtf8()).array()) {
      QJsonObject shown = command.toObject();
      shown.remove("answer");  // how the test bot answers is the service's own business
      commands.append(shown);
    }
    // Being switched off outranks the connection: a bot that is online but switched off shows
    // "switched_off", and "connected" or "offline" is decided only after that.
    QJsonObject bot{{"user_id", q.text(0)},
                    {"username", q.text(1)},
                    {"state", botSwitchedOff(q.text(0)) ? "switched_off"
                              : q.integer(4) != 0       ? "connected"
                                                        : "offline"},
                    {"commands", commands}};
    if (!q.isNull(2)) bot.insert("display_name", q.text(2));
    bots.append(bot);
  }
  return ApiReply{200, QJsonObject{{"bots", bots}}};
}

}  // namespace ravok::devservice
