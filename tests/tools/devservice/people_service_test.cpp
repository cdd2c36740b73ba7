// The people side of the loopback service: who sees a profile, appearing offline, the own photo
// with its refusals, the refusals of friend requests with their limits, profiles with what the
// viewer shares, and reports as the service checks and keeps them.

#include "service_fixture.h"

namespace ravok::devservice::test {
namespace {

// Four signature bytes and 200 filler letters, 204 bytes in all. It cannot be decoded as a
// picture, so a test that sees it accepted shows that the opening bytes are enough.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'j');
// The eight bytes of the PNG signature, then filler: 72 bytes.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(64, 'p');

// A WebP of the extended form, animated or not.
QByteArray webp(bool animated) {
  // The length is passed because the bytes hold zeros: without it QByteArray would stop at the
  // first one, after five bytes.
  QByteArray b("RIFF\x20\x00\x00\x00WEBPVP8X", 16);
  // The length of the VP8X chunk, 10, low byte first.
  b.append(QByteArray("\x0A\x00\x00\x00", 4));
  // The chunk's flag byte, at offset 20, where 0x02 is the animation bit. The two forms differ in
  // this byte alone, so a different verdict on them can only come from it.
  b.append(char(animated ? 0x02 : 0x00));
  // The first nine zeros complete the ten bytes the chunk announces; the rest is filler.
  b.append(QByteArray(40, '\0'));
  return b;
}

// Helpers that act as one account through the service's own HTTP routes, each sending that
// account's access token. They hold no state, so a test may mix them freely with direct calls.
class PeopleServiceTest : public ServiceTest {
 protected:
  // Goes the whole way of a friendship: `a` asks by id, then `b` accepts. The accept path names
  // the asker, hence `a`'s id under `b`'s token. A failed ASSERT here leaves only this helper, and
  // the calling test runs on.
  void befriend(const Account& a, const Account& b) {
    ASSERT_EQ(call("POST", "/v1/friends/requests/by-id", {{"user_id", b.userId}}, a.access).status, 200);
    ASSERT_EQ(call("POST", "/v1/friends/requests/" + a.userId + "/accept", {}, b.access).status, 200);
  }
  // Sends only the settings named in `body`. Callers that drop the reply rely on the expectations
  // that follow to notice a refusal.
  Reply settings(const Account& a, const QJsonObject& body) {
    return call("PATCH", "/v1/users/me/settings", body, a.access);
  }
  // The picture travels as the raw request body, so the JSON argument stays empty. On success the
  // reply's `avatar` holds the new photo's stamp.
  Reply putPhoto(const Account& a, const QByteArray& bytes) {
    return call("PUT", "/v1/users/me/avatar", {}, a.access, bytes);
  }
};

// Three viewers look at Ann: Bob, a friend; Cat, who has only asked to be one; and Ann herself.
// Changing the visibility must change what Cat sees and nothing else is done to her in between.
TEST_F(PeopleServiceTest, AFriendsOnlyProfileHidesPhotoNameAndBioFromEveryoneButFriends) {
  const Account ann = signUp("ann@example.com", "ann");
  const Account bob = signUp("bob@example.com", "bob");
  const Account cat = signUp("cat@example.com", "cat");
  ASSERT_EQ(call("PATCH", "/v1/users/me", {{"display_name", "Ann A"}, {"bio", "hi"}}, ann.access).status, 200);
  const QString stamp = putPhoto(ann, kJpeg).body.value("avatar").toString();
  ASSERT_FALSE(stamp.isEmpty());
  befriend(ann, bob);
  // Left unanswered on purpose: a pending request must not open the profile.
  ASSERT_EQ(call("POST", "/v1/friends/requests/by-id", {{"user_id", ann.userId}}, cat.access).status, 200);

  // True when the viewer sees the whole profile, false when only the handle. It reads Ann by name
  // and by id, which must agree, and fails on a profile shown in part.
  const auto shows = [&](const Account& viewer) {
    const QJsonObject byName = call("GET", "/v1/users/by-username/ann", {}, viewer.access).body;
    const QJsonObject byId = call("GET", "/v1/users/" + ann.userId, {}, viewer.access).body;
    EXPECT_EQ(byName, byId);
    EXPECT_EQ(byName.value("username").toString(), "ann");
    // The picture has a route of its own, so it is fetched too: it must be served exactly when the
    // profile shows its fields.
    const bool picture = call("GET", "/v1/users/" + ann.userId + "/avatar", {}, viewer.access).status == 200;
    // The stamp is compared by value, so an outdated one counts as neither `all` nor `none` and
    // fails the check below.
    const bool all = byName.contains("display_name") && byName.contains("bio") && byName.value("avatar") == stamp;
    const bool none = !byName.contains("display_name") && !byName.contains("bio") && !byName.contains("avatar");
    EXPECT_TRUE(all || none);
    EXPECT_EQ(picture, all);
    return all;
  };
  // Friends only is where an account starts.
  EXPECT_TRUE(shows(bob));
  EXPECT_FALSE(shows(cat));
  EXPECT_TRUE(shows(ann));
  // The request the non-friend sent lists Ann by her handle alone.
  QJsonObject asked =
      call("GET", "/v1/friends/requests", {}, cat.access).body.value("outgoing").toArray().at(0).toObject();
  // The time differs from run to run. Without it the entry can be compared whole, and any extra
  // field, such as a display name, fails the test.
  asked.remove("created_at");
  EXPECT_EQ(asked, (QJsonObject{{"user_id", ann.userId}, {"username", "ann"}}));
  EXPECT_EQ(
      call("GET", "/v1/friends", {}, bob.access).body.value("friends").toArray().at(0).toObject().value("display_name"),
      "Ann A");

  const Reply made = settings(ann, {{"avatar_visibility", "public"}});
  ASSERT_EQ(made.status, 200);
  // One setting was sent, but the reply states both; the other still has its starting value.
  EXPECT_EQ(made.body, (QJsonObject{{"appear_offline", false}, {"avatar_visibility", "public"}}));
  EXPECT_TRUE(shows(cat));
  settings(ann, {{"avatar_visibility", "friends"}});
  EXPECT_FALSE(shows(cat));

  // An unknown word, a string where a boolean belongs, and a number where a word belongs.
  for (const QJsonObject& bad : {QJsonObject{{"avatar_visibility", "everyone"}}, QJsonObject{{"appear_offline", "yes"}},
                                 QJsonObject{{"avatar_visibility", 1}}}) {
    EXPECT_EQ(settings(ann, bad).code(), "VALIDATION_FAILED");
  }
}

TEST_F(PeopleServiceTest, AppearingOfflineShowsTheUserOfflineToFriendsUntilTurnedBack) {
  const Account ann = signUp("ann@example.com", "ann");
  const Account bob = signUp("bob@example.com", "bob");
  auto annSocket = connect(ann.access);
  auto bobSocket = connect(bob.access);
  ASSERT_TRUE(annSocket->waitConnected() && bobSocket->waitConnected());
  annSocket->send("presence", {{"state", "active"}});
  bobSocket->send("presence", {{"state", "active"}});
  // Both are active but not yet friends, so neither state may cross over.
  EXPECT_TRUE(bobSocket->quiet("friend_presence"));

  // Friends hear each other at once, without a new connection.
  befriend(ann, bob);
  EXPECT_EQ(bobSocket->next("friend_presence"), (QJsonObject{{"user_id", ann.userId}, {"state", "online"}}));
  EXPECT_EQ(annSocket->next("friend_presence"), (QJsonObject{{"user_id", bob.userId}, {"state", "online"}}));

  settings(ann, {{"appear_offline", true}});
  EXPECT_EQ(bobSocket->next("friend_presence"), (QJsonObject{{"user_id", ann.userId}, {"state", "offline"}}));
  // The change is kept back but remembered: when she shows herself again below, Bob hears "away",
  // not the "online" he saw last.
  annSocket->send("presence", {{"state", "idle"}});
  EXPECT_TRUE(bobSocket->quiet("friend_presence"));
  // A friend who connects meanwhile hears nothing of her.
  auto bobAgain = connect(bob.access);
  ASSERT_TRUE(bobAgain->waitConnected());
  EXPECT_TRUE(bobAgain->quiet("friend_presence"));
  // Setting what is already set must not send a second "offline".
  settings(ann, {{"appear_offline", true}});
  EXPECT_TRUE(bobSocket->quiet("friend_presence"));

  settings(ann, {{"appear_offline", false}});
  EXPECT_EQ(bobSocket->next("friend_presence"), (QJsonObject{{"user_id", ann.userId}, {"state", "away"}}));
  // She still sees him.
  bobSocket->send("presence", {{"state", "idle"}});
  EXPECT_EQ(annSocket->next("friend_presence"), (QJsonObject{{"user_id", bob.userId}, {"state", "away"}}));

  // Unfriended, each hears the other go offline.
  ASSERT_EQ(call("DELETE", "/v1/friends/" + bob.userId, {}, ann.access).status, 200);
  // Ann's socket is still open and her last state was idle, so this "offline" comes from the ended
  // friendship alone.
  EXPECT_EQ(bobSocket->next("friend_presence"), (QJsonObject{{"user_id", ann.userId}, {"state", "offline"}}));
}

TEST_F(PeopleServiceTest, ThePhotoIsJudgedByItsBytesAndItsChangesAreLimited) {
  PeopleLimits limits;
  // Just the number the test uses up: three uploads, one removal and two more uploads; the seventh
  // change is refused.
  limits.avatarChangesPerHour = 6;
  limits.avatarMaxBytes = 4096;
  service->setPeopleLimits(limits);
  const Account ann = signUp("ann@example.com", "ann");
  auto annSocket = connect(ann.access);
  ASSERT_TRUE(annSocket->waitConnected());

  // One upload and its expected answer; `what` names the case when an expectation fails.
  struct Case {
    const char* what;
    QByteArray bytes;
    int status;
    const char* code;
  };
  // The accepted pictures come first, so the refusals meet an account that has a photo. The
  // oversized one opens as a JPEG and has 204 + 4096 = 4300 bytes against a limit of 4096, so its
  // size is what refuses it.
  const Case cases[] = {
      {"jpeg", kJpeg, 200, ""},
      {"png", kPng, 200, ""},
      {"still webp", webp(false), 200, ""},
      {"animated webp", webp(true), 415, "AVATAR_BAD_FORMAT"},
      {"text", "not a picture at all", 415, "AVATAR_BAD_FORMAT"},
      {"too large", kJpeg + QByteArray(4096, 'x'), 413, "AVATAR_TOO_LARGE"},
  };
  for (const Case& c : cases) {
    const Reply reply = putPhoto(ann, c.bytes);
    EXPECT_EQ(reply.status, c.status) << c.what;
    EXPECT_EQ(reply.code(), c.code) << c.what;
  }
  EXPECT_TRUE(annSocket->next("own_profile_changed").has_value());
  // Three refused uploads came after the last accepted one, and the photo is still there.
  EXPECT_FALSE(call("GET", "/v1/users/me", {}, ann.access).body.value("avatar").toString().isEmpty());

  ASSERT_EQ(call("DELETE", "/v1/users/me/avatar", {}, ann.access).status, 200);
  // After a removal the field is absent, not empty.
  EXPECT_FALSE(call("GET", "/v1/users/me", {}, ann.access).body.contains("avatar"));
  // Three uploads and a removal so far, refusals not counted: two more, then the limit.
  EXPECT_EQ(putPhoto(ann, kJpeg).status, 200);
  EXPECT_EQ(putPhoto(ann, kJpeg).status, 200);
  const Reply limited = putPhoto(ann, kJpeg);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.code(), "AVATAR_RATE_LIMITED");
  // Removing counts as a change too, so it meets the same limit.
  EXPECT_EQ(call("DELETE", "/v1/users/me/avatar", {}, ann.access).code(), "AVATAR_RATE_LIMITED");
  // Moves the service's clock past the hour instead of waiting. The upload then uses a fresh
  // login, not the token issued before the jump.
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(putPhoto(loginAs(ann), kJpeg).status, 200);
}

TEST_F(PeopleServiceTest, FriendRequestsAreRefusedWithTheCodesTheAppWords) {
  PeopleLimits limits;
  // Small enough to fill by hand: two friends and one open request reach both limits.
  limits.maxFriends = 2;
  limits.maxOutgoingRequests = 1;
  service->setPeopleLimits(limits);
  QList<Account> people;
  for (const char* name : {"ann", "bob", "cat", "dan", "eve", "fay"}) {
    people.append(signUp(QStringLiteral("%1@example.com").arg(name), name));
  }
  // The references are taken after the last append, because a growing QList may move its elements
  // and leave them dangling.
  const Account& ann = people[0];
  const Account& bob = people[1];
  const Account& cat = people[2];
  const Account& dan = people[3];
  const Account& eve = people[4];
  const Account& fay = people[5];
  service->markAsBot(fay.userId);
  EXPECT_TRUE(call("GET", "/v1/users/" + fay.userId, {}, ann.access).body.value("is_bot").toBool());

  const auto ask = [&](const Account& from, const QString& username) {
    return call("POST", "/v1/friends/requests", {{"username", username}}, from.access);
  };
  // The name is matched without regard to case or outer spaces, so this still means Ann herself.
  EXPECT_EQ(ask(ann, " ANN ").code(), "SELF_FRIEND");
  EXPECT_EQ(ask(ann, "fay").code(), "PERSON_ONLY");
  EXPECT_EQ(ask(ann, "nobody").status, 404);
  EXPECT_EQ(ask(ann, "nobody").code(), "NOT_FOUND");
  // Takes Ann's only outgoing place. Bob does not answer yet, so the next request finds it full.
  EXPECT_EQ(ask(ann, "bob").status, 200);
  EXPECT_EQ(ask(ann, "cat").code(), "FRIEND_OUTBOUND_FULL");

  // Ann fills her list from the requests of cat and dan while hers to bob waits.
  const auto accept = [&](const Account& by, const Account& from) {
    return call("POST", "/v1/friends/requests/" + from.userId + "/accept", {}, by.access);
  };
  ASSERT_EQ(ask(cat, "ann").status, 200);
  ASSERT_EQ(ask(dan, "ann").status, 200);
  ASSERT_EQ(accept(ann, cat).status, 200);
  // Dan has already asked her, so asking him back accepts his request. It needs no outgoing place,
  // though hers is still taken by Bob, and makes him her second friend of two.
  EXPECT_EQ(ask(ann, "dan").body.value("state").toString(), "accepted");

  // Bob has no friends yet; the full list is Ann's. `whose` is told from the caller's side, hence
  // "theirs".
  const Reply theirs = accept(bob, ann);
  EXPECT_EQ(theirs.code(), "FRIENDS_LIMIT_REACHED");
  EXPECT_EQ(theirs.details().value("whose").toString(), "theirs");
  ASSERT_EQ(ask(eve, "ann").status, 200);
  // Now the caller's own list is full, and both ways to the friendship, accepting Eve and asking
  // her back, must say so.
  for (const Reply& mine : {accept(ann, eve), ask(ann, "eve")}) {
    EXPECT_EQ(mine.code(), "FRIENDS_LIMIT_REACHED");
    EXPECT_EQ(mine.details().value("whose").toString(), "mine");
  }
  EXPECT_EQ(call("GET", "/v1/friends", {}, ann.access).body.value("friends").toArray().size(), 2);
}

// Someone blocked is not told: their request is answered as sent and its addressee hears nothing;
// the one who blocked is refused.
TEST_F(PeopleServiceTest, AFriendRequestOfSomeoneBlockedLooksSentAndReachesNobody) {
  const Account ann = signUp("ann@example.com", "ann");
  const Account bob = signUp("bob@example.com", "bob");
  ASSERT_EQ(call("PUT", "/v1/users/me/blocks/" + ann.userId, {}, bob.access).status, 200);
  auto bobSocket = connect(bob.access);
  ASSERT_TRUE(bobSocket->waitConnected());
  for (const Reply& sent : {call("POST", "/v1/friends/requests", {{"username", "bob"}}, ann.access),
                            call("POST", "/v1/friends/requests/by-id", {{"user_id", bob.userId}}, ann.access)}) {
    EXPECT_EQ(sent.status, 200);
    // The whole body is compared, so no extra field can hint at the block.
    EXPECT_EQ(sent.body, (QJsonObject{{"state", "pending"}}));
  }
  EXPECT_TRUE(bobSocket->quiet("friendship_changed"));
  EXPECT_TRUE(call("GET", "/v1/friends/requests", {}, bob.access).body.value("incoming").toArray().isEmpty());
  const Reply mine = call("POST", "/v1/friends/requests", {{"username", "ann"}}, bob.access);
  EXPECT_EQ(mine.status, 403);
  EXPECT_EQ(mine.code(), "PEER_BLOCKED");
}

TEST_F(PeopleServiceTest, AProfileListsWhatTheViewerSharesAndHidesWhatItsOwnerHides) {
  const Account ann = signUp("ann@example.com", "ann");
  const Account bob = signUp("bob@example.com", "bob");
  const Account cat = signUp("cat@example.com", "cat");
  const Account dan = signUp("dan@example.com", "dan");
  ASSERT_EQ(call("PATCH", "/v1/users/me", {{"display_name", "Bob B"}, {"bio", "sails"}}, bob.access).status, 200);
  // Made directly in the service, without requests. Ann and Bob share both friends but are not
  // friends themselves, which the hidden fields below depend on.
  for (const Account* shared : {&cat, &dan}) {
    service->befriend(ann.userId, shared->userId);
    service->befriend(bob.userId, shared->userId);
  }
  const QString atlas = call("POST", "/v1/servers", {{"name", "Atlas"}}, ann.access).body.value("id").toString();
  ASSERT_FALSE(atlas.isEmpty());
  // Bob joins without an invitation, which gives the two exactly one server in common.
  service->seatUser(atlas, bob.userId);

  QJsonObject profile = call("GET", "/v1/users/" + bob.userId + "/profile", {}, ann.access).body;
  EXPECT_EQ(profile.value("username"), "bob");
  EXPECT_FALSE(profile.contains("display_name")) << "friends only: hidden from Ann";
  EXPECT_FALSE(profile.contains("member_since"));
  const QJsonObject friends = profile.value("mutual_friends").toObject();
  EXPECT_EQ(friends.value("total").toInt(), 2);
  QStringList names;
  for (const QJsonValue& f : friends.value("items").toArray()) names << f.toObject().value("username").toString();
  // The order of the items is not part of the check.
  names.sort();
  EXPECT_EQ(names, (QStringList{"cat", "dan"}));
  EXPECT_EQ(profile.value("mutual_servers").toObject(),
            (QJsonObject{{"items", QJsonArray{QJsonObject{{"id", atlas}, {"name", "Atlas"}}}}, {"total", 1}}));

  // Shown to a friend: the names, the bio and the join date.
  profile = call("GET", "/v1/users/" + bob.userId + "/profile", {}, cat.access).body;
  EXPECT_EQ(profile.value("display_name"), "Bob B");
  EXPECT_EQ(profile.value("bio"), "sails");
  EXPECT_TRUE(profile.value("member_since").toString().endsWith('Z'));
  // The own profile shares nothing with itself.
  profile = call("GET", "/v1/users/" + bob.userId + "/profile", {}, bob.access).body;
  EXPECT_EQ(profile.value("mutual_friends").toObject().value("total").toInt(), 0);

  // Unescaped, the id would read a/../me. The 404 shows that the escaped slashes do not lead to
  // another route.
  EXPECT_EQ(call("GET", "/v1/users/a%2F..%2Fme/profile", {}, ann.access).status, 404) << "an id is one segment";
  service->markAsBot(dan.userId);
  EXPECT_TRUE(call("GET", "/v1/users/" + dan.userId + "/profile", {}, ann.access).body.value("is_bot").toBool());
  service->deleteAccount(cat.userId);
  EXPECT_TRUE(call("GET", "/v1/users/" + cat.userId + "/profile", {}, ann.access).body.value("deleted").toBool());
  // The throttle is set on the route's pattern, not on one user's address, so it stands after the
  // other profile reads.
  service->throttle("GET", "/v1/users/{user_id}/profile", 60);
  const Reply limited = call("GET", "/v1/users/" + bob.userId + "/profile", {}, ann.access);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.details().value("retry_after_seconds").toInt(), 60);
}

