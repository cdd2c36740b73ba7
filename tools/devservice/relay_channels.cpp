// Plain channel messages on the loopback service's socket: a text (or a forwarded attachment) sent
// into a channel the sender sees and may write in, stored once per client message id, answered
// with "channel_ack" and handed to the members who see the channel as "channel_message" (with the
// message it answers); a forward of a channel attachment copies it under a new storage key. Its
// author edits a message; its author or a holder of manage_messages deletes it; whoever holds
// add_reactions reacts, and anyone takes their own reaction back. Slash commands reach the
// server's test bots, which acknowledge, think, and answer in the channel or to the asker alone.

#include <QJsonDocument>
#include <QUuid>
#include <QWebSocket>

#include "relay.h"
#include "server_refusals.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

// Every frame this code sends or hands on by way of send and sendToUser is wrapped here; tellUsers
// and tellViewers take the type and the payload separately instead, so their callers pass a bare
// payload.
QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

// Tells an empty string apart from a bad field: requiredString alone lets "" through, so ids and
// keys are read with this, while texts and captions that may be empty are read with requiredString
// directly.
QString nonEmpty(const QJsonObject& o, const QString& key) {
  const QString text = body::requiredString(o, key);
  if (text.isEmpty()) throw body::invalid(key, QStringLiteral("must not be empty"));
  return text;
}

// One refusal for a message id that does not exist, one that belongs to another channel, and a
// reaction to a deleted message, so the sender gets the same code in all three cases.
ApiError messageGone() { return ApiError{404, QStringLiteral("MESSAGE_NOT_FOUND"), QStringLiteral("no such message")}; }

// A plain text channel as the user reads it, holding `needed` there; its server too.
std::pair<ServerModel, ChannelRow> writable(ServiceCore& core, const QString& channelId, const QString& userId,
                                            PermissionMask needed) {
  // The gate the channel requests and postAs pass before anything is written. It throws on
  // refusal, so a caller that needs only the check may drop the returned pair; the others go on
  // with this same server and channel when they work out viewers and permissions.
  std::optional<ServerModel> server = core.serverOfChannel(channelId);
  if (!server) throw channelGone();
  if (!server->isMember(userId)) throw forbidden();
  const ChannelRow* channel = server->channel(channelId);
  // A member who may not see the channel gets the same answer as for a channel that does not
  // exist. Someone outside the server was already refused with forbidden above.
  if (!channel || !server->sees(*channel, userId)) throw channelGone();
  if (channel->kind != QLatin1String("text")) {
    throw ApiError{400, QStringLiteral("CHANNEL_KIND"), QStringLiteral("not a text channel")};
  }
  // Holds even when `needed` is 0, so in a server that is taken down edits, deletions and taking
  // back a reaction are refused as well as new messages.
  if (server->takenDown()) throw forbidden();
  // All bits of `needed` must be held, not just one: if two are needed (binary 11) and the user
  // holds only the lower (01), the masked value 01 differs from 11 and the call is refused. With
  // `needed` 0 the test passes for anyone who sees the channel.
  if ((server->channelPermissions(*channel, userId) & needed) != needed) throw forbidden();
  // The row is copied before the server is moved into the result, so the returned row does not
  // hang on a pointer obtained from the object being moved.
  const ChannelRow copy = *channel;
  return {std::move(*server), copy};
}

// A live message of a channel: its author, and whether it is deleted.
struct Held {
  QString author;
  bool deleted = false;
};

Held heldMessage(SqliteDb& db, const QString& channelId, qint64 messageId) {
  // A deletion is a row in a table of its own. The left join keeps the message when it has none,
  // and "IS NOT NULL" then yields 0 or 1 for `deleted`. The channel is part of the condition, so
  // an id from another channel finds no row and throws.
  auto q = db.prepare(
      "SELECT m.sender_user, d.message_id IS NOT NULL FROM channel_messages m "
      "LEFT JOIN channel_message_deletions d ON d.message_id = m.id WHERE m.id = ? AND m.channel_id = ?");
  if (!q.bind(1, messageId).bind(2, channelId).next()) throw messageGone();
  return Held{q.text(0), q.integer(1) != 0};
}

}  // namespace

