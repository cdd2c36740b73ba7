// Other people's profiles and reports on the loopback service. A profile lists what the viewer
// shares with the person: the friends both have and the servers both are in, at most
// kListedMutuals of each with the totals counted; a profile whose owner shows it to friends only
// hides the display name, bio, photo and join date from everyone else. A report is checked as the
// service checks it (the kind, a known target, one of the nine reasons, words of at most 500
// characters, the message's place and ids) and kept as it came, for tests to read back; reporting
// oneself is refused with "REPORT_SELF", and "REPORTS_LIMITED" stands for the day's limit.

#include <QJsonArray>
#include <QJsonDocument>

#include "permission_model.h"
#include "service_core.h"

namespace ravok::devservice {
namespace {

constexpr int kListedMutuals = 20;
// Compared with QString::size(), which counts UTF-16 units, so an emoji outside the basic plane
// counts as two.
constexpr qsizetype kReportWordsMax = 500;

// seq gives the order in which reports came in, which reportsOf sorts by; body holds the request's
// JSON as text.
constexpr char kReportTables[] = R"sql(
CREATE TABLE IF NOT EXISTS reports (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  body TEXT NOT NULL,
  at_ms INTEGER NOT NULL);
)sql";

// Builds the error without throwing it; the caller writes the throw.
ApiError refused(int status, const char* code, const char* message) {
  return ApiError{status, QString::fromLatin1(code), QString::fromLatin1(message)};
}

// The match is exact and case-sensitive. The list is built once, on the first call.
bool isReason(const QString& word) {
  static const QStringList reasons{"spam",         "harassment", "hate",          "sexual", "violence",
                                   "child_safety", "self_harm",  "impersonation", "other"};
  return reasons.contains(word);
}

}  // namespace

void ServiceCore::createReportTables() { db_->exec(kReportTables); }

// Starts from the full profile, takes away what the viewer may not see, then adds the shared
// friends and servers. Viewing one's own profile skips both searches but still returns both
// objects, with empty items and a total of 0.
ApiReply ServiceCore::getProfile(const Request& r) {
  const QString userId = r.params[0];
  const QString viewer = r.caller->userId;
  QJsonObject profile = profileOf(userId);  // 404 for an unknown user
  // Added before the visibility check on purpose: the removal below covers member_since too, and
  // adding it later would show the join date to people it is hidden from.
  auto joined = db_->prepare("SELECT created_at FROM users WHERE id = ?");
  if (joined.bind(1, userId).next()) profile.insert("member_since", isoTime(joined.integer(0)));
  if (!seesProfileOf(viewer, userId)) {
    for (const char* hidden : {"display_name", "bio", "avatar", "member_since"}) profile.remove(QLatin1String(hidden));
  }

  QJsonArray friends;
  qint64 friendTotal = 0;
  if (viewer != userId) {
    // A friendship is stored as two rows, one for each side, so it is enough to match the viewer's
    // rows with the person's rows on the same friend_id.
    auto q = db_->prepare(
        "SELECT mine.friend_id FROM friendships mine JOIN friendships theirs ON theirs.friend_id = mine.friend_id "
        "WHERE mine.user_id = ? AND theirs.user_id = ? ORDER BY mine.friend_id");
    q.bind(1, viewer).bind(2, userId);
    while (q.next()) {
      // Goes on to the next row instead of leaving the loop, so the total keeps counting: with 23
      // shared friends the first 20 are listed and the total is 23.
      if (friendTotal++ >= kListedMutuals) continue;
      // The friend's profile is fetched as this viewer may see it, so a display name or avatar
      // missing from it is left out of the item as well.
      QJsonObject shared = profileFor(q.text(0), viewer);
      QJsonObject item{{"user_id", shared.value("user_id")}, {"username", shared.value("username")}};
      for (const char* key : {"display_name", "avatar"}) {
        if (shared.contains(QLatin1String(key))) item.insert(QLatin1String(key), shared.value(QLatin1String(key)));
      }
      friends.append(item);
    }
  }
  QJsonArray servers;
  qint64 serverTotal = 0;
  if (viewer != userId) {
    // Two joins on server_members, one for the viewer and one for the person, keep only servers
    // where both have a row, oldest server first.
    auto q = db_->prepare(
        "SELECT s.id, s.name FROM servers s JOIN server_members mine ON mine.server_id = s.id "
        "JOIN server_members theirs ON theirs.server_id = s.id WHERE mine.user_id = ? AND theirs.user_id = ? "
        "ORDER BY s.created_at, s.id");
    q.bind(1, viewer).bind(2, userId);
    while (q.next()) {
      if (serverTotal++ >= kListedMutuals) continue;
      QJsonObject item{{"id", q.text(0)}, {"name", q.text(1)}};
      // The key is left out when the server has no picture.
      auto icon = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'server' AND id = ?");
      if (icon.bind(1, q.text(0)).next()) item.insert("icon", icon.text(0));
      servers.append(item);
    }
  }
  profile.insert("mutual_friends", QJsonObject{{"items", friends}, {"total", friendTotal}});
  profile.insert("mutual_servers", QJsonObject{{"items", servers}, {"total", serverTotal}});
  return ApiReply{200, profile};
}

