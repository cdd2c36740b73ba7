/*
 * Turns a received WebSocket event, a type name with an optional JSON payload, into one typed
 * record per kind of frame. Every static `read` hands its accepted type names and a lambda to
 * `readFrame`, which checks the type, runs the lambda on the payload and turns a format error into
 * none. No type name is accepted by two readers and none of them changes the event, so a caller
 * may try them in any order. The functions in `ws` work on the raw event instead and tell which
 * types are acknowledged and, for a few of them, under which id.
 */
#include "core/network/ws_events.h"

#include <QJsonArray>
#include <initializer_list>

#include "core/base/json_read.h"

namespace ravok::network {

using namespace Qt::Literals::StringLiterals;

namespace {

// An ISO 8601 time of a frame; a year of 1 or less counts as absent.
std::optional<QDateTime> optIso(const QJsonObject& p, const QString& key) {
  std::optional<QDateTime> t = json::isoLenient(p, key);
  // A time such as 0001-01-01T00:00:00Z has year 1 and is dropped, while year 2 would be kept. An
  // invalid QDateTime reports year 0, so it ends up absent here as well.
  if (t && t->date().year() <= 1) return std::nullopt;
  return t;
}

// The frame's record when the type is one of `types` and `read` finds every required member in its
// form; none otherwise.
template <typename T, typename Read>
std::optional<T> readFrame(const WsEvent& event, std::initializer_list<const char*> types, Read read) {
  bool typeMatches = false;
  for (const char* t : types) typeMatches = typeMatches || event.type == QLatin1String(t);
  // The type is settled before the payload is touched, so trying the wrong reader costs only a few
  // string comparisons. The comparison is exact, including case.
  if (!typeMatches) return std::nullopt;
  try {
    // A frame without a payload is read as an empty object. Readers with no required member, such
    // as WsPrekeysLow or WsError, therefore still give a record, while the others fail on their
    // first required member. The object may be a temporary that lives only for this call, so a
    // lambda must copy what it keeps and not hold on to `p`.
    return read(event.payload.value_or(QJsonObject()));
  } catch (const ReplyFormatError&) {
    // Only a format error becomes none; any other exception passes through to the caller. The
    // caller cannot tell a malformed frame from one of another type, as both give none.
    return std::nullopt;
  }
}

}  // namespace

// The ids, ciphertext, message type and server time are required, and a frame lacking one is
// rejected as a whole. The names are loose, so a message is not lost because its sender's name is
// missing.
std::optional<WsNewMessage> WsNewMessage::read(const WsEvent& event) {
  return readFrame<WsNewMessage>(event, {"new_message"}, [](const QJsonObject& p) {
    WsNewMessage m;
    m.conversationId = json::text(p, u"conversation_id"_s);
    m.fromUser = json::text(p, u"from_user"_s);
    m.ciphertext = json::text(p, u"ciphertext"_s);
    m.msgType = static_cast<int>(json::number(p, u"msg_type"_s));
    m.messageId = json::text(p, u"message_id"_s);
    m.serverTs = json::number(p, u"server_ts"_s);
    m.fromUsername = json::looseText(p, u"from_username"_s);
    m.fromDisplayName = json::looseText(p, u"from_display_name"_s);
    // A frame that names no sending device counts as coming from device 1. WsSecretMessage and
    // WsVoiceKey use the same default, so the three must stay in step.
    m.fromDevice = json::looseNumber(p, u"from_device"_s).value_or(1);
    m.keyHandOut = json::looseText(p, u"key_hand_out"_s);
    // An empty text is turned into none, so that consumers need only ask whether a value is
    // present: "" gives none, "abc" stays "abc".
    if (m.keyHandOut && m.keyHandOut->isEmpty()) m.keyHandOut.reset();
    return m;
  });
}

// Differs from WsNewMessage in which id it insists on: here the client's message id is required
// and `message_id` may be missing, whereas there `message_id` is required and no client id is
// read.
std::optional<WsSecretMessage> WsSecretMessage::read(const WsEvent& event) {
  return readFrame<WsSecretMessage>(event, {"secret_message"}, [](const QJsonObject& p) {
    WsSecretMessage m;
    m.channelId = json::text(p, u"channel_id"_s);
    m.clientMsgId = json::text(p, u"client_msg_id"_s);
    m.fromUser = json::text(p, u"from_user"_s);
    m.ciphertext = json::text(p, u"ciphertext"_s);
    m.msgType = static_cast<int>(json::number(p, u"msg_type"_s));
    m.serverTs = json::number(p, u"server_ts"_s);
    m.keyHandOut = json::looseText(p, u"key_hand_out"_s);
    if (m.keyHandOut && m.keyHandOut->isEmpty()) m.keyHandOut.reset();
    m.messageId = json::looseText(p, u"message_id"_s);
    m.fromDevice = json::looseNumber(p, u"from_device"_s).value_or(1);
    m.serverId = json::looseText(p, u"server_id"_s);
    return m;
  });
}

std::optional<WsSecretReaders> WsSecretReaders::read(const WsEvent& event) {
  return readFrame<WsSecretReaders>(event, {"secret_readers"}, [](const QJsonObject& p) {
    WsSecretReaders r;
    r.channelId = json::nonEmptyText(p, u"channel_id"_s);
    r.serverId = json::text(p, u"server_id"_s);
    // A missing revision reads as 0 and cannot be told from a revision sent as 0.
    r.revision = json::looseNumber(p, u"revision"_s).value_or(0);
    // Must be read before the list, because it decides whether the list is required at all.
    r.gone = json::flag(p, u"gone"_s);
    // With `gone` set, any list in the frame is ignored and `readers` keeps its initial value.
    // Without it the list is required: taking a missing list for an empty one would look as if the
    // channel had no readers, so the whole frame is rejected instead.
    if (!r.gone) {
      r.readers = json::requiredTextList(p, u"readers"_s);
    }
    r.byUserId = json::looseText(p, u"by_user_id"_s);
    r.messageId = json::looseText(p, u"message_id"_s);
    return r;
  });
}

std::optional<WsPrekeysLow> WsPrekeysLow::read(const WsEvent& event) {
  // The type alone carries the news; the payload is not looked at, so nothing in it can make this
  // frame fail.
  return readFrame<WsPrekeysLow>(event, {"prekeys_low"}, [](const QJsonObject&) { return WsPrekeysLow{}; });
}

std::optional<WsReceipt> WsReceipt::read(const WsEvent& event) {
  return readFrame<WsReceipt>(event, {"receipt"}, [](const QJsonObject& p) {
    WsReceipt r;
    // The status is the one required member. Both ids and the timestamp may be absent, so
    // consumers must check which of them a receipt carries before matching it to a message.
    r.status = json::oneOf<Status>(p, u"status"_s, {{"delivered", Status::Delivered}, {"read", Status::Read}});
    r.conversationId = json::looseText(p, u"conversation_id"_s);
    r.messageId = json::looseText(p, u"message_id"_s);
    r.timestamp = json::looseNumber(p, u"timestamp"_s);
    return r;
  });
}

// `user_id` is the member concerned and is required; `by_user_id` is separate and may be absent,
// so consumers cannot rely on knowing who made the change.
std::optional<WsMemberChanged> WsMemberChanged::read(const WsEvent& event) {
  return readFrame<WsMemberChanged>(event, {"member_changed"}, [](const QJsonObject& p) {
    WsMemberChanged m;
    m.conversationId = json::text(p, u"conversation_id"_s);
    m.action = json::oneOf<Action>(p, u"action"_s,
                                   {{"added", Action::Added}, {"removed", Action::Removed}, {"left", Action::Left}});
    m.userId = json::text(p, u"user_id"_s);
    m.username = json::looseText(p, u"username"_s);
    m.byUserId = json::looseText(p, u"by_user_id"_s);
    m.messageId = json::looseText(p, u"message_id"_s);
    return m;
  });
}

std::optional<WsGroupCreated> WsGroupCreated::read(const WsEvent& event) {
  return readFrame<WsGroupCreated>(event, {"group_created"}, [](const QJsonObject& p) {
    WsGroupCreated g;
    g.conversationId = json::text(p, u"conversation_id"_s);
    g.createdBy = json::text(p, u"created_by"_s);
    g.createdByUsername = json::looseText(p, u"created_by_username"_s);
    g.groupNameEnc = json::looseText(p, u"group_name_enc"_s);
    g.memberIds = json::textList(p.value(u"member_ids"_s));
    // An absent or year 1 creation time leaves the field empty without costing the frame, since
    // only the ids are required.
    g.createdAt = optIso(p, u"created_at"_s);
    g.messageId = json::looseText(p, u"message_id"_s);
    return g;
  });
}

std::optional<WsDirectCreated> WsDirectCreated::read(const WsEvent& event) {
  return readFrame<WsDirectCreated>(event, {"direct_created"}, [](const QJsonObject& p) {
    WsDirectCreated d;
    // These three ids must be non-empty, where WsGroupCreated accepts any text for its own. An
    // empty id here rejects the frame.
    d.conversationId = json::nonEmptyText(p, u"conversation_id"_s);
    d.createdBy = json::nonEmptyText(p, u"created_by"_s);
    d.participantId = json::nonEmptyText(p, u"participant_id"_s);
    d.createdByUsername = json::looseText(p, u"created_by_username"_s);
    d.createdByDisplayName = json::looseText(p, u"created_by_display_name"_s);
    d.participantUsername = json::looseText(p, u"participant_username"_s);
    d.participantDisplayName = json::looseText(p, u"participant_display_name"_s);
    d.createdAt = optIso(p, u"created_at"_s);
    d.messageId = json::looseText(p, u"message_id"_s);
    return d;
  });
}

std::optional<WsGroupUpdated> WsGroupUpdated::read(const WsEvent& event) {
  return readFrame<WsGroupUpdated>(event, {"group_updated"}, [](const QJsonObject& p) {
    WsGroupUpdated g;
    g.conversationId = json::nonEmptyText(p, u"conversation_id"_s);
    g.groupNameEnc = json::looseText(p, u"group_name_enc"_s);
    // The field is assigned only when the key was sent: {"icon": null} reaches the assignment,
    // while a frame without the key leaves the icon at its initial value. Dropping the check would
    // blur a frame that says nothing about the icon with one that does.
    if (p.contains(u"icon"_s)) g.icon = json::looseText(p, u"icon"_s);
    g.messageId = json::looseText(p, u"message_id"_s);
    return g;
  });
}

std::optional<WsDeviceChanged> WsDeviceChanged::read(const WsEvent& event) {
  return readFrame<WsDeviceChanged>(event, {"device_changed"}, [](const QJsonObject& p) {
    WsDeviceChanged d;
    d.userId = json::text(p, u"user_id"_s);
    d.activeDevices = json::looseNumbers(p.value(u"active_devices"_s));
    d.messageId = json::looseText(p, u"message_id"_s);
    return d;
  });
}

std::optional<WsFriendshipChanged> WsFriendshipChanged::read(const WsEvent& event) {
  return readFrame<WsFriendshipChanged>(event, {"friendship_changed"}, [](const QJsonObject& p) {
    WsFriendshipChanged f;
    f.userId = json::text(p, u"user_id"_s);
    // `State::None` is a state the frame reports, carried in a full record. It is not the same as
    // the empty optional returned for a frame that was not accepted.
    f.state = json::oneOf<State>(p, u"state"_s,
                                 {{"pending_incoming", State::PendingIncoming},
                                  {"pending_outgoing", State::PendingOutgoing},
                                  {"accepted", State::Accepted},
                                  {"none", State::None}});
    f.username = json::looseText(p, u"username"_s);
    f.displayName = json::looseText(p, u"display_name"_s);
    f.avatar = json::looseText(p, u"avatar"_s);
    return f;
  });
}

std::optional<WsOwnProfileChanged> WsOwnProfileChanged::read(const WsEvent& event) {
  // No member is required, so the type alone is enough for a record; the message id is passed on
  // if there is one.
  return readFrame<WsOwnProfileChanged>(event, {"own_profile_changed"}, [](const QJsonObject& p) {
    return WsOwnProfileChanged{json::looseText(p, u"message_id"_s)};
  });
}

std::optional<WsUserDeleted> WsUserDeleted::read(const WsEvent& event) {
  return readFrame<WsUserDeleted>(event, {"user_deleted"}, [](const QJsonObject& p) {
    // The braces fill the record by position, so the order here must follow the order of its
    // fields. Two neighbouring texts swapped by mistake would still compile.
    return WsUserDeleted{json::text(p, u"user_id"_s), json::looseText(p, u"message_id"_s)};
  });
}

std::optional<WsBlockChanged> WsBlockChanged::read(const WsEvent& event) {
  return readFrame<WsBlockChanged>(event, {"block_changed"}, [](const QJsonObject& p) {
    WsBlockChanged b;
    b.userId = json::nonEmptyText(p, u"user_id"_s);
    // The same frame type reports both directions, so consumers must look at this value and not
    // take the arrival of the frame for a block.
    b.blocked = json::boolean(p, u"blocked"_s);
    b.username = json::looseText(p, u"username"_s);
    b.messageId = json::looseText(p, u"message_id"_s);
    return b;
  });
}

std::optional<WsDeviceSetMismatch> WsDeviceSetMismatch::read(const WsEvent& event) {
  return readFrame<WsDeviceSetMismatch>(event, {"device_set_mismatch"}, [](const QJsonObject& p) {
    WsDeviceSetMismatch m;
    m.clientMsgId = json::looseText(p, u"client_msg_id"_s);
    m.channelId = json::looseText(p, u"channel_id"_s);
    // A missing or non-array `users` gives an empty array, so the record is still returned, with
    // no users in it.
    for (const QJsonValue& e : p.value(u"users"_s).toArray()) {
      const QJsonObject user = e.toObject();
      // An entry that is not an object becomes an empty object and is skipped here, as is one
      // whose id is not text. From [{"user_id":"u1","active_device_ids":[1,2]}, 7, {"user_id":5}]
      // only u1 remains; one bad entry does not cost the others.
      if (!user.value("user_id").isString()) continue;
      m.users.append({user.value("user_id").toString(), json::looseNumbers(user.value("active_device_ids"))});
    }
    return m;
  });
}

std::optional<WsSecretAck> WsSecretAck::read(const WsEvent& event) {
  // The client's own message id is required, as it is all this record holds to tell which message
  // was acknowledged.
  return readFrame<WsSecretAck>(event, {"secret_ack"},
                                [](const QJsonObject& p) { return WsSecretAck{json::text(p, u"client_msg_id"_s)}; });
}

std::optional<WsError> WsError::read(const WsEvent& event) {
  // Nothing is required, so an error frame gives a record even with an empty payload. The client
  // message id, client command id and call id are each optional; consumers must test which one is
  // present to find what failed.
  return readFrame<WsError>(event, {"error"}, [](const QJsonObject& p) {
    WsError e;
    e.code = json::looseText(p, u"code"_s);
    e.message = json::looseText(p, u"message"_s);
    e.retryAfterSeconds = json::looseNumber(p, u"retry_after_seconds"_s);
    e.clientMsgId = json::looseText(p, u"client_msg_id"_s);
    e.clientCmdId = json::looseText(p, u"client_cmd_id"_s);
    e.callId = json::looseText(p, u"call_id"_s);
    return e;
  });
}

std::optional<WsVoicePresence> WsVoicePresence::read(const WsEvent& event) {
  return readFrame<WsVoicePresence>(event, {"voice_presence"}, [](const QJsonObject& p) {
    WsVoicePresence v;
    v.channelId = json::nonEmptyText(p, u"channel_id"_s);
    for (const QJsonValue& e : p.value(u"occupants"_s).toArray()) {
      const QJsonObject o = e.toObject();
      // Entries without a text id are skipped one by one, as in WsDeviceSetMismatch, and the rest
      // of the list stands. A missing list looks the same as an empty one: the channel with no
      // occupants.
      if (!o.value("user_id").isString()) continue;
      WsVoiceOccupant occupant;
      occupant.userId = o.value("user_id").toString();
      // Missing names become empty strings rather than none, so consumers test for emptiness here,
      // unlike with the optional names of other records.
      occupant.username = json::looseText(o, "username").value_or(QString());
      occupant.displayName = json::looseText(o, "display_name").value_or(QString());
      occupant.isSharing = json::flag(o, "is_sharing");
      occupant.isCameraOn = json::flag(o, "is_camera_on");
      occupant.isServerMuted = json::flag(o, "is_server_muted");
      occupant.isBot = json::flag(o, "is_bot");
      v.occupants.append(occupant);
    }
    return v;
  });
}

std::optional<WsFriendPresence> WsFriendPresence::read(const WsEvent& event) {
  return readFrame<WsFriendPresence>(event, {"friend_presence"}, [](const QJsonObject& p) {
    WsFriendPresence f;
    f.userId = json::text(p, u"user_id"_s);
    f.state = json::oneOf<State>(p, u"state"_s,
                                 {{"online", State::Online}, {"away", State::Away}, {"offline", State::Offline}});
    return f;
  });
}

std::optional<WsVoiceKey> WsVoiceKey::read(const WsEvent& event) {
  return readFrame<WsVoiceKey>(event, {"voice_key"}, [](const QJsonObject& p) {
    WsVoiceKey k;
    k.channelId = json::text(p, u"channel_id"_s);
    k.fromUser = json::text(p, u"from_user"_s);
    k.ciphertext = json::text(p, u"ciphertext"_s);
    // Device, key version and message type fall back to 1, 0 and 3 when absent. WsNewMessage and
    // WsSecretMessage instead require the message type, so the fallback of 3 applies to this frame
    // only.
    k.fromDevice = json::looseNumber(p, u"from_device"_s).value_or(1);
    k.keyVersion = json::looseNumber(p, u"key_version"_s).value_or(0);
    k.msgType = static_cast<int>(json::looseNumber(p, u"msg_type"_s).value_or(3));
    return k;
  });
}

namespace {
// Throws a format error when `by_user_id` is missing, so it must be called inside a lambda given
// to `readFrame`, which catches it; called elsewhere, the exception would reach the caller. A
// frame without its moderator's id is thereby rejected entirely, while the names may be absent.
WsModerator moderatorOf(const QJsonObject& p) {
  return WsModerator{json::text(p, u"by_user_id"_s), json::looseText(p, u"by_username"_s),
                     json::looseText(p, u"by_display_name"_s)};
}
}  // namespace

std::optional<WsVoiceDisconnected> WsVoiceDisconnected::read(const WsEvent& event) {
  return readFrame<WsVoiceDisconnected>(event, {"voice_disconnected"}, [](const QJsonObject& p) {
    return WsVoiceDisconnected{json::nonEmptyText(p, u"channel_id"_s), moderatorOf(p)};
  });
}

std::optional<WsVoiceMoved> WsVoiceMoved::read(const WsEvent& event) {
  return readFrame<WsVoiceMoved>(event, {"voice_moved"}, [](const QJsonObject& p) {
    // Both channels are required and non-empty, so a consumer never gets a move with only one end
    // known.
    return WsVoiceMoved{json::nonEmptyText(p, u"from_channel_id"_s), json::nonEmptyText(p, u"to_channel_id"_s),
                        moderatorOf(p)};
  });
}

std::optional<WsVoiceChannelClosed> WsVoiceChannelClosed::read(const WsEvent& event) {
  return readFrame<WsVoiceChannelClosed>(event, {"voice_channel_closed"}, [](const QJsonObject& p) {
    return WsVoiceChannelClosed{json::text(p, u"channel_id"_s)};
  });
}

std::optional<WsServerChanged> WsServerChanged::read(const WsEvent& event) {
  // Three types share one record because each brings only a server id. Capturing the event by
  // reference is sound, since `readFrame` runs the lambda before it returns.
  return readFrame<WsServerChanged>(event,
                                    {"server_permissions_changed", "bot_commands_changed", "server_members_changed"},
                                    [&event](const QJsonObject& p) {
                                      // The type is kept because it alone tells the three apart: a
                                      // bot_commands_changed frame for server "s1" gives
                                      // {"bot_commands_changed", "s1"}.
                                      return WsServerChanged{event.type, json::text(p, u"server_id"_s)};
                                    });
}

std::optional<WsCallSignal> WsCallSignal::read(const WsEvent& event) {
  return readFrame<WsCallSignal>(event, {"call_invite", "call_key"}, [&event](const QJsonObject& p) {
    WsCallSignal s;
    s.type = event.type;
    s.fromUser = json::text(p, u"from_user"_s);
    s.conversationId = json::text(p, u"conversation_id"_s);
    // The sending device is required here, with no fallback to device 1 as in the message readers.
    s.fromDevice = json::number(p, u"from_device"_s);
    s.ciphertext = json::text(p, u"ciphertext"_s);
    s.msgType = static_cast<int>(json::number(p, u"msg_type"_s));
    // A missing call id becomes an empty string, whereas WsCallControl keeps it optional. Code
    // that matches a signal with a control frame has to treat the two forms of absence alike.
    s.callId = json::looseText(p, u"call_id"_s).value_or(QString());
    s.messageId = json::looseText(p, u"message_id"_s);
    s.keyVersion = json::looseNumber(p, u"key_version"_s).value_or(0);
    s.video = json::flag(p, u"video"_s);
    s.sentAt = json::looseNumber(p, u"sent_at"_s);
    return s;
  });
}

std::optional<WsCallControl> WsCallControl::read(const WsEvent& event) {
  // These five types carry no ciphertext, only who sent them and which conversation and call they
  // concern. The type is stored first in the record, as it is what tells an accept from a hangup.
  return readFrame<WsCallControl>(event, {"call_accept", "call_decline", "call_busy", "call_cancel", "call_hangup"},
                                  [&event](const QJsonObject& p) {
                                    return WsCallControl{
                                        event.type, json::text(p, u"from_user"_s), json::text(p, u"conversation_id"_s),
                                        json::looseText(p, u"call_id"_s), json::looseText(p, u"to_user"_s)};
                                  });
}

std::optional<WsChannelMessageEdited> WsChannelMessageEdited::read(const WsEvent& event) {
  return readFrame<WsChannelMessageEdited>(event, {"channel_message_edited"}, [](const QJsonObject& p) {
    // Message ids of the channel frames are numbers, while WsNewMessage and WsSecretMessage read
    // theirs as text, so the two kinds cannot be compared directly.
    return WsChannelMessageEdited{json::text(p, u"channel_id"_s), json::number(p, u"message_id"_s),
                                  json::text(p, u"text"_s), json::number(p, u"edited_at"_s)};
  });
}

std::optional<WsChannelMessageDeleted> WsChannelMessageDeleted::read(const WsEvent& event) {
  return readFrame<WsChannelMessageDeleted>(event, {"channel_message_deleted"}, [](const QJsonObject& p) {
    return WsChannelMessageDeleted{json::text(p, u"channel_id"_s), json::number(p, u"message_id"_s),
                                   json::flag(p, u"by_moderator"_s)};
  });
}

std::optional<WsChannelReaction> WsChannelReaction::read(const WsEvent& event) {
  return readFrame<WsChannelReaction>(event, {"channel_reaction"}, [](const QJsonObject& p) {
    // One type covers both setting and taking back a reaction, told apart by `on`.
    return WsChannelReaction{json::text(p, u"channel_id"_s), json::number(p, u"message_id"_s),
                             json::text(p, u"emoji"_s), json::text(p, u"user_id"_s), json::flag(p, u"on"_s)};
  });
}

std::optional<WsChannelAck> WsChannelAck::read(const WsEvent& event) {
  return readFrame<WsChannelAck>(event, {"channel_ack"}, [](const QJsonObject& p) {
    // Ties the id the client chose to the numeric message id that later edit, deletion and
    // reaction frames use. The server time may be missing.
    return WsChannelAck{json::text(p, u"client_msg_id"_s), json::number(p, u"message_id"_s),
                        json::looseNumber(p, u"server_ts"_s)};
  });
}

std::optional<WsCommandAck> WsCommandAck::read(const WsEvent& event) {
  return readFrame<WsCommandAck>(event, {"command_ack"}, [](const QJsonObject& p) {
    // Both ids are required because this record links them: WsCommandState names a command by the
    // client's id, WsCommandPrivateAnswer by `command_id`.
    return WsCommandAck{json::text(p, u"client_cmd_id"_s), json::text(p, u"command_id"_s)};
  });
}

std::optional<WsCommandState> WsCommandState::read(const WsEvent& event) {
  return readFrame<WsCommandState>(event, {"command_state"}, [](const QJsonObject& p) {
    WsCommandState s;
    s.clientCmdId = json::text(p, u"client_cmd_id"_s);
    s.state = json::oneOf<State>(p, u"state"_s,
                                 {{"thinking", State::Thinking},
                                  {"no_answer", State::NoAnswer},
                                  {"offline", State::Offline},
                                  {"switched_off", State::SwitchedOff}});
    return s;
  });
}

std::optional<WsCommandPrivateAnswer> WsCommandPrivateAnswer::read(const WsEvent& event) {
  return readFrame<WsCommandPrivateAnswer>(event, {"command_private_answer"}, [](const QJsonObject& p) {
    return WsCommandPrivateAnswer{json::text(p, u"channel_id"_s), json::text(p, u"command_id"_s),
                                  json::text(p, u"bot_id"_s),     json::text(p, u"used_command"_s),
                                  json::text(p, u"text"_s),       json::looseNumber(p, u"server_ts"_s)};
  });
}

namespace ws {

bool isAcknowledgedType(const QString& type) {
  // Built once, on the first call. The match is exact, and a type not listed, such as "receipt" or
  // "secret_ack", gives false.
  static const QStringList types{"new_message",         "secret_message", "secret_readers", "member_changed",
                                 "group_created",       "direct_created", "group_updated",  "device_changed",
                                 "own_profile_changed", "user_deleted",   "block_changed"};
  return types.contains(type);
}

std::optional<QString> alwaysAcknowledgedId(const WsEvent& event) {
  // All four types also appear in the list of `isAcknowledgedType`; its other types give none
  // here.
  static const QStringList types{"secret_readers", "own_profile_changed", "user_deleted", "block_changed"};
  // The payload must be tested before it is dereferenced below.
  if (!types.contains(event.type) || !event.payload) return std::nullopt;
  // The id is taken from the raw payload, not from a typed record, so it is found even where
  // `read` rejects the frame: a user_deleted with a message id but no `user_id` gives none from
  // WsUserDeleted, yet its id here. Without a message id the result is none.
  return json::looseText(*event.payload, QStringLiteral("message_id"));
}

}  // namespace ws
}  // namespace ravok::network
