// The loopback service's bot makers and their bots: an account approved as a maker (by a test
// control) owns up to its limit of bot accounts, made, edited, given a new secret key and deleted
// through "/v1/users/me/bots". Of a bot's secret key the service keeps only the verifier the maker's
// device sent, a fingerprint of it and when it was made; the key text never reaches the service.
// A revoked maker's bots are switched off: they stay where they are, and the maker may only list
// and delete them ("MAKER_REVOKED" for every other change).

#include <sodium.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include "dev_service.h"
#include "permission_model.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

// Every statement uses IF NOT EXISTS, so running the text again leaves stored rows as they are. In
// bot_maker_grants a NULL revoked_at marks a grant in force. The defaults in bot_keys matter:
// createOwnBot names five columns in its insert and leaves who_can_add, ask and command_limit to
// them.
constexpr char kBotTables[] = R"SQL(
-- Accounts approved as bot makers, with how many bots each may own.
CREATE TABLE IF NOT EXISTS bot_maker_grants (
  user_id TEXT PRIMARY KEY,
  bot_limit INTEGER NOT NULL,
  revoked_at INTEGER);
-- What the service keeps of a made bot beyond its account: never the key, only its verifier.
CREATE TABLE IF NOT EXISTS bot_keys (
  bot_id TEXT PRIMARY KEY,
  verifier TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  made_at INTEGER NOT NULL,
  key_generation INTEGER NOT NULL,
  who_can_add TEXT NOT NULL DEFAULT 'anyone',
  ask TEXT NOT NULL DEFAULT '{}',
  command_limit INTEGER NOT NULL DEFAULT 50);
)SQL";

// Names no maker may take, whatever the users table holds.
const QStringList& reservedNames() {
  // Entries must stay in lower case, because createOwnBot lower-cases the wanted name before
  // looking it up here and the lookup is case-sensitive.
  static const QStringList names{QStringLiteral("ravok"),         QStringLiteral("admin"),
                                 QStringLiteral("administrator"), QStringLiteral("support"),
                                 QStringLiteral("system"),        QStringLiteral("moderator"),
                                 QStringLiteral("official"),      QStringLiteral("everyone"),
                                 QStringLiteral("here"),          QStringLiteral("bot")};
  return names;
}

// Builds the error without throwing it, so callers write "throw refusal(...)". The code and
// message are read as Latin-1, so keep both to plain ASCII literals.
ApiError refusal(int status, const char* code, const char* message, QJsonObject details = {}) {
  return ApiError{status, QString::fromLatin1(code), QString::fromLatin1(message), details};
}

QString compactJson(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The verifier as sent: Base64 of 32 bytes, or a 400.
QByteArray verifierOf(const QJsonObject& body) {
  const QString text = body::requiredString(body, QStringLiteral("secret_verifier"));
  // The strict option makes a character outside the Base64 alphabet fail the decoding; by default
  // Qt would skip it. Characters that do not fit Latin-1 become "?" in the conversion and fail the
  // same way.
  const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // The size is that of the decoded bytes, not of the text: 32 bytes arrive as 44 characters of
  // padded Base64.
  if (!decoded || decoded.decoded.size() != 32) {
    throw body::invalid(QStringLiteral("secret_verifier"), QStringLiteral("Base64 of 32 bytes"));
  }
  return decoded.decoded;
}

// The first 8 bytes of the verifier's SHA-256, as hex pairs joined by ":".
QString fingerprintOf(const QByteArray& verifier) {
  // The hash is taken over the 32 decoded bytes, not their Base64 text. Eight bytes give 16 hex
  // digits and 7 colons, a text of 23 characters.
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(verifier.constData()), size_t(verifier.size()));
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), 8).toHex(':'));
}

}  // namespace

void ServiceCore::createBotTables() { db_->exec(kBotTables); }

// Replacing the whole row is what lifts a revocation, since revoked_at goes back to NULL. A lower
// limit removes no bots: a maker with 5 bots whose limit becomes 3 keeps all 5, and can make
// another once it is down to 2.
void ServiceCore::grantMaker(const QString& userId, qint64 limit) {
  db_->prepare("INSERT OR REPLACE INTO bot_maker_grants (user_id, bot_limit, revoked_at) VALUES (?, ?, NULL)")
      .bind(1, userId)
      .bind(2, limit)
      .run();
}

