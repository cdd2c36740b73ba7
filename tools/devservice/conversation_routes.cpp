// Direct conversations and groups of the loopback service, and their members.

#include <QJsonArray>
#include <QUuid>

#include "service_core.h"

namespace ravok::devservice {
namespace {

ApiError forbidden() {
  return ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("not a member of this conversation")};
}
ApiError noConversation() { return ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such conversation")}; }

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// `admin` is empty when the column is NULL, as it is for the direct conversations made by
// createConversation, which name no admin.
struct ConversationRow {
  QString type;
  std::optional<QString> admin;
};

std::optional<ConversationRow> conversationRow(SqliteDb& db, const QString& id) {
  auto q = db.prepare("SELECT conv_type, group_admin_id FROM conversations WHERE id = ?");
  if (!q.bind(1, id).next()) return std::nullopt;
  return ConversationRow{q.text(0), q.isNull(1) ? std::nullopt : std::optional<QString>(q.text(1))};
}

// OR IGNORE leaves an existing row as it is when the new one conflicts with it, so its role and
// join time are not overwritten.
void addToRoster(SqliteDb& db, const QString& conversationId, const QString& userId, const char* role, qint64 now) {
  db.prepare(
        "INSERT OR IGNORE INTO conversation_roster (conversation_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)")
      .bind(1, conversationId)
      .bind(2, userId)
      .bind(3, role)
      .bind(4, now)
      .run();
}

ApiError nameInvalid() {
  return ApiError{400, QStringLiteral("NAME_INVALID"), QStringLiteral("names must be 1 to 100 characters")};
}

// The group name of a body: standard Base64 of UTF-8 whose trimmed text is 1 to 100 characters.
QString checkedGroupName(const QJsonObject& body) {
  const QString name = body::requiredString(body, QStringLiteral("group_name_enc"));
  // By default Qt skips characters that are not Base64, so the abort option is what makes a
  // malformed name fail. Characters outside Latin-1 become question marks in toLatin1 and fail as
  // well.
  const auto decoded = QByteArray::fromBase64Encoding(name.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw body::invalid(QStringLiteral("group_name_enc"), QStringLiteral("must be standard Base64"));
  // Decoded and trimmed for the check alone; the name is returned, and later stored, in Base64
  // just as it was sent. "ICA=" decodes to two spaces, which trim to nothing, and is refused.
  const QString text = QString::fromUtf8(*decoded).trimmed();
  if (text.isEmpty() || text.size() > 100) throw nameInvalid();
  return name;
}

ApiError groupFull(int max) {
  return ApiError{409, QStringLiteral("GROUP_FULL"), QStringLiteral("the group is full"), QJsonObject{{"max", max}}};
}

}  // namespace

void ServiceCore::countDaily(const QString& what, const QString& userId, int limit, const QString& code) {
  // The whole days of the clock are part of the key, so each new day starts from a count of 0. At
  // 172,800,001 ms the division gives 2, and the key for creating is "create|<user id>|2". The
  // counters of different actions and users are separate.
  const QString key = what + u'|' + userId + u'|' + QString::number(clock_.nowMs() / 86'400'000);
  // With a limit of 2, the counts 0 and 1 pass and the third call throws. The count goes up only
  // after the check, so refused calls do not add to it. Callers put this after their own checks,
  // so that a request refused there uses up nothing.
  if (groupCounts_.value(key) >= limit) {
    throw ApiError{429, code, QStringLiteral("daily limit reached"), QJsonObject{{"retry_after_seconds", 86400}}};
  }
  ++groupCounts_[key];
}

// A group the caller belongs to; only its admin may change it when `adminOnly`.
void ServiceCore::requireGroupAccess(const QString& conversationId, const QString& caller, bool adminOnly) {
  // The order of the checks decides what a caller learns: an unknown conversation gives 404, an
  // outsider gets 403, and only a member is told that it is a direct conversation.
  const std::optional<ConversationRow> conversation = conversationRow(*db_, conversationId);
  if (!conversation) throw noConversation();
  if (!conversationMembers(conversationId).contains(caller)) throw forbidden();
  if (conversation->type != QLatin1String("group")) {
    throw ApiError{400, QStringLiteral("NOT_A_GROUP"), QStringLiteral("a direct conversation has no group settings")};
  }
  // An empty admin compares unequal to any caller, so a group without an admin lets nobody through
  // here.
  if (adminOnly && conversation->admin != caller) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("only the group's admin does that")};
  }
}