void Relay::tellViewers(const QString& channelId, const QString& type, const QJsonObject& payload) {
  // Viewers are worked out at the time of the call, from the channel id alone. If the channel or
  // its server is gone by then, nobody is told and nothing is thrown.
  const std::optional<ServerModel> server = core_.serverOfChannel(channelId);
  if (!server) return;
  const ChannelRow* channel = server->channel(channelId);
  if (!channel) return;
  tellUsers(server->viewers(*channel), type, payload, false);
}

void Relay::relayChannelSend(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString clientMsgId = nonEmpty(payload, QStringLiteral("client_msg_id"));
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  // May be empty, since a message can consist of its attachment.
  const QString text = body::requiredString(payload, QStringLiteral("text"));
  std::optional<QJsonObject> attachment;
  // Only a missing key means no attachment: an explicit null is present but not an object, and is
  // refused.
  if (payload.contains("attachment")) {
    if (!payload.value("attachment").isObject()) {
      throw body::invalid(QStringLiteral("attachment"), QStringLiteral("must be an object"));
    }
    attachment = payload.value("attachment").toObject();
  }
  const std::optional<qint64> replyTo =
      body::optionalInteger(payload, QStringLiteral("reply_to"), 1, std::numeric_limits<qint64>::max());
  // Called for its refusals only. An attachment adds attach_files to what the sender must hold, so
  // a plain text passes with send_messages alone while the same text with a file may be refused.
  writable(core_, channelId, peer.userId,
           perm::sendMessages | (attachment ? PermissionMask(perm::attachFiles) : PermissionMask(0)));
  if (replyTo) {
    // The quoted message must be in the channel being written to. This comes before the store, so
    // a refused reply leaves no message behind.
    auto quoted = core_.db().prepare("SELECT 1 FROM channel_messages WHERE id = ? AND channel_id = ?");
    if (!quoted.bind(1, *replyTo).bind(2, channelId).next()) {
      throw body::invalid(QStringLiteral("reply_to"), QStringLiteral("a message of this channel"));
    }
  }
  // Only the JSON value true marks the message as forwarded; 1 or "true" counts as false.
  storeChannelMessage(socket, peer, channelId, clientMsgId, text, attachment,
                      payload.value("forwarded") == QJsonValue(true), replyTo);
}

void Relay::relayChannelDelete(const Peer& peer, const QJsonObject& payload) {
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const qint64 messageId =
      body::requiredInteger(payload, QStringLiteral("message_id"), 1, std::numeric_limits<qint64>::max());
  // No permission is asked for here, because an author may delete without any; the right to delete
  // someone else's message is checked below, once the author is known.
  const auto [server, channel] = writable(core_, channelId, peer.userId, 0);
  const Held held = heldMessage(core_.db(), channelId, messageId);
  const bool own = held.author == peer.userId;
  // Worked out only for someone else's message: an author who also holds manage_messages deletes
  // as the author, and `by_moderator` stays false in both the row and the event.
  const bool moderator = !own && (server.channelPermissions(channel, peer.userId) & perm::manageMessages);
  if (!own && !moderator) throw forbidden();
  // The message row stays and is only marked. A second deletion of the same message is ignored by
  // the insert, so the first `by_moderator` stands.
  auto mark =
      core_.db().prepare("INSERT OR IGNORE INTO channel_message_deletions (message_id, by_moderator) VALUES (?, ?)");
  mark.bind(1, messageId).bind(2, qint64(moderator ? 1 : 0)).run();
  // Nothing new was marked, so the viewers have already been told and no second event goes out.
  if (mark.changes() == 0) return;
  tellUsers(server.viewers(channel), QStringLiteral("channel_message_deleted"),
            QJsonObject{{"channel_id", channelId}, {"message_id", messageId}, {"by_moderator", moderator}}, false);
}

