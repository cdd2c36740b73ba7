// The router's pure decisions: receipts, conversation and membership events, device and
// friendship events, each as a table of cases.

#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/base/json_read.h"
#include "core/sync/conversation_events.h"
#include "core/sync/people_events.h"

namespace ravok::sync {
namespace {

// Small times are easy to tell apart: at(1) is passed where the payload's own time has to win,
// at(77) where the fallback itself is checked.
QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// Each row reads its payload into an envelope and compares the whole ReceiptEffects, so an extra
// effect fails a row just as a missing one does.
TEST(RouterDecisionsTest, Receipts) {
  struct Row {
    const char* name;
    QJsonObject payload;
    ReceiptLocalState local;
    ReceiptEffects expected;
  };
  // The fraction tells truncation from rounding: 50.7 has to come out as 50, and rounding would
  // give 51.
  const QJsonObject scopedRead{{"status", "read"}, {"conversation_id", "c"}, {"timestamp", 50.7}};
  const QJsonObject scopedDelivered{{"status", "delivered"}, {"conversation_id", "c"}, {"timestamp", 50}};
  // A receipt with a conversation id moves a watermark and needs a non-empty own id; one without
  // moves a single message, and for delivered alone. Turning receipts off (the false after "me")
  // drops a scoped read but keeps a scoped delivered. Rows that give just {"me"} leave that flag
  // at its default, which acts as receipts on.
  const Row rows[] = {
      {"another status", {{"status", "seen"}, {"conversation_id", "c"}, {"timestamp", 5}}, {"me"}, {}},
      {"scoped delivered",
       scopedDelivered,
       {"me"},
       {ReceiptWatermarkApply{ReceiptWatermarkKind::delivered, "c", "me", 50}, std::nullopt, std::nullopt}},
      {"scoped read, time truncated",
       scopedRead,
       {"me"},
       {ReceiptWatermarkApply{ReceiptWatermarkKind::read, "c", "me", 50}, std::nullopt, std::nullopt}},
      {"scoped read with receipts off", scopedRead, {"me", false}, {}},
      {"scoped delivered with receipts off",
       scopedDelivered,
       {"me", false},
       {ReceiptWatermarkApply{ReceiptWatermarkKind::delivered, "c", "me", 50}, std::nullopt, std::nullopt}},
      {"scoped without own id", scopedDelivered, {std::nullopt}, {}},
      {"scoped with an empty own id", scopedDelivered, {QString()}, {}},
      {"per message delivered",
       {{"status", "delivered"}, {"message_id", "m"}, {"timestamp", 9}},
       {"me"},
       {std::nullopt, "m", 9}},
      {"per message delivered, no time",
       {{"status", "delivered"}, {"message_id", "m"}},
       {"me"},
       {std::nullopt, "m", std::nullopt}},
      {"per message read", {{"status", "read"}, {"message_id", "m"}, {"timestamp", 9}}, {"me"}, {}},
      {"delivered without a message", {{"status", "delivered"}}, {"me"}, {}},
      {"an empty conversation id is not scoped",
       {{"status", "delivered"}, {"conversation_id", ""}, {"message_id", "m"}, {"timestamp", 9}},
       {"me"},
       {std::nullopt, "m", 9}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(handleReceipt(ReceiptEnvelope::read(r.payload), r.local), r.expected) << r.name;
  }
  // A time of the wrong type is refused while reading, unlike a missing time, which the table
  // accepts and passes on as none.
  EXPECT_THROW(ReceiptEnvelope::read({{"status", "read"}, {"timestamp", "5"}}), ReplyFormatError);
}

// One envelope is decided from both ends and under several local states. The state holds the own
// user id, whether the conversation is stored already, and the time used when the payload has
// none.
TEST(RouterDecisionsTest, DirectCreated) {
  const QJsonObject payload{{"conversation_id", "c"},
                            {"created_by", "me"},
                            {"created_by_username", "mine"},
                            {"participant_id", "p"},
                            {"participant_username", "  peer  "},
                            {"participant_display_name", "Peer"},
                            {"created_at", "2026-01-02T03:04:05Z"},
                            {"message_id", "e1"}};
  const DirectCreatedEnvelope envelope = DirectCreatedEnvelope::read(payload);
  // The creator comes with no display name, so that field stays empty rather than repeating the
  // username; the participant's username loses its surrounding spaces.
  const QList<UserIdentityUpsert> upserts{{"me", "mine", std::nullopt}, {"p", "peer", "Peer"}};

  DirectCreatedEffects mine = handleDirectCreated(envelope, {"me", false, at(1)});
  EXPECT_EQ(mine.upserts, upserts);
  ASSERT_TRUE(mine.insert);
  EXPECT_EQ(mine.insert->peerUserId, "p");
  // The conversation is named after the trimmed username "peer", not the display name "Peer".
  EXPECT_EQ(mine.insert->peerName, "peer");
  EXPECT_EQ(mine.insert->lastMessageAt, QDateTime::fromString("2026-01-02T03:04:05Z", Qt::ISODate));
  EXPECT_EQ(mine.acknowledge, "e1");

  // Seen by the participant, the same payload names the creator as the peer.
  DirectCreatedEffects theirs = handleDirectCreated(envelope, {"p", false, at(1)});
  EXPECT_EQ(theirs.insert->peerUserId, "me");
  EXPECT_EQ(theirs.insert->peerName, "mine");

  // Stored already: only the names, and acknowledged (else it came back at every connection).
  EXPECT_EQ(handleDirectCreated(envelope, {"me", true, at(1)}), (DirectCreatedEffects{upserts, {}, "e1"}));
  // Nobody signed in: only the names, not acknowledged.
  EXPECT_EQ(handleDirectCreated(envelope, {std::nullopt, false, at(1)}), (DirectCreatedEffects{upserts, {}, {}}));

  // Without created_at the local time takes its place, so the new conversation still has a time to
  // sort by.
  QJsonObject noTime = payload;
  noTime.remove("created_at");
  EXPECT_EQ(handleDirectCreated(DirectCreatedEnvelope::read(noTime), {"me", false, at(77)}).insert->lastMessageAt,
            at(77));
  // A payload without the participant has no effects at all: even the creator's names are dropped,
  // and e1 is not acknowledged.
  QJsonObject noPeer = payload;
  noPeer.remove("participant_id");
  EXPECT_EQ(handleDirectCreated(DirectCreatedEnvelope::read(noPeer), {"me", false, at(1)}), DirectCreatedEffects{});
}

// The name arrives as base64 text and is trimmed after decoding. Blank text, invalid base64, a
// number and an empty string all give no name, so a caller has one case to handle instead of an
// error.
TEST(RouterDecisionsTest, GroupNamesDecodeOrGiveNone) {
  EXPECT_EQ(decodeGroupName(QString::fromLatin1(QByteArray("  Trio ").toBase64())), "Trio");
  EXPECT_EQ(decodeGroupName(QString::fromLatin1(QByteArray("   ").toBase64())), std::nullopt);
  EXPECT_EQ(decodeGroupName("not base64!"), std::nullopt);
  EXPECT_EQ(decodeGroupName(5), std::nullopt);
  EXPECT_EQ(decodeGroupName(""), std::nullopt);
}

// Members come from the payload's list first, then from the list in the local state, and last from
// a guess. The authoritative flag tells the first two apart from the guess.
TEST(RouterDecisionsTest, GroupCreated) {
  const QString name = QString::fromLatin1(QByteArray("Trio").toBase64());
  // The empty id and the number in member_ids are skipped without failing the event, which leaves
  // "a" and "me".
  QJsonObject payload{{"conversation_id", "g"},
                      {"created_by", "a"},
                      {"created_by_username", "ann"},
                      {"group_name_enc", name},
                      {"created_at", "2026-01-02T03:04:05Z"},
                      {"member_ids", QJsonArray{"a", "", 5, "me"}},
                      {"message_id", "e"}};
  GroupCreatedEffects listed = handleGroupCreated(GroupCreatedEnvelope::read(payload), {"me", false, at(1), {}});
  ASSERT_TRUE(listed.insert);
  EXPECT_EQ(listed.insert->memberIds, (QStringList{"a", "me"}));
  EXPECT_TRUE(listed.insert->authoritative);
  EXPECT_EQ(listed.insert->groupName, "Trio");
  EXPECT_EQ(listed.acknowledge, "e");

  // With no list in the payload, the one in the local state is used and still counts as
  // authoritative.
  payload.remove("member_ids");
  const GroupCreatedEnvelope bare = GroupCreatedEnvelope::read(payload);
  GroupCreatedEffects fetched = handleGroupCreated(bare, {"me", false, at(1), QStringList{"a", "b", "me"}});
  EXPECT_EQ(fetched.insert->memberIds, (QStringList{"a", "b", "me"}));
  EXPECT_TRUE(fetched.insert->authoritative);

  // With neither list, the creator and the own user are the members known to belong, so the result
  // is marked as not authoritative.
  GroupCreatedEffects guessed = handleGroupCreated(bare, {"me", false, at(1), std::nullopt});
  EXPECT_EQ(guessed.insert->memberIds, (QStringList{"a", "me"}));
  EXPECT_FALSE(guessed.insert->authoritative);
  // When the own user is the creator, the guess holds that id once, not twice.
  EXPECT_EQ(handleGroupCreated(bare, {"a", false, at(1), std::nullopt}).insert->memberIds, QStringList{"a"});

  // Stored already: the new name only, and acknowledged.
  const GroupCreatedEffects stored = handleGroupCreated(bare, {"me", true, at(1), {}});
  EXPECT_EQ(stored.rename, (GroupNameUpdate{"g", "Trio"}));
  EXPECT_FALSE(stored.insert);
  EXPECT_EQ(stored.acknowledge, "e");

  // A name that can't be decoded doesn't stop the group from being inserted; it is stored without
  // one.
  payload["group_name_enc"] = "%%%";
  EXPECT_EQ(handleGroupCreated(GroupCreatedEnvelope::read(payload), {"me", false, at(1), {}}).insert->groupName,
            std::nullopt);
}

TEST(RouterDecisionsTest, GroupUpdated) {
  const QString name = QString::fromLatin1(QByteArray("New").toBase64());
  const auto decide = [](const QJsonObject& payload, bool exists) {
    return handleGroupUpdated(GroupUpdatedEnvelope::read(payload), exists);
  };
  // An update for a group that isn't stored does nothing and leaves the event unacknowledged.
  EXPECT_EQ(decide({{"conversation_id", "g"}, {"group_name_enc", name}, {"message_id", "e"}}, false),
            GroupUpdatedEffects{});
  EXPECT_EQ(decide({{"conversation_id", "g"}, {"group_name_enc", name}, {"message_id", "e"}}, true),
            (GroupUpdatedEffects{GroupNameUpdate{"g", "New"}, {}, "e"}));
  // An icon that is present but null is a change, a stamp with no value. The name case above has
  // no icon key and gives no stamp, so the two must stay distinct when reading.
  EXPECT_EQ(decide({{"conversation_id", "g"}, {"icon", QJsonValue::Null}, {"message_id", "e"}}, true),
            (GroupUpdatedEffects{{}, GroupIconStamp{"g", std::nullopt}, "e"}));
  EXPECT_EQ(decide({{"conversation_id", "g"}, {"icon", "s1"}}, true),
            (GroupUpdatedEffects{{}, GroupIconStamp{"g", "s1"}, {}}));
  // The one change in this payload can't be decoded, so nothing is left to apply and "e" isn't
  // acknowledged either.
  EXPECT_EQ(decide({{"conversation_id", "g"}, {"group_name_enc", "%%"}, {"message_id", "e"}}, true),
            GroupUpdatedEffects{});
}

// The expected values are positional. After the names and the affected user comes the new member
// list; then the group id appears in the fourth place when someone else is removed, in the fifth
// when the own user leaves and in the sixth when the own user is added to a group not stored. The
// acknowledged message id is last.
TEST(RouterDecisionsTest, MemberChanged) {
  const ConversationSnapshot group{"group", {"me", "a", "b"}};
  const ConversationSnapshot direct{"direct", {}};
  struct Row {
    const char* name;
    QJsonObject payload;
    MemberChangedLocalState local;
    MemberChangedEffects expected;
  };
  const auto event = [](const char* action, const char* user) {
    return QJsonObject{
        {"conversation_id", "g"}, {"action", action}, {"user_id", user}, {"username", "u"}, {"message_id", "e"}};
  };
  const UserIdentityUpsert meNames{"me", "u", {}};
  const UserIdentityUpsert aNames{"a", "u", {}};
  const UserIdentityUpsert cNames{"c", "u", {}};
  // Traced from {me, a, b}: adding c appends it, adding a again keeps three entries, removing a
  // leaves {me, b}, and an unknown action returns the list as it was. A direct conversation gets
  // no member list. Without an own id the names are still written, but the event is not
  // acknowledged.
  const Row rows[] = {
      {"no action", {{"conversation_id", "g"}, {"user_id", "a"}}, {"me", group}, {}},
      {"no own id", event("added", "a"), {std::nullopt, group}, {aNames, {}, {}, {}, {}, {}, {}}},
      {"added to a group not stored",
       event("added", "me"),
       {"me", std::nullopt},
       {meNames, {"me"}, {}, {}, {}, "g", "e"}},
      {"someone else added to a group not stored",
       event("added", "a"),
       {"me", std::nullopt},
       {aNames, {"a"}, {}, {}, {}, {}, "e"}},
      {"arrival",
       event("added", "c"),
       {"me", group},
       {cNames, {"c"}, QStringList{"me", "a", "b", "c"}, {}, {}, {}, "e"}},
      {"arrival twice",
       event("added", "a"),
       {"me", group},
       {aNames, {"a"}, QStringList{"me", "a", "b"}, {}, {}, {}, "e"}},
      {"another removed",
       event("removed", "a"),
       {"me", group},
       {aNames, {"a"}, QStringList{"me", "b"}, "g", {}, {}, "e"}},
      {"the user left", event("left", "me"), {"me", group}, {meNames, {"me"}, QStringList{"a", "b"}, {}, "g", {}, "e"}},
      {"another action",
       event("promoted", "a"),
       {"me", group},
       {aNames, {"a"}, QStringList{"me", "a", "b"}, {}, {}, {}, "e"}},
      {"a direct conversation", event("added", "a"), {"me", direct}, {aNames, {"a"}, {}, {}, {}, {}, "e"}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(handleMemberChanged(MemberChangedEnvelope::read(r.payload), r.local), r.expected) << r.name;
  }
  // An optional field may be missing, but with the wrong type it fails the whole envelope.
  EXPECT_THROW(MemberChangedEnvelope::read({{"conversation_id", "g"}, {"by_user_id", 4}}), ReplyFormatError);
}

// The flag beside the own id decides whether another user's change matters here: false yields just
// the acknowledgement, true also lists the user. The own user's change is listed even when it is
// false.
TEST(RouterDecisionsTest, DeviceChanged) {
  const auto read = [](const QJsonObject& p) { return DeviceChangedEnvelope::read(p); };
  // Device ids are cut to whole numbers, so 2.9 becomes 2.
  const DeviceChangedEnvelope envelope =
      read({{"user_id", "s"}, {"active_devices", QJsonArray{1, 2.9}}, {"message_id", "e"}});
  EXPECT_EQ(envelope.activeDevices, (QList<qint64>{1, 2}));
  EXPECT_EQ(handleDeviceChanged(envelope, {"me", false}), (DeviceChangedEffects{{}, "e"}));
  EXPECT_EQ(handleDeviceChanged(envelope, {"me", true}), (DeviceChangedEffects{{"s"}, "e"}));
  EXPECT_EQ(handleDeviceChanged(read({{"user_id", "me"}}), {"me", false}), (DeviceChangedEffects{{"me"}, {}}));
  // Another user's change with the flag off and no message id leaves neither work nor an
  // acknowledgement.
  EXPECT_TRUE(handleDeviceChanged(read({{"user_id", "s"}}), {"me", false}).isNoop());
  EXPECT_TRUE(read({{"user_id", "s"}}).activeDevices.isEmpty());
  // A text entry fails the read here, while the group's member_ids skips entries of the wrong
  // type.
  EXPECT_THROW(read({{"user_id", "s"}, {"active_devices", QJsonArray{"1"}}}), ReplyFormatError);
}

// The three local states below cover no relation, a pending request and an existing friend. The
// stored names match the envelope's, so a change of state is what separates a write from
// `unchanged`.
TEST(RouterDecisionsTest, Friendship) {
  // The result of read is dereferenced unchecked, so pass just states that read accepts; an
  // unknown one such as "blocked" gives an empty optional.
  const auto envelope = [](const char* state) {
    return *FriendshipChangedEnvelope::read(
        {{"user_id", " f "}, {"state", state}, {"username", "fay"}, {"avatar", "s1"}});
  };
  EXPECT_FALSE(FriendshipChangedEnvelope::read({{"user_id", "f"}, {"state", "blocked"}}));
  EXPECT_FALSE(FriendshipChangedEnvelope::read({{"user_id", "  "}, {"state", "none"}}));
  EXPECT_EQ(envelope("none").userId, "f");

  const FriendshipChangedLocalState stranger;
  FriendshipChangedLocalState requested;
  requested.requestDirection = FriendRequestDirection::incoming;
  requested.requestUsername = "fay";
  requested.requestAvatar = "s1";
  FriendshipChangedLocalState friendOf;
  friendOf.isFriend = true;
  friendOf.friendUsername = "fay";
  friendOf.friendAvatar = "s1";

  // A pending request and a friend row exclude each other, so writing the request also deletes the
  // friend, even for a stranger who has none.
  const FriendshipChangedEffects incoming = handleFriendshipChanged(envelope("pending_incoming"), stranger);
  EXPECT_EQ(incoming.requestRow, (FriendRequestRowWrite{"f", FriendRequestDirection::incoming, "fay", "s1"}));
  EXPECT_EQ(incoming.deleteFriend, "f");
  EXPECT_TRUE(handleFriendshipChanged(envelope("pending_incoming"), requested).unchanged);
  // Name and avatar agree, but the direction differs from the stored request, and that is enough
  // to count as a change.
  EXPECT_FALSE(handleFriendshipChanged(envelope("pending_outgoing"), requested).unchanged);

  const FriendshipChangedEffects accepted = handleFriendshipChanged(envelope("accepted"), requested);
  EXPECT_EQ(accepted.friendRow, (FriendRowWrite{"f", "fay", "s1"}));
  EXPECT_EQ(accepted.deleteRequest, "f");
  EXPECT_TRUE(handleFriendshipChanged(envelope("accepted"), friendOf).unchanged);

  // Ending deletes both rows whichever one existed; the stranger below has neither, so the same
  // event is unchanged.
  const FriendshipChangedEffects ended = handleFriendshipChanged(envelope("none"), friendOf);
  EXPECT_EQ(ended.deleteFriend, "f");
  EXPECT_EQ(ended.deleteRequest, "f");
  EXPECT_TRUE(handleFriendshipChanged(envelope("none"), stranger).unchanged);
}

}  // namespace
}  // namespace ravok::sync