// The description depends on who asks: in a direct conversation the peer is the member who is not
// the viewer. Membership is not checked here, so callers must have settled it.
QJsonObject ServiceCore::conversationOf(const QString& conversationId, const QString& viewer) {
  auto q = db_->prepare("SELECT conv_type, created_at, group_admin_id, group_name_enc FROM conversations WHERE id = ?");
  if (!q.bind(1, conversationId).next()) throw noConversation();
  QJsonObject o{{"id", conversationId}, {"conv_type", q.text(0)}, {"created_at", isoTime(q.integer(1))}};
  if (!q.isNull(2)) o.insert("group_admin_id", q.text(2));
  if (!q.isNull(3)) o.insert("group_name_enc", q.text(3));
  if (q.text(0) == QLatin1String("direct")) {
    for (const QString& member : conversationMembers(conversationId)) {
      if (member == viewer) continue;
      o.insert("peer_user_id", member);
      auto deleted = db_->prepare("SELECT deleted_at IS NOT NULL FROM users WHERE id = ?");
      // "peer_deleted" is present only when true; its absence means that the peer's account is not
      // marked as deleted.
      if (deleted.bind(1, member).next() && deleted.integer(0) != 0) o.insert("peer_deleted", true);
    }
  } else {
    auto icon = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'group' AND id = ?");
    if (icon.bind(1, conversationId).next()) o.insert("icon", icon.text(0));
  }
  auto last = db_->prepare("SELECT MAX(server_ts) FROM messages WHERE conversation_id = ?");
  // MAX over no messages still gives one row, holding NULL, so both checks are needed to leave the
  // field out of a conversation without messages.
  if (last.bind(1, conversationId).next() && !last.isNull(0)) o.insert("last_activity_ts", last.integer(0));
  return o;
}

ApiReply ServiceCore::createConversation(const Request& r) {
  const QString caller = r.caller->userId;
  const qint64 now = clock_.nowMs();
  // Any other type, or none, takes the path of direct conversations further down.
  if (r.body.value("type").toString() == QLatin1String("group")) {
    const QString name = checkedGroupName(r.body);
    const QJsonValue list = r.body.value("member_ids");
    if (!list.isArray() || list.toArray().isEmpty()) {
      throw body::invalid(QStringLiteral("member_ids"), QStringLiteral("required non-empty list"));
    }
    QStringList members;
    for (const QJsonValue& id : list.toArray()) {
      if (!id.isString()) throw body::invalid(QStringLiteral("member_ids"), QStringLiteral("entries are texts"));
      profileOf(id.toString());  // 404 for an unknown user
      // The caller and repeated ids are dropped: for the caller u1, the list u1, u2, u2 becomes
      // just u2. A list naming only the caller passes the check above and gives a group of one.
      if (id.toString() != caller && !members.contains(id.toString())) members.append(id.toString());
    }
    const int max = options_.groupLimits.maxMembers;
    // The one added is the caller, who is not in `members`. With a maximum of 5, four others fit
    // and five are refused.
    if (members.size() + 1 > max) throw groupFull(max);
    // Comes after the name, the members and the size have been checked, so a request refused for
    // one of these does not cost the caller a creation.
    countDaily(QStringLiteral("create"), caller, options_.groupLimits.createsPerDay,
               QStringLiteral("GROUP_CREATES_LIMITED"));
    const QString id = newId();
    // The group and its roster are written together, because a group without roster rows would be
    // out of reach even for its admin: access is decided by the roster.
    db_->transaction([&] {
      db_->prepare(
             "INSERT INTO conversations (id, conv_type, created_at, group_admin_id, group_name_enc) "
             "VALUES (?, 'group', ?, ?, ?)")
          .bind(1, id)
          .bind(2, now)
          .bind(3, caller)
          .bind(4, name)
          .run();
      addToRoster(*db_, id, caller, "admin", now);
      for (const QString& member : members) addToRoster(*db_, id, member, "member", now);
    });
    QStringList everyone{caller};
    everyone += members;
    // Sent once the rows are written, to the caller as well as the other members, so that someone
    // who reacts by asking for the group can find it.
    tellEvent(everyone, QStringLiteral("group_created"),
              QJsonObject{{"conversation_id", id},
                          {"created_by", caller},
                          {"created_by_username", usernameOf(caller)},
                          {"group_name_enc", name},
                          {"created_at", isoTime(now)},
                          {"member_ids", QJsonArray::fromStringList(everyone)}},
              true);
    return ApiReply{201, conversationOf(id, caller)};
  }

  const QString participant = body::requiredString(r.body, QStringLiteral("participant_id"));
  if (participant == caller) throw body::invalid(QStringLiteral("participant_id"), QStringLiteral("not yourself"));
  profileOf(participant);
  // The two ids are put in order, so the pair is the same whoever starts: for "a" and "b" it is
  // "a|b" both ways.
  const QString pair = caller < participant ? caller + "|" + participant : participant + "|" + caller;
  auto existing = db_->prepare("SELECT id FROM conversations WHERE direct_pair = ?");
  // Asking again returns the existing conversation with 200 instead of 201, and tells nobody.
  if (existing.bind(1, pair).next()) return ApiReply{200, conversationOf(existing.text(0), caller)};
  const QString id = newId();
  db_->transaction([&] {
    db_->prepare("INSERT INTO conversations (id, conv_type, created_at, direct_pair) VALUES (?, 'direct', ?, ?)")
        .bind(1, id)
        .bind(2, now)
        .bind(3, pair)
        .run();
    // Both sides are plain members, as a direct conversation has no admin.
    addToRoster(*db_, id, caller, "member", now);
    addToRoster(*db_, id, participant, "member", now);
  });
  tellEvent({caller, participant}, QStringLiteral("direct_created"),
            QJsonObject{{"conversation_id", id},
                        {"created_by", caller},
                        {"created_by_username", usernameOf(caller)},
                        {"participant_id", participant},
                        {"participant_username", usernameOf(participant)},
                        {"created_at", isoTime(now)}},
            true);
  return ApiReply{201, conversationOf(id, caller)};
}

