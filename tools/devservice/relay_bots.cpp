// The bot gateway of the loopback service: a bot's program connects to "/v1/bots/ws" and proves it
// holds the bot's secret key by sending the key's proof, whose SHA-256 must equal the verifier the
// maker's device sent (the service never sees the key). Then it sends its command list (at most
// the bot's limit; a new list is "bot_commands_changed" to the bot's servers), receives each
// "command_use" of its commands, may answer "thinking", and answers once, in the channel (the
// message names the command use) or privately to whoever used the command. A program is let go
// when its bot gets a new key, is deleted or switched off; its bot is "offline" once it has gone.
//
// Frames both ways are {"type", "payload"}. From the program: "hello" {"bot_id", "proof"},
// "commands" {"commands"}, "thinking" {"command_id"}, "answer" {"command_id", "text", "private"}.
// To it: "ready" {"bot_id", "username", "command_limit"}, "commands_taken" {"count"},
// "command_use" {"command_id", "channel_id", "server_id", "user_id", "command", "blanks"},
// "answered" {"command_id"}, and "error" {"code", "message", "details"} (a refused hello closes).

#include <sodium.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <QWebSocket>

#include "relay.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

QJsonObject frame(const QString& type, const QJsonObject& payload) {
  return QJsonObject{{"type", type}, {"payload", payload}};
}

QString nonEmptyText(const QJsonObject& o, const QString& key) {
  const QString text = body::requiredString(o, key);
  if (text.isEmpty()) throw body::invalid(key, QStringLiteral("must not be empty"));
  return text;
}

bool proofMatches(const QByteArray& proof, const QByteArray& verifier) {
  if (proof.size() != 32 || verifier.size() != crypto_hash_sha256_BYTES) return false;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(proof.constData()), size_t(proof.size()));
  return sodium_memcmp(digest, verifier.constData(), crypto_hash_sha256_BYTES) == 0;
}

}  // namespace

void Relay::adoptBot(QTcpSocket* socket) { botServer_.handleConnection(socket); }

bool Relay::botProgramConnected(const QString& botId) const { return botPrograms_.contains(botId); }

void Relay::letBotGo(const QString& botId) {
  QWebSocket* program = botPrograms_.value(botId);
  if (!program) return;
  botPrograms_.remove(botId);
  botPeers_.remove(program);
  program->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("let go"));
  core_.setBotOnline(botId, false);
}

void Relay::onBotConnection() {
  while (QWebSocket* socket = botServer_.nextPendingConnection()) {
    socket->setParent(this);
    socket->setMaxAllowedIncomingMessageSize(1 << 20);
    botPeers_.insert(socket, QString());
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      const QString botId = botPeers_.take(socket);
      socket->deleteLater();
      if (!botId.isEmpty() && botPrograms_.value(botId) == socket) {
        botPrograms_.remove(botId);
        core_.setBotOnline(botId, false);
      }
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { onBotText(socket, text); });
  }
}