// The checks run in order and the first to fail decides the reply; the row is written only after
// all of them have passed.
ApiReply ServiceCore::sendReport(const Request& r) {
  // Comes before any look at the body, so even a malformed report gets the 429 while the limit is
  // on.
  if (reportsLimited_) throw refused(429, "REPORTS_LIMITED", "that is a lot of reports for today");
  const QString me = r.caller->userId;
  const QString kind = body::requiredString(r.body, QStringLiteral("kind"));
  if (kind == QLatin1String("user") || kind == QLatin1String("bot")) {
    const QString userId = body::requiredString(r.body, QStringLiteral("user_id"));
    if (userId == me) throw refused(400, "REPORT_SELF", "you cannot report yourself");
    // Called only for its 404 on an unknown user; the profile itself is not used.
    profileOf(userId);
  } else if (kind == QLatin1String("server")) {
    body::requiredString(r.body, QStringLiteral("server_id"));
  } else if (kind == QLatin1String("message")) {
    const QJsonValue message = r.body.value(QStringLiteral("message"));
    if (!message.isObject()) throw body::invalid(QStringLiteral("message"), QStringLiteral("An object."));
    const QJsonObject m = message.toObject();
    const QString place = body::requiredString(m, QStringLiteral("place"));
    // The place decides which id is needed: channel_id for "channel" and "secret", conversation_id
    // for "direct" and "group".
    const bool inChannel = place == QLatin1String("channel") || place == QLatin1String("secret");
    if (!inChannel && place != QLatin1String("direct") && place != QLatin1String("group"))
      throw body::invalid(QStringLiteral("place"), QStringLiteral("One of direct, group, secret, channel."));
    body::requiredString(m, inChannel ? QStringLiteral("channel_id") : QStringLiteral("conversation_id"));
    body::requiredString(m, QStringLiteral("message_id"));
    // sender_id is required for direct, group and secret messages, and there it also serves to
    // refuse a report on one's own message.
    if (place != QLatin1String("channel")) {
      if (body::requiredString(m, QStringLiteral("sender_id")) == me)
        throw refused(400, "REPORT_SELF", "you cannot report yourself");
    }
  } else {
    throw body::invalid(QStringLiteral("kind"), QStringLiteral("One of user, bot, server, message."));
  }
  if (!isReason(body::requiredString(r.body, QStringLiteral("reason"))))
    throw body::invalid(QStringLiteral("reason"), QStringLiteral("One of the nine reasons."));
  // The words may be missing; exactly 500 pass and 501 are refused.
  if (const std::optional<QString> words = body::optionalString(r.body, QStringLiteral("words"));
      words && words->size() > kReportWordsMax) {
    throw body::invalid(QStringLiteral("words"), QStringLiteral("At most 500 characters."));
  }
  // A missing field is fine, but an explicit null is refused, since null is neither undefined nor
  // a list.
  const QJsonValue evidence = r.body.value(QStringLiteral("evidence"));
  if (!evidence.isUndefined() && !evidence.isArray())
    throw body::invalid(QStringLiteral("evidence"), QStringLiteral("A list."));
  // Stores the whole body, including fields that no check above looked at, so reportsOf can hand
  // back what the client sent.
  db_->prepare("INSERT INTO reports (user_id, body, at_ms) VALUES (?, ?, ?)")
      .bind(1, me)
      .bind(2, QString::fromUtf8(QJsonDocument(r.body).toJson(QJsonDocument::Compact)))
      .bind(3, clock_.nowMs())
      .run();
  return ApiReply{200, QJsonObject{}};
}

// Both accounts must exist before anything is written. One statement inserts both directions,
// which the mutual friends query and the delete in block() depend on.
void ServiceCore::befriend(const QString& a, const QString& b) {
  profileOf(a);
  profileOf(b);
  db_->prepare("INSERT OR IGNORE INTO friendships (user_id, friend_id) VALUES (?, ?), (?, ?)")
      .bind(1, a)
      .bind(2, b)
      .bind(3, b)
      .bind(4, a)
      .run();
  tellFriendship(a, b);
}

void ServiceCore::seatUser(const QString& serverId, const QString& userId) {
  // Read before the insert because a model is a snapshot: ringDoorbells gets the server as it
  // stood without the new member.
  const ServerModel server = serverModel(serverId);
  profileOf(userId);
  db_->prepare("INSERT OR IGNORE INTO server_members (server_id, user_id, role, joined_at) VALUES (?, ?, 'member', ?)")
      .bind(1, serverId)
      .bind(2, userId)
      .bind(3, clock_.nowMs())
      .run();
  ringDoorbells(server, true);
}

// Oldest first; a user without reports gives an empty list.
QList<QJsonObject> ServiceCore::reportsOf(const QString& userId) {
  QList<QJsonObject> bodies;
  auto q = db_->prepare("SELECT body FROM reports WHERE user_id = ? ORDER BY seq");
  q.bind(1, userId);
  while (q.next()) bodies << QJsonDocument::fromJson(q.text(0).toUtf8()).object();
  return bodies;
}

}  // namespace ravok::devservice
