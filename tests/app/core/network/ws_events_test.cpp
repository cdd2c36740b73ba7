/*
 * Checks how parsed WebSocket frames turn into typed records. Each JSON literal goes through
 * tryParseWsEvent into a WsEvent, and a record's static read then gives a filled optional or an
 * empty one. The tests cover which members a frame must have, which values stand in for absent
 * ones, and where absence, null and emptiness mean different things. The last test turns to the
 * acknowledgement helpers, which work on the event itself and not on a record. Nothing here needs
 * a connection or an event loop.
 */
#include <gtest/gtest.h>
#include <QJsonDocument>

#include "core/network/ws_events.h"

using namespace ravok;
using namespace ravok::network;

namespace {

// Throws when the literal is no event at all, so a typing slip in a test frame stops the test
// instead of passing as a frame that its reader rejected.
WsEvent eventOf(const char* json) {
  auto e = tryParseWsEvent(QString::fromUtf8(json));
  if (!e) throw std::runtime_error(std::string("not an event: ") + json);
  return *e;
}

// Whether the frame reads as its type's record.
bool reads(const WsEvent& e) {
  // A reference is enough here, because the event outlives the whole chain of comparisons.
  const QString& t = e.type;
  if (t == "new_message") return WsNewMessage::read(e).has_value();
  if (t == "secret_message") return WsSecretMessage::read(e).has_value();
  if (t == "secret_readers") return WsSecretReaders::read(e).has_value();
  if (t == "prekeys_low") return WsPrekeysLow::read(e).has_value();
  if (t == "receipt") return WsReceipt::read(e).has_value();
  if (t == "member_changed") return WsMemberChanged::read(e).has_value();
  if (t == "group_created") return WsGroupCreated::read(e).has_value();
  if (t == "direct_created") return WsDirectCreated::read(e).has_value();
  if (t == "group_updated") return WsGroupUpdated::read(e).has_value();
  if (t == "device_changed") return WsDeviceChanged::read(e).has_value();
  if (t == "friendship_changed") return WsFriendshipChanged::read(e).has_value();
  if (t == "own_profile_changed") return WsOwnProfileChanged::read(e).has_value();
  if (t == "user_deleted") return WsUserDeleted::read(e).has_value();
  if (t == "block_changed") return WsBlockChanged::read(e).has_value();
  if (t == "device_set_mismatch") return WsDeviceSetMismatch::read(e).has_value();
  if (t == "secret_ack") return WsSecretAck::read(e).has_value();
  if (t == "error") return WsError::read(e).has_value();
  if (t == "voice_presence") return WsVoicePresence::read(e).has_value();
  if (t == "friend_presence") return WsFriendPresence::read(e).has_value();
  if (t == "voice_key") return WsVoiceKey::read(e).has_value();
  if (t == "voice_disconnected") return WsVoiceDisconnected::read(e).has_value();
  if (t == "voice_moved") return WsVoiceMoved::read(e).has_value();
  if (t == "voice_channel_closed") return WsVoiceChannelClosed::read(e).has_value();
  // Three types share one record, so this branch cannot tell them apart; it only proves that the
  // shared reader accepts the type and finds its server_id.
  if (t == "server_permissions_changed" || t == "bot_commands_changed" || t == "server_members_changed")
    return WsServerChanged::read(e).has_value();
  // Must stand before the call_ prefix test below. Both names start with call_, so in the other
  // order they would be read as WsCallControl and their ciphertext and device rules would go
  // unchecked.
  if (t == "call_invite" || t == "call_key") return WsCallSignal::read(e).has_value();
  // Takes what is left of the call_ family, such as call_hangup and call_busy in the table. A new
  // call_ type with a record of its own needs its branch above this one.
  if (t.startsWith("call_")) return WsCallControl::read(e).has_value();
  if (t == "channel_message_edited") return WsChannelMessageEdited::read(e).has_value();
  if (t == "channel_message_deleted") return WsChannelMessageDeleted::read(e).has_value();
  if (t == "channel_reaction") return WsChannelReaction::read(e).has_value();
  if (t == "channel_ack") return WsChannelAck::read(e).has_value();
  if (t == "command_ack") return WsCommandAck::read(e).has_value();
  if (t == "command_state") return WsCommandState::read(e).has_value();
  if (t == "command_private_answer") return WsCommandPrivateAnswer::read(e).has_value();
  // Throwing keeps an unknown type from counting as "not valid". If this returned false, a
  // misspelt type in a case that expects false would pass without reaching a reader.
  throw std::runtime_error("no reader for " + t.toStdString());
}

}  // namespace

