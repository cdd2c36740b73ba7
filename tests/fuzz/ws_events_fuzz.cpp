// Inbound socket frames: the text of one frame, parsed into an event and handed to every frame
// reader of the vocabulary and to the channel message records. Nothing may throw; at most one
// reader takes a frame (the one of its type), and what a reader promises not to be empty is not.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>

#include "core/base/json_read.h"
#include "core/network/channel_message_records.h"
#include "core/network/ws_events.h"
#include "core/network/ws_manager.h"
#include "fuzz_support.h"

using namespace ravok;
using namespace ravok::network;

namespace {

// One frame of each type, in the service's form.
const char* const frames[] = {
    R"({"type":"new_message","payload":{"conversation_id":"c1","from_user":"u1","ciphertext":"AAEC","msg_type":11,"message_id":"m1","server_ts":1700000000000,"from_username":"ann","from_display_name":"Ann","from_device":2,"key_hand_out":""}})",
    R"({"type":"secret_message","payload":{"channel_id":"ch1","client_msg_id":"k1","from_user":"u1","ciphertext":"AAEC","msg_type":12,"server_ts":5,"key_hand_out":"CwE=","message_id":"m2","from_device":3,"server_id":"s1"}})",
    R"({"type":"secret_readers","payload":{"channel_id":"ch1","server_id":"s1","revision":4,"gone":false,"readers":["u1","u2"],"by_user_id":"u3","message_id":"m3"}})",
    R"({"type":"prekeys_low","payload":{}})",
    R"({"type":"receipt","payload":{"status":"read","conversation_id":"c1","message_id":"m1","timestamp":1700000000001}})",
    R"({"type":"member_changed","payload":{"conversation_id":"c1","action":"removed","user_id":"u2","username":"bo","by_user_id":"u1","message_id":"m4"}})",
    R"({"type":"group_created","payload":{"conversation_id":"c2","created_by":"u1","created_by_username":"ann","group_name_enc":"R3JvdXA=","member_ids":["u1",7,"u2"],"created_at":"2024-05-01T10:00:00Z","message_id":"m5"}})",
    R"({"type":"direct_created","payload":{"conversation_id":"c3","created_by":"u1","participant_id":"u2","created_by_username":"ann","created_by_display_name":"Ann","participant_username":"bo","participant_display_name":"Bo","created_at":"0001-01-01T00:00:00Z","message_id":"m6"}})",
    R"({"type":"group_updated","payload":{"conversation_id":"c2","group_name_enc":"TmV3","icon":null,"message_id":"m7"}})",
    R"({"type":"device_changed","payload":{"user_id":"u1","active_devices":[1,2,"x",3.5],"message_id":"m8"}})",
    R"({"type":"friendship_changed","payload":{"user_id":"u2","state":"pending_incoming","username":"bo","display_name":"Bo","avatar":"a1"}})",
    R"({"type":"own_profile_changed","payload":{"message_id":"m9"}})",
    R"({"type":"user_deleted","payload":{"user_id":"u4","message_id":"m10"}})",
    R"({"type":"block_changed","payload":{"user_id":"u5","blocked":true,"username":"eve","message_id":"m11"}})",
    R"({"type":"device_set_mismatch","payload":{"client_msg_id":"k2","channel_id":null,"users":[{"user_id":"u1","active_device_ids":[1,2]},{"user_id":9}]}})",
    R"({"type":"secret_ack","payload":{"client_msg_id":"k3"}})",
    R"({"type":"error","payload":{"code":"rate_limited","message":"slow down","retry_after_seconds":3,"client_msg_id":"k4","client_cmd_id":"q1","call_id":"call1"}})",
    R"({"type":"voice_presence","payload":{"channel_id":"v1","occupants":[{"user_id":"u1","username":"ann","display_name":"Ann","is_sharing":true,"is_camera_on":false,"is_server_muted":true,"is_bot":false}]}})",
    R"({"type":"friend_presence","payload":{"user_id":"u2","state":"away"}})",
    R"({"type":"voice_key","payload":{"channel_id":"v1","from_user":"b1","ciphertext":"DQ==","from_device":1,"key_version":4,"msg_type":13}})",
    R"({"type":"voice_disconnected","payload":{"channel_id":"v1","by_user_id":"u9","by_username":"mod","by_display_name":"Mod"}})",
    R"({"type":"voice_moved","payload":{"from_channel_id":"v1","to_channel_id":"v2","by_user_id":"u9"}})",
    R"({"type":"voice_channel_closed","payload":{"channel_id":"v1"}})",
    R"({"type":"server_members_changed","payload":{"server_id":"s1"}})",
    R"({"type":"call_invite","payload":{"from_user":"u1","conversation_id":"c1","from_device":2,"ciphertext":"CgE=","msg_type":10,"call_id":"call1","message_id":"m12","key_version":1,"video":true,"sent_at":1700000000002}})",
    R"({"type":"call_hangup","payload":{"from_user":"u1","conversation_id":"c1","call_id":"call1","to_user":"u2"}})",
    R"({"type":"channel_message_edited","payload":{"channel_id":"ch2","message_id":41,"text":"edited","edited_at":1700000000003}})",
    R"({"type":"channel_message_deleted","payload":{"channel_id":"ch2","message_id":41,"by_moderator":true}})",
    R"({"type":"channel_reaction","payload":{"channel_id":"ch2","message_id":41,"emoji":"+1","user_id":"u1","on":true}})",
    R"({"type":"channel_ack","payload":{"client_msg_id":"k5","message_id":42,"server_ts":1700000000004}})",
    R"({"type":"command_ack","payload":{"client_cmd_id":"q1","command_id":"cmd1"}})",
    R"({"type":"command_state","payload":{"client_cmd_id":"q1","state":"switched_off"}})",
    R"({"type":"command_private_answer","payload":{"channel_id":"ch2","command_id":"cmd1","bot_id":"b1","used_command":"/roll","text":"4","server_ts":7}})",
    R"({"type":"channel_message","payload":{"id":43,"channel_id":"ch2","from_user":"u1","text":"hi","author":{"id":"u1","username":"ann"},"reactions":[{"emoji":"+1","count":2,"me":true}],"reply_to":{"id":41,"text":"q"},"edited_at":"2024-05-01T10:00:00Z"}})",
};

// Each frame becomes a seed exactly as it stands, with no leading picker byte, because testOne
// takes the whole input as the text of one frame. A picker byte added to testOne would have to be
// added to these seeds too.
void writeSeeds() {
  QList<QByteArray> texts;
  int n = 0;
  for (const char* frame : frames) {
    texts << QByteArray(frame);
    // The number is padded to two digits and follows the order of the array: frame-00 is
    // new_message, frame-01 secret_message. A frame inserted in the middle renumbers the seeds
    // after it; one appended at the end leaves the names as they were.
    fuzz::writeSeed(QStringLiteral("frame-%1").arg(n++, 2, 10, QChar('0')), frame);
  }
  // The words gathered from the seeds are joined by values that strain the readers' conversions:
  // 1e308 is finite as a double but far beyond a 64-bit integer, and 9007199254740993 is 2^53 + 1,
  // which a double cannot hold and rounds to 9007199254740992.
  fuzz::writeDictionary(fuzz::jsonWords(texts) << "true"
                                               << "false"
                                               << "null"
                                               << "1e308"
                                               << "-0"
                                               << "9007199254740993");
}

// A null QString counts as empty as well, so an id that was never filled in fails here just like
// one sent as "". The second argument is only the message of the failed check.
void nonEmpty(const QString& value, const char* what) { FUZZ_CHECK(!value.isEmpty(), what); }

// Counts a reader's record; `check` holds what the record promises.
template <typename T, typename Check>
int take(const std::optional<T>& record, const char* name, Check check) {
  // An empty optional is how a reader turns a frame down. It counts as nothing and `check` is not
  // run, so the checks passed in may use the record without testing for it.
  if (!record) return 0;
  fuzz::reached(QLatin1String(name));
  check(*record);
  return 1;
}

// For readers whose record has no promise to check. It goes through the overload above with a
// check that does nothing, so the record is marked and counted the same way.
template <typename T>
int take(const std::optional<T>& record, const char* name) {
  return take(record, name, [](const T&) {});
}

// One input.
void testOne(fuzz::Input& in) {
  // Bytes that are not valid UTF-8 become replacement characters here, so the parser gets a proper
  // string whatever the input was. Broken UTF-8 itself is the business of the frame reader's
  // target.
  const QString text = QString::fromUtf8(in.rest());
  // Neither this call nor the readers below stand in a try block, so an exception from one of them
  // leaves testOne instead of passing as a refusal. Text that is no event has to come back as an
  // empty optional.
  const std::optional<WsEvent> event = tryParseWsEvent(text);
  if (!event) {
    fuzz::reached("not-an-event");
    return;
  }
  // Every reader below is offered the same event, whatever its type, and adds 1 if it takes it.
  // The sum is what shows two readers claiming one frame, so a new reader has to be added to it,
  // not just called.
  int taken = 0;
  taken += take(WsNewMessage::read(*event), "WsNewMessage");
  taken += take(WsSecretMessage::read(*event), "WsSecretMessage");
  taken += take(WsSecretReaders::read(*event), "WsSecretReaders",
                [&](const auto& r) { nonEmpty(r.channelId, "secret readers' channel"); });
  taken += take(WsPrekeysLow::read(*event), "WsPrekeysLow");
  taken += take(WsReceipt::read(*event), "WsReceipt");
  taken += take(WsMemberChanged::read(*event), "WsMemberChanged");
  taken += take(WsGroupCreated::read(*event), "WsGroupCreated");
  // The three ids must be filled, and a creation time is either absent or later than year 1. The
  // direct_created seed carries 0001-01-01T00:00:00Z, which therefore must not come out as a time.
  // An invalid date fails too, since Qt gives its year as 0.
  taken += take(WsDirectCreated::read(*event), "WsDirectCreated", [&](const auto& r) {
    nonEmpty(r.conversationId, "direct conversation");
    nonEmpty(r.createdBy, "direct creator");
    nonEmpty(r.participantId, "direct participant");
    FUZZ_CHECK(!r.createdAt || r.createdAt->date().year() > 1);
  });
  taken += take(WsGroupUpdated::read(*event), "WsGroupUpdated",
                [&](const auto& r) { nonEmpty(r.conversationId, "updated group"); });
  taken += take(WsDeviceChanged::read(*event), "WsDeviceChanged");
  taken += take(WsFriendshipChanged::read(*event), "WsFriendshipChanged");
  taken += take(WsOwnProfileChanged::read(*event), "WsOwnProfileChanged");
  taken += take(WsUserDeleted::read(*event), "WsUserDeleted");
  taken +=
      take(WsBlockChanged::read(*event), "WsBlockChanged", [&](const auto& r) { nonEmpty(r.userId, "blocked user"); });
  taken += take(WsDeviceSetMismatch::read(*event), "WsDeviceSetMismatch");
  taken += take(WsSecretAck::read(*event), "WsSecretAck");
  taken += take(WsError::read(*event), "WsError");
  taken += take(WsVoicePresence::read(*event), "WsVoicePresence",
                [&](const auto& r) { nonEmpty(r.channelId, "voice channel"); });
  taken += take(WsFriendPresence::read(*event), "WsFriendPresence");
  taken += take(WsVoiceKey::read(*event), "WsVoiceKey");
  taken += take(WsVoiceDisconnected::read(*event), "WsVoiceDisconnected",
                [&](const auto& r) { nonEmpty(r.channelId, "voice channel left"); });
  taken += take(WsVoiceMoved::read(*event), "WsVoiceMoved", [&](const auto& r) {
    nonEmpty(r.fromChannelId, "moved from");
    nonEmpty(r.toChannelId, "moved to");
  });
  taken += take(WsVoiceChannelClosed::read(*event), "WsVoiceChannelClosed");
  // This record carries a type of its own, as do the two call records below. It must be the
  // event's type, or code that branches on the record would act on another kind of frame than the
  // one that came in.
  taken +=
      take(WsServerChanged::read(*event), "WsServerChanged", [&](const auto& r) { FUZZ_CHECK(r.type == event->type); });
  taken += take(WsCallSignal::read(*event), "WsCallSignal", [&](const auto& r) { FUZZ_CHECK(r.type == event->type); });
  taken +=
      take(WsCallControl::read(*event), "WsCallControl", [&](const auto& r) { FUZZ_CHECK(r.type == event->type); });
  taken += take(WsChannelMessageEdited::read(*event), "WsChannelMessageEdited");
  taken += take(WsChannelMessageDeleted::read(*event), "WsChannelMessageDeleted");
  taken += take(WsChannelReaction::read(*event), "WsChannelReaction");
  taken += take(WsChannelAck::read(*event), "WsChannelAck");
  taken += take(WsCommandAck::read(*event), "WsCommandAck");
  taken += take(WsCommandState::read(*event), "WsCommandState");
  taken += take(WsCommandPrivateAnswer::read(*event), "WsCommandPrivateAnswer");
  // Zero is allowed: an event of unknown type, or one whose payload its reader refuses, is taken
  // by nobody. Two would mean that the outcome depends on which reader is asked first.
  FUZZ_CHECK(taken <= 1, "a frame read by two readers");
  // The result is not used. The call is here so that arbitrary type names pass through it, and an
  // exception would show.
  ws::isAcknowledgedType(event->type);
  // Having no id to acknowledge is fine, but an id that is returned must not be null.
  if (const auto id = ws::alwaysAcknowledgedId(*event)) FUZZ_CHECK(!id->isNull());

  // Channel messages are read from the payload object and not from the event, so they are handled
  // apart from the readers above and do not add to `taken`. The payload is optional and has to be
  // tested before it is dereferenced.
  if (event->type == QLatin1String("channel_message") && event->payload) {
    const QJsonObject& payload = *event->payload;
    // Asked before the read, so that the two answers can be compared: whenever fromJson returns
    // normally, isParsable must have said yes. The reverse is not demanded, because a parsable
    // message may still end in ReplyFormatError.
    const bool parsable = ChannelMessage::isParsable(payload);
    try {
      // The message itself is thrown away; what counts is whether the call returns.
      // ReplyFormatError is the one exception accepted here, and any other type passes the handler
      // and leaves testOne.
      ChannelMessage::fromJson(payload);
      FUZZ_CHECK(parsable, "a channel message read that is not parsable");
      fuzz::reached("channel_message");
    } catch (const ReplyFormatError&) {
      fuzz::reached("channel_message:reply-format");
    }
    // Runs even when the message above was refused, and outside the try block, so no exception is
    // accepted from it. Without a "reactions" key the value is undefined, and the list reader has
    // to cope with that as well as with values that are not arrays.
    ChannelReactors::listFrom(payload.value(QStringLiteral("reactions")));
  }
  // Depends on the counted readers alone. A channel message that none of them took gets this mark
  // besides its own from the block above.
  if (taken == 0) fuzz::reached("dropped");
}

// Empty because the inputs share no state that would have to be built first; the target macro
// still takes a set-up function.
void setUp() {}

}  // namespace

RAVOK_FUZZ_TARGET(writeSeeds, setUp, testOne)