ApiReply ServiceCore::listConversations(const Request& r) {
  auto q = db_->prepare("SELECT conversation_id FROM conversation_roster WHERE user_id = ? ORDER BY seq");
  q.bind(1, r.caller->userId);
  // The ids are collected first, so this query is finished before conversationOf runs several of
  // its own for each conversation.
  QStringList ids;
  while (q.next()) ids.append(q.text(0));
  QJsonArray list;
  for (const QString& id : ids) list.append(conversationOf(id, r.caller->userId));
  return ApiReply{200, QJsonObject{{"conversations", list}}};
}

ApiReply ServiceCore::listMembers(const Request& r) {
  const QString id = r.params[0];
  // Existence is checked before membership, so an unknown id gives 404 and an outsider 403.
  if (!conversationRow(*db_, id)) throw noConversation();
  if (!conversationMembers(id).contains(r.caller->userId)) throw forbidden();
  auto q = db_->prepare(
      "SELECT m.user_id, m.role, m.joined_at, u.username FROM conversation_roster m JOIN users u ON u.id = m.user_id "
      "WHERE m.conversation_id = ? ORDER BY m.seq");
  q.bind(1, id);
  QJsonArray members;
  while (q.next()) {
    members.append(QJsonObject{{"user_id", q.text(0)},
                               {"role", q.text(1)},
                               {"joined_at", isoTime(q.integer(2))},
                               {"username", q.text(3)},
                               {"is_bot", false},
                               {"deleted", false}});
  }
  return ApiReply{200, QJsonObject{{"members", members}}};
}

ApiReply ServiceCore::addMember(const Request& r) {
  const QString id = r.params[0];
  const std::optional<ConversationRow> conversation = conversationRow(*db_, id);
  if (!conversation) throw noConversation();
  // The same order of checks as in requireGroupAccess, with messages that speak of adding members.
  if (!conversationMembers(id).contains(r.caller->userId)) throw forbidden();
  if (conversation->type != QLatin1String("group")) {
    throw ApiError{400, QStringLiteral("NOT_A_GROUP"), QStringLiteral("a direct conversation has its two members")};
  }
  if (conversation->admin != r.caller->userId) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("only the group's admin adds members")};
  }
  const QString userId = body::requiredString(r.body, QStringLiteral("user_id"));
  profileOf(userId);
  const QStringList roster = conversationMembers(id);
  // Adding someone who is already in succeeds without a change. It stands before the size and the
  // daily limit, so repeating the request works in a full group too, costs nothing and sends no
  // event.
  if (roster.contains(userId)) return ApiReply{200, {}};
  const int max = options_.groupLimits.maxMembers;
  // The roster already includes the admin, so nothing is added here, unlike in createConversation:
  // with a maximum of 5, a roster of 4 takes one more and a roster of 5 is full.
  if (roster.size() >= max) throw groupFull(max);
  countDaily(QStringLiteral("add"), r.caller->userId, options_.groupLimits.addsPerDay,
             QStringLiteral("GROUP_ADDS_LIMITED"));
  addToRoster(*db_, id, userId, "member", clock_.nowMs());
  // The roster is read again after the insertion, so the new member is told as well.
  tellEvent(conversationMembers(id), QStringLiteral("member_changed"),
            QJsonObject{{"conversation_id", id},
                        {"action", "added"},
                        {"user_id", userId},
                        {"username", usernameOf(userId)},
                        {"by_user_id", r.caller->userId}},
            true);
  return ApiReply{200, {}};
}