// The "revoked_at IS NULL" condition keeps the time of the first revocation when the control is
// repeated, and makerBotJson shows that time as "since". The loop over the bots does not depend on
// whether the update changed a row, so a repeat disconnects them again.
void ServiceCore::revokeMaker(const QString& userId) {
  db_->prepare("UPDATE bot_maker_grants SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL")
      .bind(1, clock_.nowMs())
      .bind(2, userId)
      .run();
  // The ids are gathered first, so this query has run to its end before the loop starts changing
  // the state of the bots.
  auto made = db_->prepare("SELECT bot_id FROM bot_makers WHERE maker_id = ?");
  made.bind(1, userId);
  QStringList bots;
  while (made.next()) bots << made.text(0);
  for (const QString& bot : bots) {
    // The hook may be unset, hence the test. The bot is marked offline in either case.
    if (letBotGo) letBotGo(bot);
    setBotOnline(bot, false);
  }
}

// An empty result means the account has no grant row. A revoked maker still gets an object, with
// "revoked" true, so callers must look at that field and not just at whether there is a result.
std::optional<QJsonObject> ServiceCore::makerGrantOf(const QString& userId) {
  auto q = db_->prepare("SELECT bot_limit, revoked_at IS NOT NULL FROM bot_maker_grants WHERE user_id = ?");
  if (!q.bind(1, userId).next()) return std::nullopt;
  return QJsonObject{{"limit", q.integer(0)}, {"revoked", q.integer(1) != 0}};
}

// The switched-off state is not stored on the bot but read from its maker's grant, so one
// revocation covers all of a maker's bots and a new grant brings them all back. A bot without a
// maker or without a grant row finds no match and counts as switched on.
bool ServiceCore::botSwitchedOff(const QString& botId) {
  auto q = db_->prepare(
      "SELECT 1 FROM bot_makers m JOIN bot_maker_grants g ON g.user_id = m.maker_id "
      "WHERE m.bot_id = ? AND g.revoked_at IS NOT NULL");
  return q.bind(1, botId).next();
}

// Gives back the raw verifier bytes, undoing the Base64 they are stored in. A bot with no row in
// bot_keys, which is to say one not made through createOwnBot, yields nothing.
std::optional<ServiceCore::BotKey> ServiceCore::botKey(const QString& botId) {
  auto q = db_->prepare("SELECT verifier, key_generation, command_limit FROM bot_keys WHERE bot_id = ?");
  if (!q.bind(1, botId).next()) return std::nullopt;
  return BotKey{QByteArray::fromBase64(q.text(0).toLatin1()), q.integer(1), q.integer(2)};
}

// An unknown bot, or stored text that does not parse as a JSON array, gives an empty list rather
// than an error.
QJsonArray ServiceCore::botCommandsOf(const QString& botId) {
  auto q = db_->prepare("SELECT commands FROM bots WHERE user_id = ?");
  QJsonArray shown;
  if (!q.bind(1, botId).next()) return shown;
  for (const QJsonValue& command : QJsonDocument::fromJson(q.text(0).toUtf8()).array()) {
    QJsonObject c = command.toObject();
    c.remove(QStringLiteral("answer"));  // how a test bot answers is the service's own business
    shown.append(c);
  }
  return shown;
}

// Replaces the whole list, then tells the members of each server the bot is in. The event carries
// the server's id and not the commands themselves.
void ServiceCore::setBotCommands(const QString& botId, const QJsonArray& commands) {
  db_->prepare("UPDATE bots SET commands = ? WHERE user_id = ?")
      .bind(1, QString::fromUtf8(QJsonDocument(commands).toJson(QJsonDocument::Compact)))
      .bind(2, botId)
      .run();
  auto servers = db_->prepare("SELECT server_id FROM server_bots WHERE bot_id = ?");
  servers.bind(1, botId);
  while (servers.next()) {
    tellEvent(serverMemberIds(servers.text(0)), QStringLiteral("bot_commands_changed"),
              QJsonObject{{"server_id", servers.text(0)}}, false);
  }
}

