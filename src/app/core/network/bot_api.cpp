/*
 * Turns the maker's bot operations into HTTP requests and the JSON replies into MakerBot records.
 * Requests whose key order matters have their body written as text and pass through sendOrdered;
 * the others go straight to the shared client. Replies that carry a bot or the list of bots pass
 * through recordOf and then the fromJson readers, where MakerBots reads its entries with
 * MakerBot::fromJson and that one reads its ask with BotAsk::fromJson. A failure in a nested
 * reader therefore ends the outer read as well. Nothing is cached here, so a caller has to replace
 * its own copy with the returned record.
 */
#include "core/network/bot_api.h"

#include <QJsonArray>

#include "core/base/json_read.h"
#include "core/base/json_write.h"
#include "core/network/bot_command_records.h"
#include "core/network/resource_support.h"

namespace ravok::network {

namespace {

const QString kBots = QStringLiteral("/v1/users/me/bots");

// Base path for the calls on a single bot; the picture and secret key calls append their own
// suffix after the escaped id.
QString botPath(const QString& id) { return kBots + QLatin1Char('/') + seg(id); }

// An object, or none for an absent or null key; any other type fails.
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
  // A missing key reads as undefined, so both forms of "nothing there" are caught before the type
  // test.
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  // The test has to come before toObject, which would turn a text or a number into an empty object
  // and hide the wrong type.
  if (!v.isObject()) json::failMember(key, "an object");
  return v.toObject();
}

// A required time that parses.
QDateTime requiredTime(const QJsonObject& o, const QString& key) { return json::isoStrict(o, key); }

// A record reply: an object is required, an empty body fails.
QJsonObject recordOf(const ApiReply& reply) { return json::object(reply.data()); }

}  // namespace

BotAsk BotAsk::fromJson(const QJsonObject& o) {
  BotAsk ask;
  // Permissions that cannot be read count as an empty set here, so they do not fail the bot they
  // belong to.
  ask.permissions = Permissions::maybeFrom(o.value(QLatin1String("permissions"))).value_or(Permissions());
  ask.readAll = json::flag(o, QStringLiteral("read_all"));
  ask.reason = json::optText(o, QStringLiteral("reason"));
  return ask;
}

MakerBot MakerBot::fromJson(const QJsonObject& o) {
  MakerBot bot;
  bot.userId = json::text(o, QStringLiteral("user_id"));
  bot.username = json::optText(o, QStringLiteral("username"), QString());
  bot.displayName = json::optText(o, QStringLiteral("display_name"), QString());
  bot.avatar = json::optText(o, QStringLiteral("avatar"));
  bot.about = json::optText(o, QStringLiteral("about"));
  bot.whoCanAdd = json::optText(o, QStringLiteral("who_can_add"), QStringLiteral("anyone"));
  // Without an "ask" an empty object is read instead, which gives no permissions, read_all off and
  // no reason.
  bot.ask = BotAsk::fromJson(optObject(o, QStringLiteral("ask")).value_or(QJsonObject()));
  bot.servers = json::optNumber(o, QStringLiteral("servers"), 0);
  bot.connected = json::flag(o, QStringLiteral("connected"));
  bot.switchedOff = json::flag(o, QStringLiteral("switched_off"));
  // Read independently of "switched_off": the flag and the details are stored as they arrive, and
  // neither is derived from the other.
  if (const std::optional<QJsonObject> off = optObject(o, QStringLiteral("switch_off"))) {
    (void)requiredTime(*off, QStringLiteral("since"));  // validated, not kept
    bot.switchOff = BotSwitchOff{json::optText(*off, QStringLiteral("reason"))};
  }
  // Once the object is present both of its members are required; a bot without a secret key has to
  // leave the whole object out or send null.
  if (const std::optional<QJsonObject> key = optObject(o, QStringLiteral("secret_key"))) {
    bot.secretKey = BotSecretKeyStamp{json::text(*key, QStringLiteral("fingerprint")),
                                      requiredTime(*key, QStringLiteral("made_at"))};
  }
  bot.commands = botCommandsFrom(o.value(QLatin1String("commands")));
  // The fallback counts the commands that survived reading, so it must stay below the line that
  // fills them. With three entries sent, one of them nameless, and no "command_count", the result
  // is 2.
  bot.commandCount = json::optNumber(o, QStringLiteral("command_count"), bot.commands.size());
  bot.commandLimit = json::optNumber(o, QStringLiteral("command_limit"), 50);
  // Accepted and not kept: validated like any integer, and a creation time that may not parse.
  (void)json::optNumber(o, QStringLiteral("key_generation"));
  (void)json::optText(o, QStringLiteral("created_at"));
  return bot;
}

