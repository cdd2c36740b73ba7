// Request shapes and reply reading of the conversation, invite, friend, block, call, attachment,
// avatar, server invite, notification level, read position, report and feedback clients.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>
#include <QTimeZone>

#include "api_test_support.h"
#include "core/network/attachment_api.h"
#include "core/network/calls_api.h"
#include "core/network/conversation_api.h"
#include "core/network/friend_api.h"
#include "core/network/invite_api.h"
#include "core/network/report_api.h"
#include "core/network/server_invite_api.h"

using namespace ravok;
using namespace ravok::network;
using test::js;
using test::RequestShape;

namespace {

// Gives these tests their own suite name. GoogleTest builds a new fixture for each test, so
// replies and logged requests don't carry over from one to the next.
class ResourceApiTest : public test::ApiFixture {};

// No reply is set, so the fixture's fallback answers 200 with an empty object. Some calls, such as
// the attachment grant, can't read that as their result; expectShapes ignores such failures and
// checks what was sent.
TEST_F(ResourceApiTest, RequestShapes) {
  // A direct conversation and a group go to the same path. The body tells them apart: one names a
  // participant_id, the other has a type, a name and member_ids.
  ConversationApi conversations(*api);
  // The token is escaped into one path segment: the slash in "a/b c" becomes %2F and the blank
  // %20, so it can't add a segment of its own.
  InviteApi invites(*api);
  FriendApi friends(*api);
  BlockApi blocks(*api);
  CallsApi calls(*api);
  VoiceChannelApi voice(*api);
  // A mint without a server leaves server_id out of the body instead of sending null, as the chat
  // entry shows. The thumbnail size is sent even when it is 0.
  AttachmentApi attachments(*api);
  ChannelAttachmentApi channelAttachments(*api);
  AvatarApi avatars(*api);
  // Codes are brought to one form before they enter the path: "abc-defg " loses its trailing blank
  // and gains capitals, "ABCDEFG" gains its dash, and both become ABC-DEFG.
  ServerInviteApi serverInvites(*api);
  NotificationLevelApi levels(*api);
  ReadPositionApi positions(*api);
  ReportApi reports(*api);
  FeedbackApi feedback(*api);
  // Undefined is what lastBody gives for an empty body. It differs from a JSON null, so these
  // entries would fail if a call sent "null" or an empty object.
  const QJsonValue none(QJsonValue::Undefined);
  // The lambdas are coroutines that reach their captures through the closure object, so that
  // object must outlive the call. The array keeps each closure alive while expectShapes awaits it.
  const RequestShape shapes[] = {
      {"direct conversation", [&]() -> QCoro::Task<void> { co_await conversations.createConversation("u2"); }, "POST",
       "/v1/conversations", js(R"({"participant_id":"u2"})")},
      {"group",
       [&]() -> QCoro::Task<void> {
         // The group's name travels as the Base64 of its bytes: "Tea" becomes VGVh, and the rename
         // below sends "Ça", the UTF-8 bytes C3 87 61, as w4dh.
         const QStringList members{"u2", "u3"};
         co_await conversations.createGroup(QByteArray("Tea"), members);
       },
       "POST", "/v1/conversations", js(R"({"type":"group","group_name_enc":"VGVh","member_ids":["u2","u3"]})")},
      {"remove member", [&]() -> QCoro::Task<void> { co_await conversations.removeMember("c1", "u2"); }, "DELETE",
       "/v1/conversations/c1/members/u2", none},
      {"rename group", [&]() -> QCoro::Task<void> { co_await conversations.updateGroupName("c1", QByteArray("Ça")); },
       "PUT", "/v1/conversations/c1", js(R"({"group_name_enc":"w4dh"})")},
      {"create invite", [&]() -> QCoro::Task<void> { co_await invites.createInvite("c1"); }, "POST",
       "/v1/conversations/c1/invite", none},
      {"accept invite escapes the token", [&]() -> QCoro::Task<void> { co_await invites.acceptInvite("a/b c"); },
       "POST", "/v1/invites/a%2Fb%20c/accept", none},
      {"friend request trims", [&]() -> QCoro::Task<void> { co_await friends.sendRequest("  ada "); }, "POST",
       "/v1/friends/requests", js(R"({"username":"ada"})")},
      {"friend request by id", [&]() -> QCoro::Task<void> { co_await friends.sendRequestById("u9"); }, "POST",
       "/v1/friends/requests/by-id", js(R"({"user_id":"u9"})")},
      {"decline", [&]() -> QCoro::Task<void> { co_await friends.decline("u9"); }, "POST",
       "/v1/friends/requests/u9/decline", none},
      {"cancel", [&]() -> QCoro::Task<void> { co_await friends.cancel("u9"); }, "DELETE", "/v1/friends/requests/u9",
       none},
      {"unfriend", [&]() -> QCoro::Task<void> { co_await friends.unfriend("u9"); }, "DELETE", "/v1/friends/u9", none},
      {"block", [&]() -> QCoro::Task<void> { co_await blocks.block("u9"); }, "PUT", "/v1/users/me/blocks/u9", none},
      {"call token", [&]() -> QCoro::Task<void> { co_await calls.getToken("c1"); }, "POST", "/v1/calls/token",
       js(R"({"conversation_id":"c1"})")},
      {"decline call", [&]() -> QCoro::Task<void> { co_await calls.decline("k1", "u2", "c1"); }, "POST",
       "/v1/calls/decline", js(R"({"call_id":"k1","conversation_id":"c1","to_user":"u2"})")},
      {"voice token", [&]() -> QCoro::Task<void> { co_await voice.getToken("ch1"); }, "POST",
       "/v1/channels/ch1/voice-token", none},
      {"mint for a channel",
       [&]() -> QCoro::Task<void> { co_await attachments.mint("image", QStringLiteral("s1"), 1000, "com", 200); },
       "POST", "/v1/attachments/mint",
       js(R"({"surface":"com","kind":"image","size":1000,"thumb_size":200,"server_id":"s1"})")},
      {"mint for a chat", [&]() -> QCoro::Task<void> { co_await attachments.mint("file", std::nullopt, 9, "dm", 0); },
       "POST", "/v1/attachments/mint", js(R"({"surface":"dm","kind":"file","size":9,"thumb_size":0})")},
      {"remint parts",
       [&]() -> QCoro::Task<void> {
         const QList<qint64> parts{2, 5};
         co_await attachments.remintParts("a1", parts);
       },
       "POST", "/v1/attachments/a1/parts", js(R"({"parts":[2,5]})")},
      {"commit keeps the order",
       [&]() -> QCoro::Task<void> {
         // Part 2 stands before part 1 on purpose. Arrays compare in order, though object keys
         // don't, so a client that sorted the parts would fail here.
         const QList<UploadedPart> parts{{2, "e2"}, {1, "e1"}};
         co_await attachments.commit("a1", parts);
       },
       "POST", "/v1/attachments/a1/commit",
       js(R"({"parts":[{"part_number":2,"etag":"e2"},{"part_number":1,"etag":"e1"}]})")},
      {"abandon", [&]() -> QCoro::Task<void> { co_await attachments.abandon("a1"); }, "POST",
       "/v1/attachments/a1/abandon", none},
      {"grant",
       [&]() -> QCoro::Task<void> {
         const QStringList keys{"k1"};
         co_await attachments.grant(keys);
       },
       "POST", "/v1/attachments/grant", js(R"({"storage_keys":["k1"]})")},
      {"copy", [&]() -> QCoro::Task<void> { co_await attachments.copy("k1", ""); }, "POST", "/v1/attachments/copy",
       js(R"({"source_key":"k1","source_thumb_key":""})")},
      {"channel grant",
       [&]() -> QCoro::Task<void> {
         // The body matches that of the grant above; the channel id goes into the path instead.
         const QStringList keys{"k1"};
         co_await channelAttachments.grant("ch1", keys);
       },
       "POST", "/v1/channels/ch1/attachments/grant", js(R"({"storage_keys":["k1"]})")},
      {"server icon", [&]() -> QCoro::Task<void> { co_await avatars.deleteIcon(FaceKind::server, "s1"); }, "DELETE",
       "/v1/servers/s1/icon", none},
      {"preview normalises", [&]() -> QCoro::Task<void> { co_await serverInvites.preview("abc-defg "); }, "GET",
       "/v1/invites/ABC-DEFG", none},
      {"redeem", [&]() -> QCoro::Task<void> { co_await serverInvites.redeem("ABCDEFG"); }, "POST",
       "/v1/invites/ABC-DEFG/redeem", none},
      {"renew code", [&]() -> QCoro::Task<void> { co_await serverInvites.regenerate("s1"); }, "POST",
       "/v1/servers/s1/invites", none},
      {"channel level inherit",
       [&]() -> QCoro::Task<void> { co_await levels.setChannelLevel("ch1", NotificationLevel::inherit); }, "PUT",
       "/v1/channels/ch1/notification-level", js(R"({"level":"inherit"})")},
      {"server level", [&]() -> QCoro::Task<void> { co_await levels.getServerLevel("s1"); }, "GET",
       "/v1/servers/s1/notification-level", none},
      {"read position", [&]() -> QCoro::Task<void> { co_await positions.setReadPosition("ch1", 77); }, "PUT",
       "/v1/channels/ch1/read-position", js(R"({"last_read_message_id":77})")},
      {"feedback",
       [&]() -> QCoro::Task<void> { co_await feedback.send(FeedbackType::idea, "   ", FeedbackOrigin::thisApp()); },
       "POST", "/v1/feedback", js(R"({"type":"idea","words":"","app_version":"1.0.11","platform":"linux"})")},
  };
  // The feedback entry pins the version and platform that FeedbackOrigin::thisApp gives, so it has
  // to change along with them. Its blank words are sent as an empty text, whereas a report leaves
  // blank words out.
  expectShapes(shapes);
}

// Bodies are built by plain functions, so this test needs neither the fixture nor a responder.
TEST(ReportBodies, TargetsWordsAndEvidence) {
  // The time is 12:00:00.005 at an offset of 3600 seconds, so the bodies must carry 11:00:00.005Z,
  // in UTC and with the milliseconds kept.
  ReportEvidenceItem item{"u2",
                          QStringLiteral("bob"),
                          QStringLiteral("Bob"),
                          QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 5), QTimeZone(3600)),
                          "hi",
                          {}};
  struct Case {
    const char* name;
    // The kind in the body follows from which target is held: a server, a message, or a user,
    // where the true flag in the first case makes it a "bot".
    ReportTarget target;
    QList<ReportEvidenceItem> evidence;
    // Trimmed before sending: " bad " goes as "bad", and two blanks leave the key out.
    QString words;
    QJsonValue body;
  };
  // For a message the place decides the fields. Channel and secret ones carry channel_id, a direct
  // one conversation_id, and the sender is sent for secret and direct messages but left out for a
  // channel. Empty evidence adds no key.
  const Case cases[] = {
      {"bot", ReportedUser{"b1", true}, {}, "  ", js(R"({"kind":"bot","user_id":"b1","reason":"spam"})")},
      {"server",
       ReportedServer{"s1"},
       {},
       " bad ",
       js(R"({"kind":"server","server_id":"s1","reason":"spam","words":"bad"})")},
      {"channel message",
       ReportedMessage{ReportPlace::channel, "ch1", "42", "u2"},
       {},
       "",
       js(R"({"kind":"message","message":{"place":"channel","channel_id":"ch1","message_id":"42"},"reason":"spam"})")},
      {"secret message",
       ReportedMessage{ReportPlace::secret, "ch1", "m1", "u2"},
       {},
       "",
       js(R"({"kind":"message","message":{"place":"secret","channel_id":"ch1","message_id":"m1","sender_id":"u2"},
              "reason":"spam"})")},
      {"direct message with evidence",
       ReportedMessage{ReportPlace::direct, "c1", "m1", "u2"},
       {item},
       "",
       js(R"({"kind":"message","message":{"place":"direct","conversation_id":"c1","message_id":"m1","sender_id":"u2"},
              "reason":"spam","evidence":[{"sender_id":"u2","sender_username":"bob",
              "sent_at":"2024-03-01T11:00:00.005Z","text":"hi"}]})")},
  };
  // Both sides are parsed values, so key order and the line breaks inside the raw strings don't
  // count.
  for (const Case& c : cases)
    EXPECT_EQ(QJsonValue(reportBody(c.target, c.evidence, ReportReason::spam, c.words)), c.body) << c.name;
  // Attachments appear in the JSON once there are some, and an unset username drops its key. The
  // direct message case above shows the opposite of both.
  item.attachments = {"a.png"};
  item.senderUsername.reset();
  EXPECT_EQ(QJsonValue(item.toJson()),
            js(R"({"sender_id":"u2","sent_at":"2024-03-01T11:00:00.005Z","text":"hi","attachments":["a.png"]})"));
  EXPECT_EQ(wireName(ReportReason::childSafety), "child_safety");
}