void Relay::relayChannelEdit(const Peer& peer, const QJsonObject& payload) {
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const qint64 messageId =
      body::requiredInteger(payload, QStringLiteral("message_id"), 1, std::numeric_limits<qint64>::max());
  // Trimmed before the check, so a text of blanks alone is refused and "  hi " is stored and told
  // as "hi".
  const QString text = body::requiredString(payload, QStringLiteral("text")).trimmed();
  if (text.isEmpty()) throw body::invalid(QStringLiteral("text"), QStringLiteral("must not be empty"));
  const auto [server, channel] = writable(core_, channelId, peer.userId, 0);
  const Held held = heldMessage(core_.db(), channelId, messageId);
  // Stricter than deletion: manage_messages does not help here, and a deleted message cannot be
  // changed even by its author.
  if (held.author != peer.userId || held.deleted) throw forbidden();
  SqliteDb& db = core_.db();
  const qint64 editedAt = stamp();
  // Both writes happen together, so no reader finds the new text without its edit time. Replacing
  // the edit row keeps only the latest time; earlier texts and times are not kept.
  db.transaction([&] {
    db.prepare("UPDATE channel_messages SET text = ? WHERE id = ?").bind(1, text).bind(2, messageId).run();
    db.prepare("INSERT OR REPLACE INTO channel_message_edits (message_id, edited_at) VALUES (?, ?)")
        .bind(1, messageId)
        .bind(2, editedAt)
        .run();
  });
  tellUsers(server.viewers(channel), QStringLiteral("channel_message_edited"),
            QJsonObject{{"channel_id", channelId}, {"message_id", messageId}, {"text", text}, {"edited_at", editedAt}},
            false);
}

void Relay::relayChannelReact(const Peer& peer, const QJsonObject& payload) {
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const qint64 messageId =
      body::requiredInteger(payload, QStringLiteral("message_id"), 1, std::numeric_limits<qint64>::max());
  const QString emoji = nonEmpty(payload, QStringLiteral("emoji"));
  const QJsonValue on = payload.value("on");
  if (!on.isBool()) throw body::invalid(QStringLiteral("on"), QStringLiteral("true or false"));
  // The size counts UTF-16 units, not visible signs: a family emoji of three people takes
  // 2+1+2+1+2 = 8 of them, with its two joiners. The limit therefore leaves room for joined emoji
  // but is no test that the text is one.
  if (emoji.size() > 64) throw body::invalid(QStringLiteral("emoji"), QStringLiteral("one emoji"));
  // Taking one's own reaction back needs no permission.
  const auto [server, channel] =
      writable(core_, channelId, peer.userId, on.toBool() ? PermissionMask(perm::addReactions) : PermissionMask(0));
  // Applies in both directions: a reaction on a deleted message can be neither added nor taken
  // back.
  if (heldMessage(core_.db(), channelId, messageId).deleted) throw messageGone();
  // Both statements take message, user and emoji in the same order, so the one bind below serves
  // either. Keep that order if one of them changes. The user is always the sender, so nobody can
  // remove another's reaction.
  auto write =
      on.toBool()
          ? core_.db().prepare("INSERT OR IGNORE INTO channel_reactions (message_id, user_id, emoji) VALUES (?, ?, ?)")
          : core_.db().prepare("DELETE FROM channel_reactions WHERE message_id = ? AND user_id = ? AND emoji = ?");
  write.bind(1, messageId).bind(2, peer.userId).bind(3, emoji).run();
  // Adding a reaction already there, or taking back one that is not, changes no row and tells
  // nobody.
  if (write.changes() == 0) return;
  tellUsers(server.viewers(channel), QStringLiteral("channel_reaction"),
            QJsonObject{{"channel_id", channelId},
                        {"message_id", messageId},
                        {"emoji", emoji},
                        {"user_id", peer.userId},
                        {"on", on.toBool()}},
            false);
}