// The caller's grant, refusing anyone who is not a maker and, unless `evenRevoked`, a revoked one.
qint64 ServiceCore::makerLimit(const QString& userId, bool evenRevoked) {
  // This is the gate the maker routes pass first; several call it for its refusals alone and
  // ignore the limit it returns. Listing and deleting pass evenRevoked as true, which is how those
  // two stay open to a revoked maker.
  const std::optional<QJsonObject> grant = makerGrantOf(userId);
  if (!grant) throw refusal(403, "NOT_A_MAKER", "this account may not make bots");
  if (!evenRevoked && grant->value("revoked").toBool()) {
    throw refusal(403, "MAKER_REVOKED", "this maker's bots are switched off");
  }
  return grant->value("limit").toInteger();
}

// One of the caller's own bots, or a 404 (another maker's bot is not found either).
void ServiceCore::ownBot(const QString& makerId, const QString& botId) {
  // Returns quietly when the bot is the caller's and throws otherwise, so it must run before a
  // route changes anything. The join also requires a key row: a bot that has a maker but no row in
  // bot_keys is not found.
  auto q = db_->prepare(
      "SELECT 1 FROM bot_makers m JOIN bot_keys k ON k.bot_id = m.bot_id WHERE m.bot_id = ? AND m.maker_id = ?");
  if (!q.bind(1, botId).bind(2, makerId).next()) throw refusal(404, "BOT_NOT_FOUND", "no such bot of yours");
}

QJsonObject ServiceCore::makerBotJson(const QString& botId) {
  // The column numbers used below follow the order of this select list, so a new column belongs at
  // the end. The grant is a LEFT JOIN so that a bot whose maker has no grant row is still found;
  // its revoked_at then reads as NULL, meaning not switched off.
  auto q = db_->prepare(
      "SELECT u.username, u.display_name, u.bio, u.created_at, k.fingerprint, k.made_at, k.key_generation, "
      "k.who_can_add, k.ask, k.command_limit, b.online, "
      "(SELECT COUNT(*) FROM server_bots s WHERE s.bot_id = u.id), g.revoked_at "
      "FROM users u JOIN bot_keys k ON k.bot_id = u.id JOIN bots b ON b.user_id = u.id "
      "JOIN bot_makers m ON m.bot_id = u.id LEFT JOIN bot_maker_grants g ON g.user_id = m.maker_id WHERE u.id = ?");
  if (!q.bind(1, botId).next()) throw refusal(404, "BOT_NOT_FOUND", "no such bot of yours");
  const QJsonArray commands = botCommandsOf(botId);
  const bool switchedOff = !q.isNull(12);
  // A missing display name or about text is sent as an explicit null, while a missing picture
  // leaves the "avatar" key out. "connected" needs the online flag and a maker in good standing,
  // so a bot that is switched off reads as disconnected whatever its flag says.
  QJsonObject bot{{"user_id", botId},
                  {"username", q.text(0)},
                  {"display_name", q.isNull(1) ? QJsonValue() : QJsonValue(q.text(1))},
                  {"about", q.isNull(2) ? QJsonValue() : QJsonValue(q.text(2))},
                  {"who_can_add", q.text(7)},
                  {"ask", QJsonDocument::fromJson(q.text(8).toUtf8()).object()},
                  {"servers", q.integer(11)},
                  {"connected", q.integer(10) != 0 && !switchedOff},
                  {"switched_off", switchedOff},
                  {"secret_key", QJsonObject{{"fingerprint", q.text(4)}, {"made_at", isoTime(q.integer(5))}}},
                  {"commands", commands},
                  {"command_count", commands.size()},
                  {"command_limit", q.integer(9)},
                  {"key_generation", q.integer(6)},
                  {"created_at", isoTime(q.integer(3))}};
  // The time is that of the maker's revocation, so all bots of one maker show the same one.
  if (switchedOff) bot.insert("switch_off", QJsonObject{{"since", isoTime(q.integer(12))}});
  auto picture = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'user' AND id = ?");
  if (picture.bind(1, botId).next()) bot.insert("avatar", picture.text(0));
  return bot;
}