TEST_F(ResourceApiTest, ConversationAndFriendReplies) {
  ConversationApi conversations(*api);
  // Three groups differ in how their names fail to decode, and none of them may fail the list: a
  // damaged name costs just the name.
  answer(R"({"conversations":[{"id":"c1","conv_type":"group","created_at":"2024-01-01T00:00:00Z",
      "group_name_enc":"%%%","peer_deleted":"true","last_activity_ts":1700000000000},
      {"id":"c2","conv_type":"group","created_at":"2024-01-01T00:00:00Z","group_name_enc":"ICAg"},
      {"id":"c3","conv_type":"group","created_at":"2024-01-01T00:00:00Z","group_name_enc":"/w=="}]})");
  const auto list = test::await(conversations.listConversations());
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].groupName(), std::nullopt);  // not Base64
  // The text "true" is not the boolean, and reads as false without failing the record.
  EXPECT_FALSE(list[0].peerDeleted);
  // The timestamp counts milliseconds since the epoch, not seconds.
  EXPECT_EQ(list[0].lastActivity->toMSecsSinceEpoch(), 1700000000000);
  EXPECT_EQ(list[1].groupName(), std::nullopt);  // blanks only
  // The Base64 text is the single byte FF, which is not valid UTF-8. Decoding puts the replacement
  // character in its place instead of giving no name.
  EXPECT_EQ(list[2].groupName(), QString(QChar::ReplacementCharacter));
  // The conversations key is required, so an empty object is an error and not an empty list.
  answer(R"({})");
  EXPECT_THROW(test::await(conversations.listConversations()), ReplyFormatError);
  // An unreadable creation time fails a conversation. A friend request with the same trouble,
  // further down, just loses its time.
  answer(R"({"conversations":[{"id":"c1","conv_type":"direct","created_at":"not a time"}]})");
  EXPECT_THROW(test::await(conversations.listConversations()), ReplyFormatError);

  FriendApi friends(*api);
  // A 200 with no body set stands for an empty answer, which the friend and block lists read as no
  // entries and a sent request reads as "pending".
  reply = [](const test::HttpRequest&) {
    test::HttpResponse r;
    r.status = 200;
    return r;
  };
  EXPECT_TRUE(test::await(friends.listFriends()).isEmpty());
  EXPECT_EQ(test::await(friends.sendRequest("ada")), "pending");
  // The temporary client lives until the end of the full expression, and the await finishes inside
  // it, so the task doesn't outlast its client.
  EXPECT_TRUE(test::await(BlockApi(*api).list()).isEmpty());
  answer(R"({"incoming":[{"user_id":"u1","created_at":"garbage"}]})");
  const auto requests = test::await(friends.listRequests());
  ASSERT_EQ(requests.incoming.size(), 1);
  EXPECT_FALSE(requests.incoming[0].createdAt);
  EXPECT_TRUE(requests.outgoing.isEmpty());
  answer(R"({"state":"accepted"})");
  EXPECT_EQ(test::await(friends.sendRequestById("u1")), "accepted");
  answer(R"({"token":"t","invite_url":"https://x/i/t"})");
  EXPECT_EQ(test::await(InviteApi(*api).createInvite("c1")).inviteUrl, "https://x/i/t");
  // The token is required even though the address is there.
  answer(R"({"invite_url":"https://x/i/t"})");
  EXPECT_THROW(test::await(InviteApi(*api).createInvite("c1")), ReplyFormatError);
}

TEST_F(ResourceApiTest, CallTokensAndVoiceRefusals) {
  CallsApi calls(*api);
  // The expiry lies in the past and the reply still reads: the time is parsed, not compared with a
  // clock.
  answer(R"({"livekit_url":"wss://sfu","livekit_token":"t","expires_at":"2000-01-01T00:00:00Z",
      "ice_servers":[{"urls":["stun:a"]},{"urls":["turn:b"],"username":"u","credential":"c"}]})");
  const auto token = test::await(calls.getToken("c1"));
  ASSERT_EQ(token.iceServers.size(), 2);
  // Username and credential are optional for an ICE server; the first entry has neither.
  EXPECT_FALSE(token.iceServers[0].username);
  EXPECT_EQ(token.iceServers[1].credential, "c");
  // Each sample spoils one thing: the expiry missing, the expiry unreadable, a server that is no
  // object, and urls given as a text instead of a list. One bad server fails the whole token.
  for (
      const char* broken :
      {R"({"livekit_url":"u","livekit_token":"t","ice_servers":[]})",
       R"({"livekit_url":"u","livekit_token":"t","ice_servers":[],"expires_at":"x"})",
       R"({"livekit_url":"u","livekit_token":"t","ice_servers":["stun:a"],"expires_at":"2000-01-01T00:00:00Z"})",
       R"({"livekit_url":"u","livekit_token":"t","ice_servers":[{"urls":"stun:a"}],"expires_at":"2000-01-01T00:00:00Z"})"}) {
    answer(broken);
    EXPECT_THROW(test::await(calls.getToken("c1")), ReplyFormatError) << broken;
  }

  VoiceChannelApi voice(*api);
  // A refusal with a known code becomes an exception of its own, so a caller can tell a full room
  // from a missing channel without looking at codes.
  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(409, "ROOM_FULL"); };
  EXPECT_THROW(test::await(voice.getToken("ch")), VoiceChannelFullException);
  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(404, "CHANNEL_NOT_FOUND"); };
  EXPECT_THROW(test::await(voice.getToken("ch")), VoiceChannelGoneException);
  // A 409 without a body has no ROOM_FULL code to go by, so it must reach the caller as an
  // ApiException that still carries the status.
  reply = [](const test::HttpRequest&) {
    test::HttpResponse r;
    r.status = 409;
    return r;
  };
  try {
    test::await(voice.getToken("ch"));
    FAIL();
  } catch (const ApiException& e) {
    EXPECT_EQ(e.statusCode(), 409);
  }
  // A code with no exception of its own passes on as an ApiException.
  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(403, "FORBIDDEN"); };
  EXPECT_THROW(test::await(voice.getToken("ch")), ApiException);
}