void Relay::relayChannelForward(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString clientMsgId = nonEmpty(payload, QStringLiteral("client_msg_id"));
  const QString source = nonEmpty(payload, QStringLiteral("source_channel_id"));
  const QString storageKey = nonEmpty(payload, QStringLiteral("source_storage_key"));
  const QString destination = nonEmpty(payload, QStringLiteral("dest_channel_id"));
  const QString caption = body::requiredString(payload, QStringLiteral("caption"));
  // Seeing the source channel is enough to forward from it; the rights to send and to attach are
  // needed only at the destination.
  writable(core_, source, peer.userId, 0);
  writable(core_, destination, peer.userId, perm::sendMessages | perm::attachFiles);
  // The stored blob is copied: the new message names the copy.
  const QJsonObject copy{{"storage_key", QStringLiteral("com/%1").arg(QUuid::createUuid().toString(QUuid::Id128))},
                         {"copied_from", storageKey}};
  // The new storage key is made on every call, but if this client message id was stored before,
  // the insert is ignored, the key is dropped and the sender is acknowledged with the first
  // message.
  storeChannelMessage(socket, peer, destination, clientMsgId, caption, copy, true);
}

void Relay::relayCommandUse(QWebSocket* socket, const Peer& peer, const QJsonObject& payload) {
  const QString clientCmdId = nonEmpty(payload, QStringLiteral("client_cmd_id"));
  const QString channelId = nonEmpty(payload, QStringLiteral("channel_id"));
  const QString botId = nonEmpty(payload, QStringLiteral("bot_id"));
  const QString command = nonEmpty(payload, QStringLiteral("command"));
  if (payload.contains("blanks") && !payload.value("blanks").isObject()) {
    throw body::invalid(QStringLiteral("blanks"), QStringLiteral("must be an object"));
  }
  const auto [server, channel] = writable(core_, channelId, peer.userId, perm::sendMessages);
  const std::optional<ServiceCore::TestBot> bot = core_.testBot(botId);
  // An unknown bot, one outside the server, one that cannot see the channel and one without this
  // command all get the same refusal, before any id is made or acknowledged.
  if (!bot || !server.isMember(botId) || !server.sees(channel, botId) || !bot->commands.contains(command)) {
    throw ApiError{404, QStringLiteral("COMMAND_NOT_FOUND"), QStringLiteral("no such command here")};
  }
  // This id ties the use together: it is in the acknowledgement, in what a bot's program receives
  // and names when it answers, and in the row stored with a channel answer.
  const QString commandId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Sent before the use is handed over or answered, so the asker has the command id before any
  // state or answer that follows.
  send(socket,
       frame(QStringLiteral("command_ack"), QJsonObject{{"client_cmd_id", clientCmdId}, {"command_id", commandId}}));
  const auto state = [&](const char* word) {
    send(socket, frame(QStringLiteral("command_state"), QJsonObject{{"client_cmd_id", clientCmdId}, {"state", word}}));
  };
  // A made bot answers through its own program, which says when it is thinking.
  if (handToBotProgram(socket, peer.userId, clientCmdId, server.id(), channelId, botId, command, commandId,
                       payload.value(QLatin1String("blanks")).toObject())) {
    return;
  }
  // Reached only when no program of the bot is connected. A bot that has a key answers through its
  // program alone, so without one it is offline whatever `online` says; a bot without a key goes
  // by `online`.
  if (!bot->online || core_.botKey(botId)) {
    state("offline");
    return;
  }
  state("thinking");
  // A private answer is sent and not stored: it skips storeChannelMessage, so it has no message id
  // and no row among the channel's messages.
  if (bot->privateCommands.contains(command)) {
    sendToUser(peer.userId, frame(QStringLiteral("command_private_answer"),
                                  QJsonObject{{"channel_id", channelId},
                                              {"command_id", commandId},
                                              {"bot_id", botId},
                                              {"used_command", command},
                                              {"text", QStringLiteral("Only you see this answer to /%1").arg(command)},
                                              {"server_ts", stamp()}}));
    return;
  }
  // The bot writes as device 0 with no socket, so no "channel_ack" is sent. The command id doubles
  // as the client message id.
  const Peer asBot{botId, 0, false};
  storeChannelMessage(nullptr, asBot, channelId, commandId, QStringLiteral("Answered /%1").arg(command), std::nullopt,
                      false, std::nullopt, CommandAnswer{commandId, peer.userId, command});
}