ApiReply ServiceCore::listOwnBots(const Request& r) {
  const QString me = r.caller->userId;
  const qint64 limit = makerLimit(me, /*evenRevoked=*/true);
  // The username breaks ties between bots made in the same millisecond, which keeps the order
  // steady from one reading to the next.
  auto q = db_->prepare(
      "SELECT k.bot_id FROM bot_keys k JOIN bot_makers m ON m.bot_id = k.bot_id JOIN users u ON u.id = k.bot_id "
      "WHERE m.maker_id = ? ORDER BY u.created_at, u.username");
  q.bind(1, me);
  QStringList ids;
  while (q.next()) ids << q.text(0);
  QJsonArray bots;
  for (const QString& id : ids) bots.append(makerBotJson(id));
  // Reading the grant here without a test relies on makerLimit above, which has already thrown if
  // there is no grant row.
  return ApiReply{200, QJsonObject{{"limit", limit}, {"revoked", makerGrantOf(me)->value("revoked")}, {"bots", bots}}};
}

// Checks run in the order grant, body fields, number of bots, name taken, and nothing is written
// until all have passed. A malformed body therefore gets its 400 even from a maker who is already
// at the limit.
ApiReply ServiceCore::createOwnBot(const Request& r) {
  const QString me = r.caller->userId;
  const qint64 limit = makerLimit(me, /*evenRevoked=*/false);
  // Cleaning comes before the pattern, so " My_Bot " is accepted and stored as "my_bot", while
  // "my-bot" is refused for its hyphen.
  const QString username = body::requiredString(r.body, QStringLiteral("username")).trimmed().toLower();
  static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]{3,20}$"));
  if (!allowed.match(username).hasMatch()) {
    throw body::invalid(QStringLiteral("username"), QStringLiteral("3 to 20 of a-z, 0-9 and _"));
  }
  const QString displayName = body::requiredString(r.body, QStringLiteral("display_name")).trimmed();
  if (displayName.isEmpty() || displayName.size() > 32) {
    throw body::invalid(QStringLiteral("display_name"), QStringLiteral("1 to 32 characters"));
  }
  const QByteArray verifier = verifierOf(r.body);
  // Counts the same join that ownBot uses, so the bots that fill the limit are those the maker can
  // list and delete.
  auto owned =
      db_->prepare("SELECT COUNT(*) FROM bot_makers m JOIN bot_keys k ON k.bot_id = m.bot_id WHERE m.maker_id = ?");
  owned.bind(1, me).next();
  // With a limit of 2, the second bot passes (1 is below 2) and the third is refused. A limit of 0
  // refuses the first.
  if (owned.integer(0) >= limit) {
    throw refusal(409, "BOT_LIMIT_REACHED", "this maker has all the bots it may have", QJsonObject{{"limit", limit}});
  }
  // People and bots share the users table, so a bot cannot take a person's name either. Accounts
  // marked as deleted are not filtered out: a name still in its row stays taken.
  auto taken = db_->prepare("SELECT 1 FROM users WHERE username = ?");
  if (reservedNames().contains(username) || taken.bind(1, username).next()) {
    throw refusal(409, "USERNAME_TAKEN", "that username is taken");
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const qint64 now = clock_.nowMs();
  // The four rows have to appear together, because the queries in this file join them. A bot
  // without its key row, for instance, would hold its username and yet be missing from its maker's
  // list.
  db_->transaction([&] {
    // A bot has no mailbox or password of its own. The address is built from the username under
    // the reserved "invalid" domain, and "!" fills the password column in place of a hash.
    db_->prepare(
           "INSERT INTO users (id, email, username, password_hash, created_at, display_name) VALUES (?, ?, ?, '!', ?, "
           "?)")
        .bind(1, id)
        .bind(2, username + QStringLiteral("@bots.invalid"))
        .bind(3, username)
        .bind(4, now)
        .bind(5, displayName)
        .run();
    db_->prepare("INSERT INTO bots (user_id, commands, online) VALUES (?, '[]', 0)").bind(1, id).run();
    db_->prepare("INSERT INTO bot_makers (bot_id, maker_id) VALUES (?, ?)").bind(1, id).bind(2, me).run();
    // The key generation starts at 1 and newOwnBotKey counts it up from there. The columns not
    // named here give a new bot "anyone", an empty ask and 50 commands.
    db_->prepare("INSERT INTO bot_keys (bot_id, verifier, fingerprint, made_at, key_generation) VALUES (?, ?, ?, ?, 1)")
        .bind(1, id)
        .bind(2, QString::fromLatin1(verifier.toBase64()))
        .bind(3, fingerprintOf(verifier))
        .bind(4, now)
        .run();
  });
  return ApiReply{200, makerBotJson(id)};
}