TEST_F(ResourceApiTest, AttachmentRepliesAndPictures) {
  AttachmentApi attachments(*api);
  // The reply names no thumbnail, part size or parts, and these read as none, 0 and an empty list.
  // The original itself is required, as the next reply shows.
  answer(
      R"({"attachment_id":"a1","expires_at":"2030-01-01T00:00:00Z","original":{"storage_key":"k","upload_url":"u"}})");
  const auto minted = test::await(attachments.mint("file", std::nullopt, 1, "dm", 0));
  EXPECT_FALSE(minted.thumbnail);
  EXPECT_EQ(minted.original.partSize, 0);
  EXPECT_TRUE(minted.original.parts.isEmpty());
  answer(R"({"attachment_id":"a1","expires_at":"2030-01-01T00:00:00Z"})");
  EXPECT_THROW(test::await(attachments.mint("file", std::nullopt, 1, "dm", 0)), ReplyFormatError);
  // An empty thumbnail key reads as no thumbnail, so callers needn't test for an empty text as
  // well.
  answer(R"({"attachment_id":"a","expires_at":"2030-01-01T00:00:00Z","storage_key":"k2","thumb_storage_key":""})");
  EXPECT_FALSE(test::await(attachments.copy("k", "")).thumbStorageKey);
  // The two grants treat the same empty object differently: the attachment client fails on the
  // missing list, and the channel client reads it as no blobs.
  answer(R"({})");
  EXPECT_THROW(test::await(attachments.grant(QStringList{"k"})), ReplyFormatError);
  EXPECT_TRUE(test::await(ChannelAttachmentApi(*api).grant("ch", QStringList{"k"})).isEmpty());
  answer(R"({"blobs":[{"url":"u","key":"AAEC","storage_key":"k","expires_at":"2030-01-01T00:00:00Z"}]})");
  const auto granted = test::await(ChannelAttachmentApi(*api).grant("ch", QStringList{"k"}));
  ASSERT_EQ(granted.size(), 1);
  // AAEC is the Base64 of the bytes 00 01 02.
  EXPECT_EQ(granted[0].key, QByteArray::fromHex("000102"));
  // A key that can't be decoded fails the reply, unlike an undecodable group name, which reads as
  // none.
  answer(R"({"blobs":[{"url":"u","key":"***","storage_key":"k","expires_at":"2030-01-01T00:00:00Z"}]})");
  EXPECT_THROW(test::await(ChannelAttachmentApi(*api).grant("ch", QStringList{"k"})), ReplyFormatError);

  AvatarApi avatars(*api);
  // The handler captures this by reference, so assigning a new status changes the next answer
  // without replacing the handler. The handler is stored in the fixture and must not run once this
  // test body has returned.
  int status = 200;
  reply = [&](const test::HttpRequest&) {
    test::HttpResponse r;
    r.status = status;
    if (status == 200) r.body = "JPEG";
    return r;
  };
  // An empty version counts as no version, so no If-None-Match header goes out.
  auto fetched = test::await(avatars.fetchPicture(FaceKind::user, "u1", QString()));
  EXPECT_EQ(fetched.status, AvatarFetchStatus::found);
  EXPECT_EQ(fetched.bytes, "JPEG");
  EXPECT_FALSE(last().hasHeader("if-none-match"));
  EXPECT_EQ(last().target, "/v1/users/u1/avatar");
  status = 304;
  EXPECT_EQ(test::await(avatars.fetchPicture(FaceKind::group, "g1", QStringLiteral("v7"))).status,
            AvatarFetchStatus::notModified);
  // The bare version v7 is wrapped in double quotes, the form HTTP requires of an entity tag.
  EXPECT_EQ(last().header("if-none-match"), "\"v7\"");
  // A missing picture is an ordinary result, just as an unchanged one is, while the 500 below is
  // thrown.
  status = 404;
  EXPECT_EQ(test::await(avatars.fetchPicture(FaceKind::server, "s1", std::nullopt)).status,
            AvatarFetchStatus::notFound);
  status = 500;
  EXPECT_THROW(test::await(avatars.fetchPicture(FaceKind::user, "u1", std::nullopt)), ApiException);

  status = 200;
  // Clears the fetches from the log so that the count at the end of the test covers the uploads
  // alone.
  responder.clearRequests();
  test::await(avatars.uploadAvatar(QByteArray("\xff\xd8jpeg")));
  EXPECT_EQ(last().method, "PUT");
  EXPECT_EQ(last().header("content-type"), "image/jpeg");
  EXPECT_EQ(last().header("content-length"), "6");
  EXPECT_EQ(last().body, QByteArray("\xff\xd8jpeg"));
  // A user's picture has no icon path, so this kind is a wrong argument and not a refusal by the
  // service.
  try {
    test::await(avatars.uploadIcon(FaceKind::user, "u1", QByteArray("x")));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "a user's picture is an avatar, not an icon");
  }
  // The one request is the avatar upload; the refused icon was never sent.
  EXPECT_EQ(responder.requests().size(), 1);
}

