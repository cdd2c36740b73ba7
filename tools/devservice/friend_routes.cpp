// Friends, friend requests, the block list and the own profile of the loopback service, with the
// events they cause: "friendship_changed" to both sides of a friendship or request (never kept),
// "block_changed" and "own_profile_changed" to the user's own devices (kept until acknowledged);
// a new name or photo is "friendship_changed" ("accepted") to each of the user's friends.
// A request refuses the user themself ("SELF_FRIEND"), a bot ("PERSON_ONLY"), a sender with the
// most pending requests ("FRIEND_OUTBOUND_FULL") and a full friends list on either side
// ("FRIENDS_LIMIT_REACHED", details "whose" "mine" or "theirs"); an accept refuses full lists too.

#include <QJsonArray>

#include "service_core.h"

namespace ravok::devservice {
namespace {

// Shared by accept, decline and cancel, so a request that never existed and one already answered
// or withdrawn look the same to the caller.
ApiError noSuchRequest() {
  return ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such friend request")};
}

// `whose` is seen from the caller's side: "mine" for the list of the user making the call,
// "theirs" for the other person's.
ApiError listFull(const char* whose) {
  return ApiError{409, QStringLiteral("FRIENDS_LIMIT_REACHED"), QStringLiteral("the friends list is full"),
                  QJsonObject{{"whose", QLatin1String(whose)}}};
}

}  // namespace

// Builds the record of `userId` as `viewer` may see it; the subject comes first and the viewer
// second. The username goes to everyone, the display name and avatar stamp only to a viewer whom
// `seesProfileOf` admits. An id without an account still gives an object with its "user_id", so
// callers need no null check.
QJsonObject ServiceCore::personOf(const QString& userId, const QString& viewer) {
  auto q = db_->prepare("SELECT username, display_name FROM users WHERE id = ?");
  QJsonObject o{{"user_id", userId}};
  const bool sees = seesProfileOf(viewer, userId);
  if (q.bind(1, userId).next()) {
    o.insert("username", q.text(0));
    // A cleared display name is NULL in the table and leaves the key out instead of sending an
    // empty text.
    if (!q.isNull(1) && sees) o.insert("display_name", q.text(1));
  }
  if (!sees) return o;
  auto picture = db_->prepare("SELECT stamp FROM pictures WHERE kind = 'user' AND id = ?");
  if (picture.bind(1, userId).next()) o.insert("avatar", picture.text(0));
  return o;
}

// The relation as `viewer` sees it, so swapping the arguments swaps the two pending answers: after
// A asks B, (A, B) gives "pending_outgoing" and (B, A) "pending_incoming". Friendship is looked up
// first and wins over a request row. One direction is enough there, since a friendship is stored
// as two rows.
QString ServiceCore::friendshipState(const QString& viewer, const QString& other) {
  auto friends = db_->prepare("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?");
  if (friends.bind(1, viewer).bind(2, other).next()) return QStringLiteral("accepted");
  auto request = db_->prepare(
      "SELECT from_user FROM friend_requests WHERE (from_user = ? AND to_user = ?) OR "
      "(from_user = ? AND to_user = ?)");
  if (request.bind(1, viewer).bind(2, other).bind(3, other).bind(4, viewer).next()) {
    return request.text(0) == viewer ? QStringLiteral("pending_outgoing") : QStringLiteral("pending_incoming");
  }
  return QStringLiteral("none");
}

// Call this after the change is in the database: the state sent is read afresh for each side, not
// passed in. After a declined request, both sides are told "none". `ended` does not alter the
// events; it goes to the hook alone.
void ServiceCore::tellFriendship(const QString& a, const QString& b, bool ended) {
  for (const auto& [viewer, other] : {std::pair(a, b), std::pair(b, a)}) {
    QJsonObject payload = personOf(other, viewer);
    payload.insert("state", friendshipState(viewer, other));
    tellEvent({viewer}, QStringLiteral("friendship_changed"), payload, false);
  }
  // The hook is optional and runs once per change, after both sides have had their event.
  if (onFriendshipChanged) onFriendshipChanged(a, b, ended);
}

// The ids are read out in full before the first event goes out, so the query is not being stepped
// while `tellEvent` runs. The payload is built per friend because `personOf` depends on the
// viewer; the state is fixed, as the ids come from friendships.
void ServiceCore::tellFriendsOfFace(const QString& userId) {
  auto q = db_->prepare("SELECT friend_id FROM friendships WHERE user_id = ?");
  q.bind(1, userId);
  QStringList friends;
  while (q.next()) friends << q.text(0);
  for (const QString& viewer : friends) {
    QJsonObject payload = personOf(userId, viewer);
    payload.insert("state", QStringLiteral("accepted"));
    tellEvent({viewer}, QStringLiteral("friendship_changed"), payload, false);
  }
}

// Each friendship has one row under either user, so counting a single column counts every friend
// once. COUNT(*) yields a row even for no friends, which is why the result of `next()` is not
// checked.
int ServiceCore::friendCountOf(const QString& userId) {
  auto q = db_->prepare("SELECT COUNT(*) FROM friendships WHERE user_id = ?");
  q.bind(1, userId).next();
  return int(q.integer(0));
}

ApiReply ServiceCore::listFriends(const Request& r) {
  QJsonArray friends;
  auto q = db_->prepare("SELECT friend_id FROM friendships WHERE user_id = ? ORDER BY friend_id");
  q.bind(1, r.caller->userId);
  while (q.next()) friends.append(personOf(q.text(0), r.caller->userId));
  return ApiReply{200, QJsonObject{{"friends", friends}}};
}

// One query serves both lists, oldest first, and each row is sorted by who sent it. The record
// shown is the other person's: for a row from A to B, A finds B under "outgoing" and B finds A
// under "incoming".
ApiReply ServiceCore::listFriendRequests(const Request& r) {
  QJsonArray incoming;
  QJsonArray outgoing;
  auto q = db_->prepare(
      "SELECT from_user, to_user, created_at FROM friend_requests WHERE from_user = ? OR to_user = ? "
      "ORDER BY created_at");
  q.bind(1, r.caller->userId).bind(2, r.caller->userId);
  while (q.next()) {
    const bool mine = q.text(0) == r.caller->userId;
    QJsonObject o = personOf(mine ? q.text(1) : q.text(0), r.caller->userId);
    o.insert("created_at", isoTime(q.integer(2)));
    (mine ? outgoing : incoming).append(o);
  }
  return ApiReply{200, QJsonObject{{"incoming", incoming}, {"outgoing", outgoing}}};
}

// Both request routes end here. The order of the checks decides which refusal a caller hears:
// self, unknown user, bot, own block, the other's block, existing relation, then the limits.
ApiReply ServiceCore::requestFriend(const QString& from, const QString& to) {
  if (from == to) throw ApiError{400, QStringLiteral("SELF_FRIEND"), QStringLiteral("you cannot befriend yourself")};
  profileOf(to);  // 404 for an unknown user
  if (isBotAccount(to)) throw ApiError{400, QStringLiteral("PERSON_ONLY"), QStringLiteral("bots cannot be friends")};
  if (blocks(from, to)) {
    throw ApiError{403, QStringLiteral("PEER_BLOCKED"), QStringLiteral("you blocked this person")};
  }
  // Someone blocked is not told: their request is answered as sent, and nobody hears of it.
  if (blocks(to, from)) return ApiReply{200, QJsonObject{{"state", "pending"}}};
  const QString state = friendshipState(from, to);
  // Repeating a request changes nothing and tells nobody. As this comes before the limits, someone
  // whose list is full still gets the state instead of a refusal.
  if (state == QLatin1String("accepted") || state == QLatin1String("pending_outgoing")) {
    return ApiReply{200, QJsonObject{{"state", state}}};
  }
  // The limits are compared before the row is added, hence `>=`: with 1000 allowed, a user with
  // 999 friends passes and one with 1000 is refused.
  const int maxFriends = options_.peopleLimits.maxFriends;
  if (friendCountOf(from) >= maxFriends) throw listFull("mine");
  // The other side's list counts only when this call makes the friendship at once. A new request
  // may go to someone whose list is full; `acceptFriend` checks both lists later.
  if (state == QLatin1String("pending_incoming")) {
    if (friendCountOf(to) >= maxFriends) throw listFull("theirs");
  } else {
    // Only requests still pending count, since accepting, declining or cancelling deletes the row.
    // Answering a request with one's own skips this check, as it adds no pending row.
    auto sent = db_->prepare("SELECT COUNT(*) FROM friend_requests WHERE from_user = ?");
    sent.bind(1, from).next();
    if (sent.integer(0) >= options_.peopleLimits.maxOutgoingRequests) {
      throw ApiError{409, QStringLiteral("FRIEND_OUTBOUND_FULL"), QStringLiteral("too many pending requests"),
                     QJsonObject{{"max", options_.peopleLimits.maxOutgoingRequests}}};
    }
  }
  // Removing the request and adding the friendship succeed or fail together, so a failure cannot
  // leave the pair with neither.
  db_->transaction([&] {
    if (state == QLatin1String("pending_incoming")) {
      // Asking someone who asked you makes you friends.
      db_->prepare("DELETE FROM friend_requests WHERE from_user = ? AND to_user = ?").bind(1, to).bind(2, from).run();
      // Both directions are stored, (from, to) and (to, from), because the friend list, the count
      // and the state look up `user_id` alone. A single row would make the friendship visible to
      // one side.
      db_->prepare("INSERT INTO friendships (user_id, friend_id) VALUES (?, ?), (?, ?)")
          .bind(1, from)
          .bind(2, to)
          .bind(3, to)
          .bind(4, from)
          .run();
    } else {
      db_->prepare("INSERT INTO friend_requests (from_user, to_user, created_at) VALUES (?, ?, ?)")
          .bind(1, from)
          .bind(2, to)
          .bind(3, clock_.nowMs())
          .run();
    }
  });
  // Comes after the transaction, because the states in the events are read back from the tables.
  tellFriendship(from, to);
  return ApiReply{
      200, QJsonObject{{"state", friendshipState(from, to) == QLatin1String("accepted") ? QStringLiteral("accepted")
                                                                                        : QStringLiteral("pending")}}};
}

// The name is trimmed and lowercased before the lookup, so " Alice " finds "alice". Deleted
// accounts are not found by name.
ApiReply ServiceCore::requestFriendByName(const Request& r) {
  const QString username = body::requiredString(r.body, QStringLiteral("username")).trimmed().toLower();
  auto q = db_->prepare("SELECT id FROM users WHERE username = ? AND deleted_at IS NULL");
  if (!q.bind(1, username).next()) throw ApiError{404, QStringLiteral("NOT_FOUND"), QStringLiteral("no such user")};
  return requestFriend(r.caller->userId, q.text(0));
}

ApiReply ServiceCore::requestFriendById(const Request& r) {
  return requestFriend(r.caller->userId, body::requiredString(r.body, QStringLiteral("user_id")));
}

// The route parameter is the person who asked and the caller is the one asked, so nobody can
// accept a request they sent themselves. A missing request is refused before the limits are looked
// at.
ApiReply ServiceCore::acceptFriend(const Request& r) {
  const QString from = r.params[0];
  const QString me = r.caller->userId;
  auto found = db_->prepare("SELECT 1 FROM friend_requests WHERE from_user = ? AND to_user = ?");
  if (!found.bind(1, from).bind(2, me).next()) throw noSuchRequest();
  if (friendCountOf(me) >= options_.peopleLimits.maxFriends) throw listFull("mine");
  if (friendCountOf(from) >= options_.peopleLimits.maxFriends) throw listFull("theirs");
  db_->transaction([&] {
    db_->prepare("DELETE FROM friend_requests WHERE from_user = ? AND to_user = ?").bind(1, from).bind(2, me).run();
    // OR IGNORE skips a row that would break a uniqueness constraint, so a friendship row already
    // there does not undo the removal of the request.
    db_->prepare("INSERT OR IGNORE INTO friendships (user_id, friend_id) VALUES (?, ?), (?, ?)")
        .bind(1, from)
        .bind(2, me)
        .bind(3, me)
        .bind(4, from)
        .run();
  });
  tellFriendship(me, from);
  return ApiReply{200, QJsonObject{}};
}

// The DELETE doubles as the check: no row changed means there was no such request, and nobody is
// told. The caller is the recipient here.
ApiReply ServiceCore::declineFriend(const Request& r) {
  auto q = db_->prepare("DELETE FROM friend_requests WHERE from_user = ? AND to_user = ?");
  q.bind(1, r.params[0]).bind(2, r.caller->userId).run();
  if (q.changes() == 0) throw noSuchRequest();
  tellFriendship(r.caller->userId, r.params[0]);
  return ApiReply{200, QJsonObject{}};
}

// The mirror of `declineFriend`: the caller is the sender, and the order of the two bindings is
// all that separates the routes.
ApiReply ServiceCore::cancelFriendRequest(const Request& r) {
  auto q = db_->prepare("DELETE FROM friend_requests WHERE from_user = ? AND to_user = ?");
  q.bind(1, r.caller->userId).bind(2, r.params[0]).run();
  if (q.changes() == 0) throw noSuchRequest();
  tellFriendship(r.caller->userId, r.params[0]);
  return ApiReply{200, QJsonObject{}};
}

// Removes both rows of the friendship. Unlike decline and cancel, it answers 200 even when there
// was nothing to remove, but then sends no event.
ApiReply ServiceCore::unfriend(const Request& r) {
  auto q =
      db_->prepare("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)");
  q.bind(1, r.caller->userId).bind(2, r.params[0]).bind(3, r.params[0]).bind(4, r.caller->userId).run();
  if (q.changes() > 0) tellFriendship(r.caller->userId, r.params[0], true);
  return ApiReply{200, QJsonObject{}};
}

// The newest block comes first, and each person is shown as the caller may see them, so a record
// may lack the display name and avatar.
ApiReply ServiceCore::listBlocks(const Request& r) {
  QJsonArray blocks;
  auto q = db_->prepare("SELECT blocked, created_at FROM blocks WHERE blocker = ? ORDER BY created_at DESC");
  q.bind(1, r.caller->userId);
  while (q.next()) {
    QJsonObject o = personOf(q.text(0), r.caller->userId);
    o.insert("blocked_at", isoTime(q.integer(1)));
    blocks.append(o);
  }
  return ApiReply{200, QJsonObject{{"blocks", blocks}}};
}

// A field missing from the body stays as it is. The name's length is checked before either UPDATE,
// so a refused name leaves the bio untouched too.
ApiReply ServiceCore::updateMe(const Request& r) {
  const std::optional<QString> displayName = body::optionalString(r.body, QStringLiteral("display_name"));
  const std::optional<QString> bio = body::optionalString(r.body, QStringLiteral("bio"));
  // Measured after trimming, in UTF-16 units: 64 letters with spaces around them pass, while a
  // character outside the basic plane, such as most emoji, counts as two.
  if (displayName && displayName->trimmed().size() > 64) {
    throw body::invalid(QStringLiteral("display_name"), QStringLiteral("at most 64 characters"));
  }
  // An empty text clears the field.
  const auto stored = [](const QString& text) { return text.trimmed().isEmpty() ? QString() : text.trimmed(); };
  if (displayName) {
    // NULLIF makes the column NULL whether the cleared text arrives as NULL or as an empty string,
    // and `personOf` relies on NULL to leave the name out.
    db_->prepare("UPDATE users SET display_name = NULLIF(?, '') WHERE id = ?")
        .bind(1, stored(*displayName))
        .bind(2, r.caller->userId)
        .run();
  }
  if (bio) {
    db_->prepare("UPDATE users SET bio = NULLIF(?, '') WHERE id = ?")
        .bind(1, stored(*bio))
        .bind(2, r.caller->userId)
        .run();
  }
  tellEvent({r.caller->userId}, QStringLiteral("own_profile_changed"), QJsonObject{}, true);
  // Friends hear of a name but not of a bio, since the record `personOf` builds for them carries
  // no bio.
  if (displayName) tellFriendsOfFace(r.caller->userId);
  return ApiReply{200, profileOf(r.caller->userId)};
}

}  // namespace ravok::devservice