// A partial update: a field missing from the body keeps its stored value. All fields are checked
// before the transaction starts, so a bad "ask" sent along with a good display name changes
// neither.
ApiReply ServiceCore::updateOwnBot(const Request& r) {
  const QString me = r.caller->userId;
  const QString botId = r.params[0];
  makerLimit(me, /*evenRevoked=*/false);
  ownBot(me, botId);
  const std::optional<QString> displayName = body::optionalString(r.body, QStringLiteral("display_name"));
  if (displayName && (displayName->trimmed().isEmpty() || displayName->trimmed().size() > 32)) {
    throw body::invalid(QStringLiteral("display_name"), QStringLiteral("1 to 32 characters"));
  }
  const std::optional<QString> about = body::optionalString(r.body, QStringLiteral("about"));
  // The length is measured before trimming, unlike that of the display name, so surrounding spaces
  // count: 399 letters with a space on each side make 401 and are refused.
  if (about && about->size() > 400)
    throw body::invalid(QStringLiteral("about"), QStringLiteral("at most 400 characters"));
  const std::optional<QString> whoCanAdd = body::optionalString(r.body, QStringLiteral("who_can_add"));
  if (whoCanAdd && *whoCanAdd != QLatin1String("anyone") && *whoCanAdd != QLatin1String("only_me")) {
    throw body::invalid(QStringLiteral("who_can_add"), QStringLiteral("\"anyone\" or \"only_me\""));
  }
  const QJsonValue askValue = r.body.value(QStringLiteral("ask"));
  // A missing "ask" reads as undefined and passes, but an explicit null is not an object and gets
  // the 400.
  if (!askValue.isUndefined() && !askValue.isObject())
    throw body::invalid(QStringLiteral("ask"), QStringLiteral("an object"));
  // Changes are merged into the stored ask key by key. With {"read_all": true, "reason": "x"}
  // stored, sending {"reason": ""} leaves {"read_all": true}. When no "ask" was sent, the change
  // is an empty object and the stored one is written back as it was.
  auto stored = db_->prepare("SELECT ask FROM bot_keys WHERE bot_id = ?");
  stored.bind(1, botId).next();
  QJsonObject ask = QJsonDocument::fromJson(stored.text(0).toUtf8()).object();
  const QJsonObject change = askValue.toObject();
  if (change.contains(QStringLiteral("permissions"))) {
    const QString field = QStringLiteral("ask.permissions");
    // The value goes through a mask and back, so what is stored is the service's own form of the
    // permissions and not the caller's text.
    ask.insert("permissions", wireOf(maskOf(change.value(QStringLiteral("permissions")), field)));
  }
  if (change.contains(QStringLiteral("read_all"))) {
    if (!change.value(QStringLiteral("read_all")).isBool()) {
      throw body::invalid(QStringLiteral("ask.read_all"), QStringLiteral("true or false"));
    }
    ask.insert("read_all", change.value(QStringLiteral("read_all")));
  }
  if (change.contains(QStringLiteral("reason"))) {
    const std::optional<QString> reason = body::optionalString(change, QStringLiteral("reason"));
    if (reason && !reason->trimmed().isEmpty()) {
      ask.insert("reason", reason->trimmed());
    } else {
      ask.remove(QStringLiteral("reason"));
    }
  }
  db_->transaction([&] {
    if (displayName) {
      db_->prepare("UPDATE users SET display_name = ? WHERE id = ?")
          .bind(1, displayName->trimmed())
          .bind(2, botId)
          .run();
    }
    if (about) {
      auto set = db_->prepare("UPDATE users SET bio = ? WHERE id = ?");
      // A blank text clears the column to NULL, which makerBotJson reports as null. That is how a
      // maker removes the text, as leaving the field out keeps it.
      if (about->trimmed().isEmpty()) {
        set.bindNull(1);
      } else {
        set.bind(1, about->trimmed());
      }
      set.bind(2, botId).run();
    }
    if (whoCanAdd)
      db_->prepare("UPDATE bot_keys SET who_can_add = ? WHERE bot_id = ?").bind(1, *whoCanAdd).bind(2, botId).run();
    db_->prepare("UPDATE bot_keys SET ask = ? WHERE bot_id = ?").bind(1, compactJson(ask)).bind(2, botId).run();
  });
  return ApiReply{200, makerBotJson(botId)};
}