TEST_F(ResourceApiTest, InvitesLevelsAndReadPositions) {
  ServerInviteApi invites(*api);
  // Six characters where a code has seven. The code is checked before sending, so the log stays
  // empty.
  EXPECT_THROW(test::await(invites.preview("ABC-DEF")), InvalidInviteCode);
  EXPECT_TRUE(responder.requests().isEmpty());
  EXPECT_STREQ(InvalidInviteCode().what(), "That doesn't look like an invite code.");
  answer(R"({"server_id":"s1"})");
  const auto preview = test::await(invites.preview("abc-defg"));
  // A reply with just the server id is enough for a preview, and the missing member count reads as
  // 0.
  EXPECT_EQ(preview.memberCount, 0);
  EXPECT_EQ(preview.subtitleIn(l10n::AppLocalizations::lookup("en")), "0 members");
  EXPECT_EQ(preview.subtitleIn(l10n::AppLocalizations::lookup("tr")), QString::fromUtf8("0 üye"));
  // English needs the singular for 1 and the plural for 0, while the Turkish noun keeps one form
  // after both numbers.
  EXPECT_EQ((ServerInvitePreview{"s", "", 1}).subtitleIn(l10n::AppLocalizations::lookup("en")), "1 member");
  EXPECT_EQ((ServerInvitePreview{"s", "", 1}).subtitleIn(l10n::AppLocalizations::lookup("tr")),
            QString::fromUtf8("1 üye"));
  answer(R"({"id":"s1","created_at":"2024-01-01T00:00:00Z","joined":true})");
  EXPECT_TRUE(test::await(invites.redeem("ABC-DEFG")).joined);

  NotificationLevelApi levels(*api);
  struct Case {
    const char* reply;
    NotificationLevel level;
    bool inherited;
  };
  // Both "inherit" and the unknown "loud" read as mentionsOnly. The inherited flag comes from its
  // own field, so the level "inherit" alone leaves it false.
  const Case cases[] = {
      {R"({"level":"every_message"})", NotificationLevel::everyMessage, false},
      {R"({"level":"never","inherited":true})", NotificationLevel::never, true},
      {R"({"level":"mentions_only"})", NotificationLevel::mentionsOnly, false},
      {R"({"level":"inherit"})", NotificationLevel::mentionsOnly, false},
      {R"({"level":"loud"})", NotificationLevel::mentionsOnly, false},
  };
  for (const Case& c : cases) {
    answer(c.reply);
    const auto state = test::await(levels.getChannelLevel("ch"));
    EXPECT_EQ(state.level, c.level) << c.reply;
    EXPECT_EQ(state.inherited, c.inherited) << c.reply;
  }
  // An unknown text falls back to a level, but a level that is no text fails the read.
  answer(R"({"level":3})");
  EXPECT_THROW(test::await(levels.getServerLevel("s")), ReplyFormatError);

  // Two spies stand for two independent listeners: one successful write must reach each of them
  // once.
  QSignalSpy first(&levels, &NotificationLevelApi::changed);
  QSignalSpy second(&levels, &NotificationLevelApi::changed);
  answer("{}");
  test::await(levels.setServerLevel("s", NotificationLevel::never));
  EXPECT_EQ(first.size(), 1);
  EXPECT_EQ(second.size(), 1);
  reply = [](const test::HttpRequest&) { return test::HttpResponse::error(403, "FORBIDDEN"); };
  EXPECT_THROW(test::await(levels.setChannelLevel("c", NotificationLevel::never)), ApiException);
  // A refused write announces nothing, so the count stays at the 1 from the successful write.
  EXPECT_EQ(first.size(), 1);

  ReadPositionApi positions(*api);
  answer(R"({"positions":[{"channel_id":"c1","latest_message_id":9}]})");
  const auto list = test::await(positions.listReadPositions("s1"));
  ASSERT_EQ(list.size(), 1);
  // A channel without a last read message reads as none, not as message 0. The channel id is
  // required, as the last reply shows.
  EXPECT_FALSE(list[0].lastReadMessageId);
  EXPECT_EQ(list[0].latestMessageId, 9);
  answer(R"({"positions":[{"latest_message_id":9}]})");
  EXPECT_THROW(test::await(positions.listReadPositions("s1")), ReplyFormatError);
}

}  // namespace