ApiReply ServiceCore::removeMember(const Request& r) {
  const QString id = r.params[0];
  // "me" stands for the caller, so leaving and removing share this route. Giving one's own id
  // works the same way and is also reported as "left".
  const QString userId = r.params[1] == QLatin1String("me") ? r.caller->userId : r.params[1];
  const std::optional<ConversationRow> conversation = conversationRow(*db_, id);
  if (!conversation) throw noConversation();
  if (!conversationMembers(id).contains(r.caller->userId)) throw forbidden();
  if (conversation->type != QLatin1String("group")) {
    throw ApiError{400, QStringLiteral("NOT_A_GROUP"), QStringLiteral("a direct conversation has its two members")};
  }
  // Anyone may leave; only the admin removes others.
  if (userId != r.caller->userId && conversation->admin != r.caller->userId) {
    throw ApiError{403, QStringLiteral("FORBIDDEN"), QStringLiteral("only the group's admin removes members")};
  }
  // Read before the row is deleted, because the event must also reach the person who is removed,
  // who is missing from the roster afterwards.
  const QStringList before = conversationMembers(id);
  db_->prepare("DELETE FROM conversation_roster WHERE conversation_id = ? AND user_id = ?")
      .bind(1, id)
      .bind(2, userId)
      .run();
  // If the user was not a member, the DELETE matches nothing: the reply is still 200, but no event
  // is sent.
  if (before.contains(userId)) {
    tellEvent(before, QStringLiteral("member_changed"),
              QJsonObject{{"conversation_id", id},
                          {"action", userId == r.caller->userId ? "left" : "removed"},
                          {"user_id", userId},
                          {"username", usernameOf(userId)},
                          {"by_user_id", r.caller->userId}},
              true);
  }
  return ApiReply{200, {}};
}

ApiReply ServiceCore::renameGroup(const Request& r) {
  const QString id = r.params[0];
  // Access is settled before the body is looked at, so an outsider gets the 403 whatever name they
  // send.
  requireGroupAccess(id, r.caller->userId, true);
  const QString name = checkedGroupName(r.body);
  db_->prepare("UPDATE conversations SET group_name_enc = ? WHERE id = ?").bind(1, name).bind(2, id).run();
  tellEvent(conversationMembers(id), QStringLiteral("group_updated"),
            QJsonObject{{"conversation_id", id}, {"group_name_enc", name}}, true);
  return ApiReply{200, conversationOf(id, r.caller->userId)};
}

ApiReply ServiceCore::createGroupInvite(const Request& r) {
  const QString id = r.params[0];
  requireGroupAccess(id, r.caller->userId, true);
  // Counted after the access check, so only the group's admin uses up invites.
  countDaily(QStringLiteral("invite"), r.caller->userId, options_.groupLimits.invitesPerDay,
             QStringLiteral("GROUP_INVITES_LIMITED"));
  // Id128 writes the UUID as 32 hexadecimal digits without braces or dashes, so it can go into the
  // link as it is.
  const QString token = QUuid::createUuid().toString(QUuid::Id128);
  return ApiReply{201,
                  QJsonObject{{"token", token}, {"invite_url", QStringLiteral("https://ravok.invalid/i/") + token}}};
}

ApiReply ServiceCore::putGroupIcon(const Request& r) {
  const QString id = r.params[0];
  requireGroupAccess(id, r.caller->userId, true);
  // deleteGroupIcon passes empty bytes to the same setPicture, so an empty upload is refused
  // before it could be taken for a removal.
  if (r.raw.isEmpty()) throw body::invalid(QStringLiteral("body"), QStringLiteral("a JPEG picture"));
  const QString stamp = setPicture(QStringLiteral("group"), id, r.raw);
  return ApiReply{200, QJsonObject{{"icon", stamp}}};
}

ApiReply ServiceCore::deleteGroupIcon(const Request& r) {
  const QString id = r.params[0];
  requireGroupAccess(id, r.caller->userId, true);
  // Empty bytes in place of a picture, under the same kind and id that putGroupIcon uses and
  // conversationOf looks up.
  setPicture(QStringLiteral("group"), id, {});
  return ApiReply{200, {}};
}

}  // namespace ravok::devservice