void Relay::onBotText(QWebSocket* socket, const QString& text) {
  const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString type = message.value(QLatin1String("type")).toString();
  const QJsonObject payload = message.value(QLatin1String("payload")).toObject();
  const QString botId = botPeers_.value(socket);
  try {
    if (type == QLatin1String("hello")) {
      if (!botId.isEmpty()) throw ApiError{400, QStringLiteral("ALREADY_READY"), QStringLiteral("hello twice")};
      const QString id = nonEmptyText(payload, QStringLiteral("bot_id"));
      const auto proof = QByteArray::fromBase64Encoding(nonEmptyText(payload, QStringLiteral("proof")).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
      const std::optional<ServiceCore::BotKey> key = core_.botKey(id);
      if (!key || !proof || !proofMatches(proof.decoded, key->verifier)) {
        send(socket,
             frame(QStringLiteral("error"), QJsonObject{{"code", "KEY_REFUSED"}, {"message", "not this bot's key"}}));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("KEY_REFUSED"));
        return;
      }
      if (core_.botSwitchedOff(id)) {
        send(socket,
             frame(QStringLiteral("error"), QJsonObject{{"code", "BOT_SWITCHED_OFF"}, {"message", "switched off"}}));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("BOT_SWITCHED_OFF"));
        return;
      }
      // A second program of the same bot takes over from the first.
      if (QWebSocket* earlier = botPrograms_.value(id)) {
        botPeers_.remove(earlier);
        earlier->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("replaced"));
      }
      botPeers_.insert(socket, id);
      botPrograms_.insert(id, socket);
      core_.setBotOnline(id, true);
      send(socket, frame(QStringLiteral("ready"), QJsonObject{{"bot_id", id},
                                                              {"username", core_.usernameOf(id)},
                                                              {"command_limit", key->commandLimit}}));
      return;
    }
    if (botId.isEmpty()) throw ApiError{401, QStringLiteral("HELLO_FIRST"), QStringLiteral("prove the key first")};
    if (type == QLatin1String("commands")) {
      const QJsonValue list = payload.value(QLatin1String("commands"));
      if (!list.isArray()) throw body::invalid(QStringLiteral("commands"), QStringLiteral("must be a list"));
      const qint64 limit = core_.botKey(botId)->commandLimit;
      if (list.toArray().size() > limit) {
        throw ApiError{400, QStringLiteral("COMMAND_LIMIT"), QStringLiteral("too many commands"),
                       QJsonObject{{"limit", limit}}};
      }
      QSet<QString> names;
      for (const QJsonValue& command : list.toArray()) {
        const QString name = command.toObject().value(QLatin1String("name")).toString();
        if (name.isEmpty() || names.contains(name)) {
          throw body::invalid(QStringLiteral("commands"), QStringLiteral("each needs a name of its own"));
        }
        names.insert(name);
      }
      core_.setBotCommands(botId, list.toArray());
      send(socket, frame(QStringLiteral("commands_taken"), QJsonObject{{"count", list.toArray().size()}}));
      return;
    }
    if (type == QLatin1String("thinking") || type == QLatin1String("answer")) {
      const QString commandId = nonEmptyText(payload, QStringLiteral("command_id"));
      const auto use = pendingUses_.constFind(commandId);
      if (use == pendingUses_.constEnd() || use->botId != botId) {
        throw ApiError{404, QStringLiteral("COMMAND_NOT_FOUND"), QStringLiteral("no such command use")};
      }
      if (type == QLatin1String("thinking")) {
        if (use->askerSocket) {
          send(use->askerSocket, frame(QStringLiteral("command_state"),
                                       QJsonObject{{"client_cmd_id", use->clientCmdId}, {"state", "thinking"}}));
        }
        return;
      }
      const QString answer = nonEmptyText(payload, QStringLiteral("text"));
      const PendingUse done = pendingUses_.take(commandId);
      if (payload.value(QLatin1String("private")).toBool()) {
        sendToUser(done.askerUserId,
                   frame(QStringLiteral("command_private_answer"), QJsonObject{{"channel_id", done.channelId},
                                                                               {"command_id", commandId},
                                                                               {"bot_id", botId},
                                                                               {"used_command", done.command},
                                                                               {"text", answer},
                                                                               {"server_ts", stamp()}}));
      } else {
        storeChannelMessage(nullptr, Peer{botId, 0, false}, done.channelId, commandId, answer, std::nullopt, false,
                            std::nullopt, CommandAnswer{commandId, done.askerUserId, done.command});
      }
      send(socket, frame(QStringLiteral("answered"), QJsonObject{{"command_id", commandId}}));
      return;
    }
    throw ApiError{400, QStringLiteral("UNKNOWN_FRAME"), QStringLiteral("no such frame")};
  } catch (const ApiError& refusal) {
    QJsonObject error{{"code", refusal.code}, {"message", refusal.message}};
    if (!refusal.details.isEmpty()) error.insert("details", refusal.details);
    send(socket, frame(QStringLiteral("error"), error));
  }
}

bool Relay::handToBotProgram(QWebSocket* asker, const QString& askerUserId, const QString& clientCmdId,
                             const QString& serverId, const QString& channelId, const QString& botId,
                             const QString& command, const QString& commandId, const QJsonObject& blanks) {
  QWebSocket* program = botPrograms_.value(botId);
  if (!program) return false;
  pendingUses_.insert(commandId, PendingUse{askerUserId, asker, clientCmdId, channelId, botId, command});
  send(program, frame(QStringLiteral("command_use"), QJsonObject{{"command_id", commandId},
                                                                 {"channel_id", channelId},
                                                                 {"server_id", serverId},
                                                                 {"user_id", askerUserId},
                                                                 {"command", command},
                                                                 {"blanks", blanks}}));
  return true;
}

}  // namespace ravok::devservice