TEST_F(PeopleServiceTest, ReportsAreCheckedAndKeptAsTheyCame) {
  const Account ann = signUp("ann@example.com", "ann");
  const Account bob = signUp("bob@example.com", "bob");
  const QJsonObject message{
      {"kind", "message"},
      {"message",
       QJsonObject{{"place", "direct"}, {"conversation_id", "c-1"}, {"message_id", "m-1"}, {"sender_id", bob.userId}}},
      {"reason", "harassment"},
      {"words", "again"},
      {"evidence", QJsonArray{QJsonObject{{"sender_id", bob.userId}, {"text", "x"}}}}};
  ASSERT_EQ(call("POST", "/v1/reports", message, ann.access).status, 200);
  // Compared as a whole object, so the evidence and the words must come back unchanged.
  EXPECT_EQ(service->reportsOf(ann.userId), QList<QJsonObject>{message});

  QJsonObject self = message;
  // A QJsonObject hands out its nested values as copies, so the inner object is changed apart and
  // put back.
  QJsonObject mine = message.value("message").toObject();
  mine.insert("sender_id", ann.userId);
  self.insert("message", mine);
  EXPECT_EQ(call("POST", "/v1/reports", self, ann.access).code(), "REPORT_SELF");
  EXPECT_EQ(
      call("POST", "/v1/reports", {{"kind", "user"}, {"user_id", ann.userId}, {"reason", "spam"}}, ann.access).code(),
      "REPORT_SELF");
  // An unknown reason, words of 501 characters, and an unknown kind.
  for (const QJsonObject& bad :
       {QJsonObject{{"kind", "user"}, {"user_id", bob.userId}, {"reason", "rude"}},
        QJsonObject{{"kind", "user"}, {"user_id", bob.userId}, {"reason", "spam"}, {"words", QString(501, 'w')}},
        QJsonObject{{"kind", "planet"}, {"reason", "spam"}}}) {
    EXPECT_EQ(call("POST", "/v1/reports", bad, ann.access).code(), "VALIDATION_FAILED");
  }
  service->setReportsLimited(true);
  EXPECT_EQ(
      call("POST", "/v1/reports", {{"kind", "server"}, {"server_id", "s"}, {"reason", "spam"}}, ann.access).code(),
      "REPORTS_LIMITED");
  // Only the first report remains; the six refused after it, the limited one included, left no
  // trace.
  EXPECT_EQ(service->reportsOf(ann.userId).size(), 1) << "nothing refused is kept";
}

}  // namespace
}  // namespace ravok::devservice::test
