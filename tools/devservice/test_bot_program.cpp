/*
 * Plays a bot's side of the gateway's JSON conversation over one web socket, driven by the
 * socket's signals, so an event loop has to run. Once connected it sends a hello with the proof; a
 * "ready" frame makes it declare its commands, and the first "commands_taken" marks it ready. Each
 * "command_use" is recorded, announced and then handled by command name, with replies leaving
 * through the same send() as the hello.
 */
#include "test_bot_program.h"

#include <QJsonDocument>
#include <QTimer>

#include "core/crypto/bot_secret_key.h"

namespace ravok::devservice {

std::optional<TestBotProgram::Identity> TestBotProgram::identityOf(QString keyText) {
  QStringList parts = keyText.trimmed().split(QLatin1Char(':'));
  keyText.fill(QLatin1Char('\0'));
  // 32 bytes take 43 base64 characters without padding: ten groups of three bytes give 40, and the
  // last two bytes give 3. A bot id holding a colon would make more than three parts and is
  // refused.
  if (parts.size() != 3 || parts[0] != QLatin1String(crypto::BotSecretKey::formatTag) || parts[1].isEmpty() ||
      parts[2].size() != 43) {
    return std::nullopt;
  }
  QByteArray encoded = parts[2].toLatin1();
  parts[2].fill(QLatin1Char('\0'));
  // Without the abort flag Qt would skip characters outside the alphabet rather than report them.
  auto decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                  QByteArray::AbortOnBase64DecodingErrors);
  crypto::wipeBytes(encoded);
  if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
  const crypto::BotSecretKey key(crypto::SecretBytes::takeFrom(decoded.decoded));
  return Identity{parts[1], key.proof()};
}

QJsonArray TestBotProgram::commands() {
  const auto blank = [](const char* name, const char* kind, bool required = false) {
    return QJsonObject{{"name", name}, {"kind", kind}, {"required", required}};
  };
  QJsonObject mood = blank("mood", "choice");
  mood.insert("choices", QJsonArray{"calm", "busy"});
  // Only "roll" has a whole number and "ponder" has the other seven kinds, so both are needed to
  // cover them all.
  return QJsonArray{
      QJsonObject{{"name", "roll"},
                  {"description", "Roll a die"},
                  {"blanks", QJsonArray{blank("sides", "whole_number", true)}}},
      QJsonObject{
          {"name", "whisper"}, {"description", "Answer you alone"}, {"blanks", QJsonArray{blank("note", "text")}}},
      QJsonObject{
          {"name", "ponder"},
          {"description", "Think, then answer"},
          {"blanks", QJsonArray{blank("question", "text", true), blank("depth", "number"), blank("loud", "yes_no"),
                                blank("who", "member"), blank("where", "channel"), blank("whom", "role"), mood}}},
      QJsonObject{{"name", "ignore"}, {"description", "Never answers"}},
  };
}

TestBotProgram::TestBotProgram(QUrl gateway, Identity identity, QObject* parent)
    : QObject(parent), gateway_(std::move(gateway)), identity_(std::move(identity)) {
  connect(&socket_, &QWebSocket::connected, this, [this] {
    // The raw copy is wiped after send() returns, when the frame already carries its own base64
    // text. That text uses the standard alphabet with padding, unlike the key text.
    QByteArray proof = identity_.proof.exposeCopy();
    send(QStringLiteral("hello"),
         QJsonObject{{"bot_id", identity_.botId}, {"proof", QString::fromLatin1(proof.toBase64())}});
    crypto::wipeBytes(proof);
  });
  connect(&socket_, &QWebSocket::textMessageReceived, this, &TestBotProgram::onText);
  connect(&socket_, &QWebSocket::disconnected, this, [this] {
    // Cleared so that a later start() can announce ready again; the recorded errors, uses and held
    // ponders stay.
    ready_ = false;
    emit stopped();
  });
}

void TestBotProgram::start() { socket_.open(gateway_); }

void TestBotProgram::stop() { socket_.close(); }

void TestBotProgram::declare(const QJsonArray& commands) { send(QStringLiteral("commands"), {{"commands", commands}}); }

void TestBotProgram::send(const QString& type, const QJsonObject& payload) {
  socket_.sendTextMessage(QString::fromUtf8(
      QJsonDocument(QJsonObject{{"type", type}, {"payload", payload}}).toJson(QJsonDocument::Compact)));
}

void TestBotProgram::onText(const QString& text) {
  // Text that is not a JSON object yields an empty object, whose empty type matches no branch and
  // is dropped.
  const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString type = frame.value(QLatin1String("type")).toString();
  const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
  if (type == QLatin1String("ready")) {
    declare(commands());
    return;
  }
  if (type == QLatin1String("commands_taken")) {
    // A list declared again later may be taken too, but ready() is emitted once per connection.
    if (!ready_) {
      ready_ = true;
      emit ready();
    }
    return;
  }
  if (type == QLatin1String("error")) {
    const QString code = payload.value(QLatin1String("code")).toString();
    errors_ << code;
    // An error before readiness counts as a refusal; afterwards it is only recorded.
    if (!ready_) emit refused(code);
    return;
  }
  if (type != QLatin1String("command_use")) return;
  const QString command = payload.value(QLatin1String("command")).toString();
  const QString commandId = payload.value(QLatin1String("command_id")).toString();
  const QJsonObject blanks = payload.value(QLatin1String("blanks")).toObject();
  used_ << command;
  emit commandUsed(command);
  // The command id is captured by value because the timer below calls this after onText() has
  // returned.
  const auto answer = [this, commandId](const QString& words, bool privately) {
    send(QStringLiteral("answer"), {{"command_id", commandId}, {"text", words}, {"private", privately}});
  };
  if (command == QLatin1String("roll")) {
    // A missing or fractional count becomes 6, and zero or a negative one becomes 1.
    const qint64 sides = qMax<qint64>(1, blanks.value(QLatin1String("sides")).toInteger(6));
    answer(QStringLiteral("Rolled a %1-sided die").arg(sides), false);
  } else if (command == QLatin1String("whisper")) {
    answer(QStringLiteral("Only you see this answer to /whisper"), true);
  } else if (command == QLatin1String("ponder")) {
    send(QStringLiteral("thinking"), {{"command_id", commandId}});
    // The hold is checked on arrival, so a ponder already waiting on its timer still answers.
    if (holding_) {
      heldPonders_ << commandId;
    } else {
      QTimer::singleShot(100, this, [answer] { answer(QStringLiteral("Pondered it"), false); });
    }
  }
  // "ignore" (and anything else) gets no answer.
}

void TestBotProgram::holdPonders(bool hold) {
  holding_ = hold;
  if (hold) return;
  // The list is emptied before sending, so a second release does not answer the same uses again.
  for (const QString& commandId : std::exchange(heldPonders_, {})) {
    send(QStringLiteral("answer"),
         {{"command_id", commandId}, {"text", QStringLiteral("Pondered it")}, {"private", false}});
  }
}

}  // namespace ravok::devservice