ApiReply ServiceCore::newOwnBotKey(const Request& r) {
  const QString me = r.caller->userId;
  const QString botId = r.params[0];
  makerLimit(me, /*evenRevoked=*/false);
  ownBot(me, botId);
  const QByteArray verifier = verifierOf(r.body);
  // The new verifier is stored before the bot is let go. In the other order, a program that
  // reconnects at once could still be checked against the older key. The generation goes up by one
  // in the same statement; the ask, who may add the bot and its commands stay as they are.
  db_->prepare(
         "UPDATE bot_keys SET verifier = ?, fingerprint = ?, made_at = ?, key_generation = key_generation + 1 "
         "WHERE bot_id = ?")
      .bind(1, QString::fromLatin1(verifier.toBase64()))
      .bind(2, fingerprintOf(verifier))
      .bind(3, clock_.nowMs())
      .bind(4, botId)
      .run();
  // A program still connected with the older key is let go.
  if (letBotGo) letBotGo(botId);
  return ApiReply{200, makerBotJson(botId)};
}

ApiReply ServiceCore::deleteOwnBot(const Request& r) {
  const QString me = r.caller->userId;
  const QString botId = r.params[0];
  makerLimit(me, /*evenRevoked=*/true);
  ownBot(me, botId);
  if (letBotGo) letBotGo(botId);
  // The servers are noted before the purge, so that telling their members afterwards does not
  // depend on which rows the purge leaves.
  QStringList servers;
  auto in = db_->prepare("SELECT server_id FROM server_bots WHERE bot_id = ?");
  in.bind(1, botId);
  while (in.next()) servers << in.text(0);
  for (qint64 device : activeDevices(botId)) revokeDevice(device);
  purgeAccount(botId, /*keepTombstone=*/false);
  for (const QString& server : servers) {
    tellEvent(serverMemberIds(server), QStringLiteral("bot_commands_changed"), QJsonObject{{"server_id", server}},
              false);
  }
  return ApiReply{200, QJsonObject{}};
}

// "maker EMAIL LIMIT" approves the account as a maker of up to LIMIT bots (lifting a revocation);
// "maker-revoke EMAIL" switches its bots off.
std::optional<QString> DevService::botControl(const QString& line) {
  // An empty result means the line is not one of these controls, or that the service has no core
  // yet. A line that is one of them gets a "done" or "refused" answer. Repeated spaces between
  // words do no harm, because empty parts are dropped.
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty() || !core_) return std::nullopt;
  const QString& verb = words.at(0);
  const QString done = QStringLiteral("control: done ") + line;
  const QString refused = QStringLiteral("control: refused ") + line;
  if (verb == QLatin1String("maker") || verb == QLatin1String("maker-revoke")) {
    const bool grant = verb == QLatin1String("maker");
    if (words.size() != (grant ? 3 : 2)) return refused;
    const QString user = userIdOf(words.at(1));
    bool ok = false;
    const qint64 limit = grant ? words.at(2).toLongLong(&ok) : 0;
    // The number is checked for "maker" alone. "maker EMAIL five" fails to parse and "maker EMAIL
    // -1" is negative, so both are refused, while 0 is accepted and makes a maker who cannot own a
    // bot.
    if (user.isEmpty() || (grant && (!ok || limit < 0))) return refused;
    if (grant) {
      core_->grantMaker(user, limit);
    } else {
      core_->revokeMaker(user);
    }
    return done;
  }
  return std::nullopt;
}

}  // namespace ravok::devservice