qint64 Relay::postAs(const QString& userId, const QString& channelId, const QString& text) {
  // Asks only that the user sees the text channel, not that they hold send_messages. A refusal is
  // thrown to the caller.
  writable(core_, channelId, userId, 0);
  const Peer poster{userId, 0, false};
  // A fresh client message id each time means that posting the same text twice stores two
  // messages.
  return storeChannelMessage(nullptr, poster, channelId, QUuid::createUuid().toString(QUuid::WithoutBraces), text,
                             std::nullopt, false);
}

void Relay::setEchoBeforeAck(qint64 deviceId, bool echoFirst) {
  if (echoFirst) {
    echoFirst_.insert(deviceId);
  } else {
    echoFirst_.remove(deviceId);
  }
}

qint64 Relay::storeChannelMessage(QWebSocket* socket, const Peer& peer, const QString& channelId,
                                  const QString& clientMsgId, const QString& text,
                                  const std::optional<QJsonObject>& attachment, bool forwarded,
                                  std::optional<qint64> replyTo, const std::optional<CommandAnswer>& answering) {
  // Sends, forwards, posts and command answers all end here. The order is: insert, read back, add
  // the reply and command rows, then acknowledge and tell the viewers. No permission is checked in
  // this method, so a caller that depends on one must call writable first.
  SqliteDb& db = core_.db();
  // A repeat of the same client message id is acknowledged again with the message it stored.
  auto insert = db.prepare(
      "INSERT OR IGNORE INTO channel_messages (channel_id, client_msg_id, sender_user, sender_device, text, "
      "attachment, forwarded, server_ts) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, channelId)
      .bind(2, clientMsgId)
      .bind(3, peer.userId)
      .bind(4, peer.deviceId)
      .bind(5, text)
      .bind(6, attachment ? std::optional<QString>(
                                QString::fromUtf8(QJsonDocument(*attachment).toJson(QJsonDocument::Compact)))
                          : std::nullopt)
      .bind(7, qint64(forwarded ? 1 : 0))
      .bind(8, core_.clock().nowMs());
  insert.run();
  // False when the insert was ignored. It decides everything below that must happen once: the
  // extra rows and the event to the viewers.
  const bool fresh = insert.changes() == 1;
  // Read back rather than taken from the insert, so that a repeat finds the first row. If a
  // message was stored as 7 at time 1000 and is sent again at 5000, the acknowledgement again says
  // 7 and 1000.
  auto stored = db.prepare(
      "SELECT id, server_ts FROM channel_messages WHERE client_msg_id = ? AND sender_user = ? AND sender_device = ?");
  stored.bind(1, clientMsgId).bind(2, peer.userId).bind(3, peer.deviceId).next();
  const qint64 messageId = stored.integer(0);
  // This row and the command row are written before the viewers are told, because the event is
  // built from the message id alone. A repeat adds neither.
  if (fresh && replyTo) {
    db.prepare("INSERT INTO channel_message_replies (message_id, reply_to) VALUES (?, ?)")
        .bind(1, messageId)
        .bind(2, *replyTo)
        .run();
  }
  if (fresh && answering) {
    db.prepare(
          "INSERT INTO channel_message_commands (message_id, command_id, used_by, used_command) VALUES (?, ?, ?, ?)")
        .bind(1, messageId)
        .bind(2, answering->commandId)
        .bind(3, answering->usedBy)
        .bind(4, answering->usedCommand)
        .run();
  }
  const QJsonObject ack =
      frame(QStringLiteral("channel_ack"),
            QJsonObject{{"client_msg_id", clientMsgId}, {"message_id", messageId}, {"server_ts", stored.integer(1)}});
  // A repeat has no echo to put first, so it is acknowledged at once even for a device with this
  // setting.
  const bool echoFirst = fresh && echoFirst_.contains(peer.deviceId);
  // Exactly one of the two sends runs when there is a socket: this one, or the one after the
  // viewers are told. Without a socket neither does.
  if (socket && !echoFirst) send(socket, ack);
  if (fresh) tellViewers(channelId, QStringLiteral("channel_message"), core_.channelMessageOf(messageId));
  if (socket && echoFirst) send(socket, ack);
  return messageId;
}

}  // namespace ravok::devservice