// Runs each frame of the table through the reader for its type and compares acceptance alone; the
// values that a reader extracts are checked in the tests further down.
TEST(WsEvents, EveryInboundFrameReadsOnlyWithItsRequiredMembersInForm) {
  // The frame text doubles as the failure message, so a case needs no name of its own.
  struct Case {
    const char* frame;
    bool valid;
  };
  // Rejected cases mostly differ from an accepted one in a single point: a required member left
  // out, a wrong JSON type ("11" for 11), an empty id, or a state outside the known set ("seen",
  // "kicked", "busy"). A few types, such as prekeys_low and error, are accepted with no payload at
  // all. For secret_readers either a readers list or gone must be there, as the frame with neither
  // is refused. When adding a case, keep it to one deviation so that a failure points at one rule.
  const Case cases[] = {
      {R"({"type":"new_message","payload":{"conversation_id":"c","from_user":"u","ciphertext":"Y3Q=","msg_type":11,"message_id":"m","server_ts":5}})",
       true},
      {R"({"type":"new_message","payload":{"conversation_id":"c","from_user":"u","ciphertext":"Y3Q=","msg_type":"11","message_id":"m","server_ts":5}})",
       false},
      {R"({"type":"new_message","payload":{"conversation_id":"c","from_user":"u","ciphertext":"Y3Q=","msg_type":11,"server_ts":5}})",
       false},
      {R"({"type":"new_message"})", false},
      {R"({"type":"secret_message","payload":{"channel_id":"ch","client_msg_id":"cm","from_user":"u","ciphertext":"x","msg_type":12,"server_ts":1}})",
       true},
      {R"({"type":"secret_message","payload":{"channel_id":"ch","from_user":"u","ciphertext":"x","msg_type":12,"server_ts":1}})",
       false},
      {R"({"type":"secret_readers","payload":{"channel_id":"ch","server_id":"s","readers":["a","b"]}})", true},
      {R"({"type":"secret_readers","payload":{"channel_id":"ch","server_id":"s","gone":true}})", true},
      {R"({"type":"secret_readers","payload":{"channel_id":"ch","server_id":"s"}})", false},
      {R"({"type":"secret_readers","payload":{"channel_id":"","server_id":"s","gone":true}})", false},
      {R"({"type":"prekeys_low"})", true},
      {R"({"type":"receipt","payload":{"status":"read","message_id":"m"}})", true},
      {R"({"type":"receipt","payload":{"status":"seen","message_id":"m"}})", false},
      {R"({"type":"member_changed","payload":{"conversation_id":"c","action":"left","user_id":"u"}})", true},
      {R"({"type":"member_changed","payload":{"conversation_id":"c","action":"kicked","user_id":"u"}})", false},
      {R"({"type":"group_created","payload":{"conversation_id":"c","created_by":"u"}})", true},
      {R"({"type":"group_created","payload":{"conversation_id":"c"}})", false},
      {R"({"type":"direct_created","payload":{"conversation_id":"c","created_by":"a","participant_id":"b"}})", true},
      {R"({"type":"direct_created","payload":{"conversation_id":"c","created_by":"a","participant_id":""}})", false},
      {R"({"type":"group_updated","payload":{"conversation_id":"c"}})", true},
      {R"({"type":"group_updated","payload":{"conversation_id":""}})", false},
      {R"({"type":"device_changed","payload":{"user_id":"u"}})", true},
      {R"({"type":"device_changed","payload":{"active_devices":[1]}})", false},
      {R"({"type":"friendship_changed","payload":{"user_id":"u","state":"pending_incoming"}})", true},
      {R"({"type":"friendship_changed","payload":{"user_id":"u","state":"blocked"}})", false},
      {R"({"type":"own_profile_changed"})", true},
      {R"({"type":"user_deleted","payload":{"user_id":"u"}})", true},
      {R"({"type":"user_deleted","payload":{"user_id":7}})", false},
      {R"({"type":"block_changed","payload":{"user_id":"u","blocked":false}})", true},
      {R"({"type":"block_changed","payload":{"user_id":"u","blocked":"true"}})", false},
      {R"({"type":"block_changed","payload":{"user_id":"","blocked":true}})", false},
      {R"({"type":"device_set_mismatch","payload":{"client_msg_id":"m","users":[{"user_id":"u","active_device_ids":[1,2]}]}})",
       true},
      {R"({"type":"secret_ack","payload":{"client_msg_id":"m"}})", true},
      {R"({"type":"secret_ack","payload":{}})", false},
      {R"({"type":"error"})", true},
      {R"({"type":"voice_presence","payload":{"channel_id":"v"}})", true},
      {R"({"type":"voice_presence","payload":{"channel_id":""}})", false},
      {R"({"type":"friend_presence","payload":{"user_id":"u","state":"away"}})", true},
      {R"({"type":"friend_presence","payload":{"user_id":"u","state":"busy"}})", false},
      {R"({"type":"voice_key","payload":{"channel_id":"v","from_user":"u","ciphertext":"x"}})", true},
      {R"({"type":"voice_key","payload":{"channel_id":"v","from_user":"u"}})", false},
      {R"({"type":"voice_disconnected","payload":{"channel_id":"v","by_user_id":"mod"}})", true},
      {R"({"type":"voice_disconnected","payload":{"channel_id":"v"}})", false},
      {R"({"type":"voice_moved","payload":{"from_channel_id":"a","to_channel_id":"b","by_user_id":"mod"}})", true},
      {R"({"type":"voice_moved","payload":{"from_channel_id":"a","to_channel_id":"","by_user_id":"mod"}})", false},
      {R"({"type":"voice_channel_closed","payload":{"channel_id":"v"}})", true},
      {R"({"type":"server_permissions_changed","payload":{"server_id":"s"}})", true},
      {R"({"type":"bot_commands_changed","payload":{}})", false},
      {R"({"type":"server_members_changed","payload":{"server_id":"s"}})", true},
      {R"({"type":"call_invite","payload":{"from_user":"u","conversation_id":"c","from_device":2,"ciphertext":"x","msg_type":11}})",
       true},
      {R"({"type":"call_key","payload":{"from_user":"u","conversation_id":"c","ciphertext":"x","msg_type":11}})",
       false},
      {R"({"type":"call_hangup","payload":{"from_user":"u","conversation_id":"c"}})", true},
      {R"({"type":"call_busy","payload":{"from_user":"u"}})", false},
      {R"({"type":"channel_message_edited","payload":{"channel_id":"ch","message_id":9,"text":"t","edited_at":1}})",
       true},
      {R"({"type":"channel_message_edited","payload":{"channel_id":"ch","message_id":"9","text":"t","edited_at":1}})",
       false},
      {R"({"type":"channel_message_deleted","payload":{"channel_id":"ch","message_id":9}})", true},
      {R"({"type":"channel_reaction","payload":{"channel_id":"ch","message_id":9,"emoji":"x","user_id":"u","on":true}})",
       true},
      {R"({"type":"channel_reaction","payload":{"channel_id":"ch","message_id":9,"user_id":"u","on":true}})", false},
      {R"({"type":"channel_ack","payload":{"client_msg_id":"cm","message_id":9}})", true},
      {R"({"type":"channel_ack","payload":{"client_msg_id":"cm"}})", false},
      {R"({"type":"command_ack","payload":{"client_cmd_id":"cc","command_id":"k"}})", true},
      {R"({"type":"command_state","payload":{"client_cmd_id":"cc","state":"switched_off"}})", true},
      {R"({"type":"command_state","payload":{"client_cmd_id":"cc","state":"sleeping"}})", false},
      {R"({"type":"command_private_answer","payload":{"channel_id":"ch","command_id":"k","bot_id":"b","used_command":"/w","text":"t"}})",
       true},
      {R"({"type":"command_private_answer","payload":{"channel_id":"ch","command_id":"k","bot_id":"b","text":"t"}})",
       false},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists all the
  // frames that disagree.
  for (const auto& c : cases) EXPECT_EQ(reads(eventOf(c.frame)), c.valid) << c.frame;
  // A reader never takes a frame of another type.
  EXPECT_FALSE(WsSecretAck::read(eventOf(R"({"type":"channel_ack","payload":{"client_msg_id":"m"}})")));
}

// Each frame here carries little more than its required members, so the fields checked afterwards
// show what a reader fills in by itself.
TEST(WsEvents, MissingOptionalMembersTakeTheirDefaults) {
  // One frame tests several conversions at once: a fractional msg_type, a time too large for 32
  // bits, an empty key_hand_out and no from_device.
  const auto m = WsNewMessage::read(eventOf(
      R"({"type":"new_message","payload":{"conversation_id":"c","from_user":"u","ciphertext":"x","msg_type":10.7,"message_id":"m","server_ts":1700000000123,"key_hand_out":""}})"));
  // The optional is dereferenced below, so the test has to stop here if the frame was refused.
  ASSERT_TRUE(m);
  // A sender's device that is not named counts as device 1, not 0.
  EXPECT_EQ(m->fromDevice, 1);
  // The fraction is cut off, not rounded: 10.7 gives 10, where rounding would give 11.
  EXPECT_EQ(m->msgType, 10);
  // The value is about 1.7e12 and has to come through to the last millisecond, which a 32-bit
  // field could not hold.
  EXPECT_EQ(m->serverTs, 1700000000123);
  EXPECT_FALSE(m->keyHandOut);  // empty means none

  const auto key = WsVoiceKey::read(
      eventOf(R"({"type":"voice_key","payload":{"channel_id":"v","from_user":"u","ciphertext":"x"}})"));
  // The same default as for new_message, although the two frames have separate records.
  EXPECT_EQ(key->fromDevice, 1);
  EXPECT_EQ(key->keyVersion, 0);
  // The default message type is 3 here, not 0, so an absent msg_type still yields a definite kind.
  EXPECT_EQ(key->msgType, 3);

  // from_device is given because this record requires it: the table refuses a call_key without
  // one. The string "yes" for video shows that a wrong type in an optional member does not reject
  // the frame.
  const auto call = WsCallSignal::read(eventOf(
      R"({"type":"call_invite","payload":{"from_user":"u","conversation_id":"c","from_device":2,"ciphertext":"x","msg_type":11,"video":"yes"}})"));
  // An absent call id becomes an empty string, while sentAt below stays an empty optional; callers
  // have to test the two in different ways.
  EXPECT_EQ(call->callId, "");
  EXPECT_EQ(call->keyVersion, 0);
  EXPECT_FALSE(call->video);  // anything but true is false
  EXPECT_FALSE(call->sentAt);

  // The number 3 sits between two valid ids to show that a bad element is dropped alone. Neither
  // the frame nor the rest of the list is lost.
  const auto readers = WsSecretReaders::read(
      eventOf(R"({"type":"secret_readers","payload":{"channel_id":"ch","server_id":"s","readers":["a",3,"b"]}})"));
  EXPECT_EQ(readers->revision, 0);
  // The remaining ids keep their order.
  EXPECT_EQ(readers->readers, (QStringList{"a", "b"}));

  // An absent device list reads as an empty list, so the record does not tell "not sent" from
  // "sent empty".
  const auto devices = WsDeviceChanged::read(eventOf(R"({"type":"device_changed","payload":{"user_id":"u"}})"));
  EXPECT_TRUE(devices->activeDevices.isEmpty());
}

// Covers members where being absent, null or empty each leads to a different result, so a reader
// that merged these cases would change what the client does.
TEST(WsEvents, PresenceOfMembersCarriesMeaning) {
  // A receipt is a watermark only with both a conversation and a time.
  EXPECT_FALSE(
      WsReceipt::read(eventOf(R"({"type":"receipt","payload":{"status":"read","message_id":"m"}})"))->isWatermark());
  // This frame has no message_id, and the receipt is still accepted: a conversation with a
  // timestamp serves in its place.
  const auto watermark =
      WsReceipt::read(eventOf(R"({"type":"receipt","payload":{"status":"read","conversation_id":"c","timestamp":5}})"));
  EXPECT_TRUE(watermark->isWatermark());
  EXPECT_EQ(watermark->status, WsReceipt::Status::Read);

  // "icon": null clears the stamp; no "icon" keeps it.
  const auto cleared =
      WsGroupUpdated::read(eventOf(R"({"type":"group_updated","payload":{"conversation_id":"c","icon":null}})"));
  // The icon is an optional inside an optional. The outer one says whether the member was in the
  // frame, the inner one whether it held a stamp. For null the outer is filled and the inner is
  // empty.
  ASSERT_TRUE(cleared->icon.has_value());
  EXPECT_FALSE(cleared->icon->has_value());
  const auto stamped =
      WsGroupUpdated::read(eventOf(R"({"type":"group_updated","payload":{"conversation_id":"c","icon":"st1"}})"));
  // Only the outer optional is unwrapped. The inner one is compared as a whole, so an empty inner
  // value would fail the check instead of being dereferenced.
  EXPECT_EQ(*stamped->icon, QString("st1"));
  EXPECT_FALSE(
      WsGroupUpdated::read(eventOf(R"({"type":"group_updated","payload":{"conversation_id":"c"}})"))->icon.has_value());

  // Members: strings kept, others skipped; no list means the device keeps what it knows.
  const auto group = WsGroupCreated::read(eventOf(
      R"({"type":"group_created","payload":{"conversation_id":"c","created_by":"u","member_ids":["a",1,"b"],"created_at":"0001-01-01T00:00:00Z"}})"));
  // The stray 1 is dropped and the order of the other two is kept, as for the readers list above.
  EXPECT_EQ(*group->memberIds, (QStringList{"a", "b"}));
  EXPECT_FALSE(group->createdAt);  // year 1 counts as absent
  // This frame leaves out member_ids and has a real date, the reverse of the one before.
  const auto noMembers = WsGroupCreated::read(eventOf(
      R"({"type":"group_created","payload":{"conversation_id":"c","created_by":"u","created_at":"2026-12-17T10:00:00Z"}})"));
  // The list is absent here, not empty. Code that treated the two alike would wipe the members a
  // device already knows.
  EXPECT_FALSE(noMembers->memberIds);
  // Comparing milliseconds since the epoch checks the instant itself, whatever time zone form the
  // two QDateTime values hold.
  EXPECT_EQ(noMembers->createdAt->toMSecsSinceEpoch(),
            QDateTime::fromString("2026-12-17T10:00:00Z", Qt::ISODate).toMSecsSinceEpoch());

  // An empty or missing roster means the channel is empty; occupants without an id are skipped.
  const auto roster = WsVoicePresence::read(eventOf(
      R"({"type":"voice_presence","payload":{"channel_id":"v","occupants":[{"user_id":"u","username":"ann","is_camera_on":true},{"username":"nobody"}]}})"));
  // The second occupant has a username but no user_id, so one of the two remains. ASSERT guards
  // the indexing below.
  ASSERT_EQ(roster->occupants.size(), 1);
  EXPECT_EQ(roster->occupants[0].username, "ann");
  EXPECT_TRUE(roster->occupants[0].isCameraOn);
  // The frame says nothing of sharing for this occupant, and absence reads as false.
  EXPECT_FALSE(roster->occupants[0].isSharing);
  EXPECT_TRUE(WsVoicePresence::read(eventOf(R"({"type":"voice_presence","payload":{"channel_id":"v","occupants":[]}})"))
                  ->occupants.isEmpty());

  // A mismatch that names no send.
  EXPECT_TRUE(WsDeviceSetMismatch::read(eventOf(R"({"type":"device_set_mismatch","payload":{}})"))->namesNoSend());
  // A channel_id alone is enough to name a send, even though no client_msg_id is given.
  EXPECT_FALSE(WsDeviceSetMismatch::read(eventOf(R"({"type":"device_set_mismatch","payload":{"channel_id":"ch"}})"))
                   ->namesNoSend());
}

// Two separate rules are checked: which types are acknowledged at all, and which of them give up
// their id before their record has been read.
TEST(WsEvents, AcknowledgementRules) {
  for (const char* t :
       {"new_message", "secret_message", "secret_readers", "member_changed", "group_created", "direct_created",
        "group_updated", "device_changed", "own_profile_changed", "user_deleted", "block_changed"}) {
    EXPECT_TRUE(ws::isAcknowledgedType(t)) << t;
  }
  // These types must stay outside the set, among them channel_message and the call frames; adding
  // one to it has to fail here.
  for (const char* t : {"receipt", "prekeys_low", "friendship_changed", "channel_message", "error", "call_invite"}) {
    EXPECT_FALSE(ws::isAcknowledgedType(t)) << t;
  }
  // Acknowledged whenever the id is a string, even when the rest of the frame is unusable.
  EXPECT_EQ(ws::alwaysAcknowledgedId(eventOf(R"({"type":"block_changed","payload":{"message_id":"m1"}})")),
            QString("m1"));
  // A numeric id is not converted to text, so this frame yields nothing to acknowledge.
  EXPECT_FALSE(ws::alwaysAcknowledgedId(eventOf(R"({"type":"block_changed","payload":{"message_id":5}})")));
  // member_changed is an acknowledged type and its id is a proper string, yet this helper returns
  // nothing. Its set is therefore narrower than that of isAcknowledgedType, and the two must not
  // be swapped.
  EXPECT_FALSE(ws::alwaysAcknowledgedId(eventOf(R"({"type":"member_changed","payload":{"message_id":"m1"}})")));
}
