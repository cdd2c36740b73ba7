// The loopback service's test controls of servers, as C++ calls and as the lines of `--control`
// (a window test runs the service in a process of its own and writes them to its standard input).

#include <QJsonObject>

#include "dev_service.h"
#include "relay.h"
#include "service_core.h"

namespace ravok::devservice {

// Without a core the answer is an empty string, not an error. The other forwarding controls here
// do the same with a neutral value: 0, an empty list or no action.
QString DevService::inviteCode(const QString& serverId) { return core_ ? core_->inviteCodeOf(serverId) : QString(); }

QString DevService::makeChannel(const QString& serverId, const QString& kind, const QString& name) {
  return core_ ? core_->makeChannel(serverId, kind, name) : QString();
}

qint64 DevService::postAs(const QString& userId, const QString& channelId, const QString& text) {
  return relay_ ? relay_->postAs(userId, channelId, text) : 0;
}

QStringList DevService::seatMembers(const QString& serverId, int count, const QString& prefix) {
  return core_ ? core_->seatMembers(serverId, count, prefix) : QStringList();
}

QString DevService::seatTestBot(const QString& serverId, const QString& username, const QJsonArray& commands,
                                bool online) {
  return core_ ? core_->seatTestBot(serverId, username, commands, online) : QString();
}

// One command takes a whole-number blank and the other answers privately, so a seated test bot
// covers both forms. The "bot" and "made-by" control lines seat their bots with this same list.
QJsonArray DevService::testBotCommands() {
  return QJsonArray{
      QJsonObject{{"name", "roll"},
                  {"description", "Roll a die"},
                  {"blanks", QJsonArray{QJsonObject{{"name", "sides"}, {"kind", "whole_number"}}}}},
      QJsonObject{{"name", "whisper"}, {"description", "Answer you alone"}, {"answer", "private"}},
  };
}

// Each entry is a user followed by flags joined with "+". For example "@ann+camera+muted" becomes
// the id of user "ann" with camera and serverMuted set. The relay is called after the whole list
// has parsed, so one bad entry seats nobody.
bool DevService::seatInVoice(const QString& channelId, const QStringList& seats) {
  if (!relay_) return false;
  QList<Relay::VoiceSeat> parsed;
  for (const QString& written : seats) {
    // split() gives at least one part even for empty text, so first() below has an element to
    // read.
    const QStringList parts = written.split(QLatin1Char('+'));
    Relay::VoiceSeat seat;
    seat.userId = parts.first();
    // "@name" names the user by username (seated guests have no id a test knows).
    if (seat.userId.startsWith(QLatin1Char('@'))) {
      // mid(1) drops the "@" before the lookup. A username with no row refuses the whole call.
      auto q = core_->db().prepare("SELECT id FROM users WHERE username = ?");
      if (!q.bind(1, seat.userId.mid(1)).next()) return false;
      seat.userId = q.text(0);
    }
    // Flags may come in any order and may repeat. An unknown word refuses the call rather than
    // being skipped, so a misspelt flag shows up in the test.
    for (const QString& flag : parts.mid(1)) {
      if (flag == QLatin1String("sharing")) {
        seat.sharing = true;
      } else if (flag == QLatin1String("camera")) {
        seat.camera = true;
      } else if (flag == QLatin1String("muted")) {
        seat.serverMuted = true;
      } else if (flag == QLatin1String("bot")) {
        seat.bot = true;
      } else {
        return false;
      }
    }
    parsed << seat;
  }
  // An empty seat list is answered with false without asking the relay.
  return !parsed.isEmpty() && relay_->seatInVoice(channelId, parsed);
}

void DevService::setBotOnline(const QString& botUserId, bool online) {
  if (core_) core_->setBotOnline(botUserId, online);
}

void DevService::seedMessages(const QString& channelId, int count) {
  if (core_) core_->seedMessages(channelId, count);
}

void DevService::throttleInvites(int retryAfterSeconds) {
  if (core_) core_->throttleInvites(retryAfterSeconds);
}

// The limits are kept in options_ even when there is no core to pass them to.
void DevService::setServerLimits(const ServerLimits& limits) {
  options_.serverLimits = limits;
  if (core_) core_->setServerLimits(limits);
}

void DevService::setEchoBeforeAck(qint64 deviceId, bool echoFirst) {
  if (relay_) relay_->setEchoBeforeAck(deviceId, echoFirst);
}

namespace {

// A whole number of at least `least`, or none.
std::optional<int> number(const QString& word, int least) {
  // toInt() clears ok for text such as "12x" and for values outside int. With least = 1, "3" gives
  // 3 while "0" gives none.
  bool ok = false;
  const int value = word.toInt(&ok);
  return ok && value >= least ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

// Runs one control line and answers with one line: "control: done LINE", with " = VALUE" added
// when there is a value, or "control: refused LINE". The line is echoed whole, so the writer can
// match an answer to what it sent.
QString DevService::control(const QString& line) {
  const QString refused = QStringLiteral("control: refused ") + line;
  if (!core_) return refused;
  try {
    // The three groups are asked in this order and the first one that gives an answer ends the
    // call. A verb they answer therefore does not reach the branches below.
    if (const auto answer = callControl(line)) return *answer;
    if (const auto answer = botControl(line)) return *answer;
    if (const auto answer = peopleControl(line)) return *answer;
  } catch (const std::exception&) {
    return refused;
  }
  // Runs of spaces collapse here and rest() joins with single spaces, so a post text written as
  // "hi   there" goes out as "hi there".
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return refused;
  const QString& verb = words.at(0);
  const auto rest = [&](qsizetype from) { return words.mid(from).join(QLatin1Char(' ')); };
  const auto done = [&](const QString& value = {}) {
    return QStringLiteral("control: done ") + line + (value.isEmpty() ? QString() : QStringLiteral(" = ") + value);
  };
  try {
    if (verb == QLatin1String("suspend") || verb == QLatin1String("lift") || verb == QLatin1String("post")) {
      // The account is named by its email. A missing word or an unknown email leaves the id empty
      // and is refused before the verb does anything.
      const QString userId = words.size() >= 2 ? userIdOf(words.at(1)) : QString();
      if (userId.isEmpty()) return refused;
      if (verb == QLatin1String("suspend")) {
        // The reason is optional: with two words, rest(2) is an empty string.
        suspendAccount(userId, rest(2));
      } else if (verb == QLatin1String("lift") && words.size() == 2) {
        liftSuspension(userId);
      } else if (verb == QLatin1String("post") && words.size() >= 4) {
        return done(QString::number(postAs(userId, words.at(2), rest(3))));
      } else {
        return refused;
      }
      return done();
    }
    // The number is checked in the condition, so the dereference below has a value. A line such as
    // "cut EMAIL 0" does not enter the branch and ends at the final refusal.
    if (verb == QLatin1String("cut") && words.size() == 3 && number(words.at(2), 1)) {
      const QString userId = userIdOf(words.at(1));
      if (userId.isEmpty()) return refused;
      cutSockets(userId, *number(words.at(2), 1));
      return done();
    }
    if (verb == QLatin1String("expire") && words.size() == 2) {
      const QString userId = userIdOf(words.at(1));
      if (userId.isEmpty()) return refused;
      expireAccessTokens(userId);
      return done();
    }
    if (verb == QLatin1String("invite") && words.size() == 2) return done(inviteCode(words.at(1)));
    // "requests METHOD PATTERN": how many requests reached that route.
    if (verb == QLatin1String("requests") && words.size() == 3) {
      // The key has the form dispatch() counts under, the method and the route pattern, as in "GET
      // /v1/users/{user_id}". A concrete path would not be the same key.
      return done(QString::number(core_->requestsTo(words.at(1) + QLatin1Char(' ') + words.at(2))));
    }
    if (verb == QLatin1String("channel") && words.size() >= 4) {
      return done(makeChannel(words.at(1), words.at(2), rest(3)));
    }
    if (verb == QLatin1String("takedown") && words.size() >= 2) {
      takeDownServer(words.at(1), rest(2));
      return done();
    }
    if (verb == QLatin1String("seat") && words.size() >= 3 && number(words.at(2), 1)) {
      // The prefix falls back to "guest". The answer is the number of members seated, taken from
      // the returned list and not from the number asked for.
      const QStringList seated =
          seatMembers(words.at(1), *number(words.at(2), 1), words.size() >= 4 ? words.at(3) : QStringLiteral("guest"));
      return done(QString::number(seated.size()));
    }
    // "voice-seat CHANNEL USER[+sharing][+camera][+muted][+bot] ...": seated in its presence.
    if (verb == QLatin1String("voice-seat") && words.size() >= 3) {
      if (!seatInVoice(words.at(1), words.mid(2))) return refused;
      return done();
    }
    // Three words seat the bot online. A fourth word must be exactly "offline".
    if (verb == QLatin1String("bot") && (words.size() == 3 || (words.size() == 4 && words.at(3) == "offline"))) {
      return done(seatTestBot(words.at(1), words.at(2), testBotCommands(), words.size() == 3));
    }
    if (verb == QLatin1String("seed") && words.size() == 3 && number(words.at(2), 1)) {
      seedMessages(words.at(1), *number(words.at(2), 1));
      return done();
    }
    if (verb == QLatin1String("throttle-invites") && words.size() == 2 && number(words.at(1), 0)) {
      throttleInvites(*number(words.at(1), 0));
      return done();
    }
    // The first two caps may be 0 and the last two must be at least 1. They are read before any is
    // applied, so "caps 0 5 0 3" is refused and changes nothing.
    if (verb == QLatin1String("caps") && words.size() == 5) {
      const auto channels = number(words.at(1), 0);
      const auto creates = number(words.at(2), 0);
      const auto readers = number(words.at(3), 1);
      const auto roles = number(words.at(4), 1);
      if (!channels || !creates || !readers || !roles) return refused;
      setServerLimits(ServerLimits{*channels, *creates, *readers, *roles});
      return done();
    }
    // "made-by SERVER NAME EMAIL": a test bot seated in SERVER, made by EMAIL's account; its id.
    if (verb == QLatin1String("made-by") && words.size() == 4) {
      // The maker is looked up before the bot is seated, so an unknown email leaves no bot behind.
      const QString maker = userIdOf(words.at(3));
      if (maker.isEmpty()) return refused;
      const QString bot = seatTestBot(words.at(1), words.at(2), testBotCommands(), true);
      setBotMaker(bot, maker);
      return done(bot);
    }
    // "holdings USER_ID": what the service holds of the id, "table.column=rows" joined by ",".
    if (verb == QLatin1String("holdings") && words.size() == 2)
      return done(holdingsOf(words.at(1)).join(QLatin1Char(',')));
    if (verb == QLatin1String("feedback-limited") && words.size() == 2 &&
        (words.at(1) == QLatin1String("on") || words.at(1) == QLatin1String("off"))) {
      setFeedbackLimited(words.at(1) == QLatin1String("on"));
      return done();
    }
    // "feedback EMAIL": the feedback the account sent, joined by " | ".
    if (verb == QLatin1String("feedback") && words.size() == 2) {
      const QString user = userIdOf(words.at(1));
      if (user.isEmpty()) return refused;
      return done(feedbackOf(user).join(QStringLiteral(" | ")));
    }
    if (verb == QLatin1String("echo-first") && words.size() == 3 && number(words.at(1), 1) &&
        (words.at(2) == QLatin1String("on") || words.at(2) == QLatin1String("off"))) {
      setEchoBeforeAck(*number(words.at(1), 1), words.at(2) == QLatin1String("on"));
      return done();
    }
  } catch (const ApiError&) {
    // A refusal thrown while the command runs becomes a "refused" line; its code and message are
    // not passed on.
    return refused;
  } catch (const std::exception&) {
    return refused;
  }
  // Reached by unknown verbs and by known verbs whose word count or numbers did not fit their
  // branch.
  return refused;
}

}  // namespace ravok::devservice