MakerBots MakerBots::fromJson(const QJsonObject& o) {
  MakerBots list;
  list.limit = json::optNumber(o, QStringLiteral("limit"), 0);
  list.revoked = json::flag(o, QStringLiteral("revoked"));
  list.bots = json::listOf<MakerBot>(o, QStringLiteral("bots"), &MakerBot::fromJson);
  return list;
}

// Builds the JSON as text because QJsonObject sorts its keys and would put "about" before
// "display_name". An unset part is left out, while a part set to an empty text is sent as an empty
// text. With only askReadAll set to true, the single member is "ask", holding "read_all" alone.
QString BotUpdate::bodyText() const {
  using json::compactText;
  QList<std::pair<QString, QString>> members;
  if (displayName) members.append({QStringLiteral("display_name"), compactText(*displayName)});
  if (about) members.append({QStringLiteral("about"), compactText(*about)});
  if (whoCanAdd) members.append({QStringLiteral("who_can_add"), compactText(*whoCanAdd)});
  // The ask's parts are collected apart from the others so that the emptiness test below can tell
  // whether "ask" belongs in the body.
  QList<std::pair<QString, QString>> ask;
  if (askPermissions) {
    ask.append({QStringLiteral("permissions"), compactText(QJsonArray::fromStringList(askPermissions->wire()))});
  }
  if (askReadAll) ask.append({QStringLiteral("read_all"), compactText(*askReadAll)});
  if (askReason) ask.append({QStringLiteral("reason"), compactText(*askReason)});
  if (!ask.isEmpty()) members.append({QStringLiteral("ask"), json::orderedObject(ask)});
  return json::orderedObject(members);
}

// Not a coroutine itself: it builds the whole request at once and hands back the task of send. The
// body must already be finished JSON text, since it is only encoded as UTF-8 here.
QCoro::Task<ApiReply> BotApi::sendOrdered(QByteArray method, QString path, QString body) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.setHeader("content-type", "application/json");
  request.rawBody = body.toUtf8();
  return api_.send(std::move(request));
}

QCoro::Task<MakerBots> BotApi::mine() {
  const ApiReply reply = co_await api_.call("GET", kBots);
  co_return MakerBots::fromJson(recordOf(reply));
}

// All three parameters are texts and their order differs from the order of the body's keys, so the
// compiler cannot notice swapped arguments.
QCoro::Task<MakerBot> BotApi::create(QString displayName, QString secretVerifier, QString username) {
  const QString body = json::orderedObject({{QStringLiteral("username"), json::compactText(username)},
                                            {QStringLiteral("display_name"), json::compactText(displayName)},
                                            {QStringLiteral("secret_verifier"), json::compactText(secretVerifier)}});
  const ApiReply reply = co_await sendOrdered("POST", kBots, body);
  co_return MakerBot::fromJson(recordOf(reply));
}

// The returned bot is read from the reply and not merged from the change, so it shows what the
// service answered.
QCoro::Task<MakerBot> BotApi::update(QString id, BotUpdate change) {
  const QString path = botPath(id);
  const ApiReply reply = co_await sendOrdered("PATCH", path, change.bodyText());
  co_return MakerBot::fromJson(recordOf(reply));
}

QCoro::Task<void> BotApi::setPicture(QString id, QByteArray jpeg) {
  ApiRequest request;
  request.method = "PUT";
  request.path = botPath(id) + QStringLiteral("/avatar");
  request.setHeader("content-type", "image/jpeg");
  // The size has to be taken before the bytes are moved into the request on the next line.
  request.setHeader("content-length", QByteArray::number(jpeg.size()));
  request.rawBody = std::move(jpeg);
  co_await api_.send(std::move(request));
}

// With a single key there is no order to keep, so an ordinary JSON object through call is enough.
QCoro::Task<MakerBot> BotApi::newSecretKey(QString id, QString secretVerifier) {
  const QString path = botPath(id) + QStringLiteral("/secret-key");
  QJsonObject body;
  body.insert(QStringLiteral("secret_verifier"), secretVerifier);
  const ApiReply reply = co_await api_.call("POST", path, QJsonValue(body));
  co_return MakerBot::fromJson(recordOf(reply));
}

// The reply's body is not looked at; finishing without an exception is the only sign of success.
QCoro::Task<void> BotApi::remove(QString id) {
  const QString path = botPath(id);
  co_await api_.call("DELETE", path);
}

}  // namespace ravok::network
