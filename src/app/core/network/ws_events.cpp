#include "core/network/ws_events.h"

#include <QJsonArray>
#include <initializer_list>

#include "core/base/json_read.h"

namespace ravok::network {
namespace {

struct Malformed {};

// Reads the members of one payload; a required member that is missing or of the wrong form throws
// Malformed, which turns the whole frame into nullopt.
class Payload {
 public:
  explicit Payload(QJsonObject o) : o_(std::move(o)) {}

  QString id(const char* key) const {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (!v.isString()) throw Malformed{};
    return v.toString();
  }
  QString nonEmptyId(const char* key) const {
    QString s = id(key);
    if (s.isEmpty()) throw Malformed{};
    return s;
  }
  std::optional<QString> optText(const char* key) const { return json::looseText(o_, QLatin1String(key)); }
  qint64 number(const char* key) const {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (!v.isDouble()) throw Malformed{};
    return json::toInteger(v);
  }
  std::optional<qint64> optNumber(const char* key) const {
    const QJsonValue v = o_.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    return json::toInteger(v);
  }
  qint64 optNumber(const char* key, qint64 fallback) const { return optNumber(key).value_or(fallback); }
  bool flag(const char* key) const { return json::flag(o_, QLatin1String(key)); }
  // An ISO 8601 time; a year of 1 or less counts as absent.
  std::optional<QDateTime> optIso(const char* key) const {
    const std::optional<QString> text = optText(key);
    if (!text) return std::nullopt;
    std::optional<QDateTime> t = json::parseIso(*text);
    if (t && t->date().year() <= 1) return std::nullopt;
    return t;
  }
  // The string entries of a list member; none when the member is not a list.
  std::optional<QStringList> optIds(const char* key) const { return json::textList(o_.value(QLatin1String(key))); }
  QList<qint64> numbers(const QJsonValue& v) const {
    QList<qint64> out;
    for (const QJsonValue& e : v.toArray()) {
      if (e.isDouble()) out.append(json::toInteger(e));
    }
    return out;
  }
  template <typename E>
  E oneOf(const char* key, std::initializer_list<std::pair<const char*, E>> words) const {
    const QString word = id(key);
    for (const auto& [w, value] : words) {
      if (word == QLatin1String(w)) return value;
    }
    throw Malformed{};
  }
  bool has(const char* key) const { return o_.contains(QLatin1String(key)); }
  QJsonValue value(const char* key) const { return o_.value(QLatin1String(key)); }

 private:
  QJsonObject o_;
};

template <typename T, typename Read>
std::optional<T> readFrame(const WsEvent& event, std::initializer_list<const char*> types, Read read) {
  bool typeMatches = false;
  for (const char* t : types) typeMatches = typeMatches || event.type == QLatin1String(t);
  if (!typeMatches) return std::nullopt;
  try {
    return read(Payload(event.payload.value_or(QJsonObject())));
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<WsNewMessage> WsNewMessage::read(const WsEvent& event) {
  return readFrame<WsNewMessage>(event, {"new_message"}, [](const Payload& p) {
    WsNewMessage m;
    m.conversationId = p.id("conversation_id");
    m.fromUser = p.id("from_user");
    m.ciphertext = p.id("ciphertext");
    m.msgType = static_cast<int>(p.number("msg_type"));
    m.messageId = p.id("message_id");
    m.serverTs = p.number("server_ts");
    m.fromUsername = p.optText("from_username");
    m.fromDisplayName = p.optText("from_display_name");
    m.fromDevice = p.optNumber("from_device", 1);
    m.keyHandOut = p.optText("key_hand_out");
    if (m.keyHandOut && m.keyHandOut->isEmpty()) m.keyHandOut.reset();
    return m;
  });
}

std::optional<WsSecretMessage> WsSecretMessage::read(const WsEvent& event) {
  return readFrame<WsSecretMessage>(event, {"secret_message"}, [](const Payload& p) {
    WsSecretMessage m;
    m.channelId = p.id("channel_id");
    m.clientMsgId = p.id("client_msg_id");
    m.fromUser = p.id("from_user");
    m.ciphertext = p.id("ciphertext");
    m.msgType = static_cast<int>(p.number("msg_type"));
    m.serverTs = p.number("server_ts");
    m.keyHandOut = p.optText("key_hand_out");
    if (m.keyHandOut && m.keyHandOut->isEmpty()) m.keyHandOut.reset();
    m.messageId = p.optText("message_id");
    m.fromDevice = p.optNumber("from_device", 1);
    m.serverId = p.optText("server_id");
    return m;
  });
}

std::optional<WsSecretReaders> WsSecretReaders::read(const WsEvent& event) {
  return readFrame<WsSecretReaders>(event, {"secret_readers"}, [](const Payload& p) {
    WsSecretReaders r;
    r.channelId = p.nonEmptyId("channel_id");
    r.serverId = p.id("server_id");
    r.revision = p.optNumber("revision", 0);
    r.gone = p.flag("gone");
    if (!r.gone) {
      std::optional<QStringList> readers = p.optIds("readers");
      if (!readers) throw Malformed{};
      r.readers = *readers;
    }
    r.byUserId = p.optText("by_user_id");
    r.messageId = p.optText("message_id");
    return r;
  });
}

std::optional<WsPrekeysLow> WsPrekeysLow::read(const WsEvent& event) {
  return readFrame<WsPrekeysLow>(event, {"prekeys_low"}, [](const Payload&) { return WsPrekeysLow{}; });
}

std::optional<WsReceipt> WsReceipt::read(const WsEvent& event) {
  return readFrame<WsReceipt>(event, {"receipt"}, [](const Payload& p) {
    WsReceipt r;
    r.status = p.oneOf<Status>("status", {{"delivered", Status::Delivered}, {"read", Status::Read}});
    r.conversationId = p.optText("conversation_id");
    r.messageId = p.optText("message_id");
    r.timestamp = p.optNumber("timestamp");
    return r;
  });
}

std::optional<WsMemberChanged> WsMemberChanged::read(const WsEvent& event) {
  return readFrame<WsMemberChanged>(event, {"member_changed"}, [](const Payload& p) {
    WsMemberChanged m;
    m.conversationId = p.id("conversation_id");
    m.action =
        p.oneOf<Action>("action", {{"added", Action::Added}, {"removed", Action::Removed}, {"left", Action::Left}});
    m.userId = p.id("user_id");
    m.username = p.optText("username");
    m.byUserId = p.optText("by_user_id");
    m.messageId = p.optText("message_id");
    return m;
  });
}

std::optional<WsGroupCreated> WsGroupCreated::read(const WsEvent& event) {
  return readFrame<WsGroupCreated>(event, {"group_created"}, [](const Payload& p) {
    WsGroupCreated g;
    g.conversationId = p.id("conversation_id");
    g.createdBy = p.id("created_by");
    g.createdByUsername = p.optText("created_by_username");
    g.groupNameEnc = p.optText("group_name_enc");
    g.memberIds = p.optIds("member_ids");
    g.createdAt = p.optIso("created_at");
    g.messageId = p.optText("message_id");
    return g;
  });
}

std::optional<WsDirectCreated> WsDirectCreated::read(const WsEvent& event) {
  return readFrame<WsDirectCreated>(event, {"direct_created"}, [](const Payload& p) {
    WsDirectCreated d;
    d.conversationId = p.nonEmptyId("conversation_id");
    d.createdBy = p.nonEmptyId("created_by");
    d.participantId = p.nonEmptyId("participant_id");
    d.createdByUsername = p.optText("created_by_username");
    d.createdByDisplayName = p.optText("created_by_display_name");
    d.participantUsername = p.optText("participant_username");
    d.participantDisplayName = p.optText("participant_display_name");
    d.createdAt = p.optIso("created_at");
    d.messageId = p.optText("message_id");
    return d;
  });
}

std::optional<WsGroupUpdated> WsGroupUpdated::read(const WsEvent& event) {
  return readFrame<WsGroupUpdated>(event, {"group_updated"}, [](const Payload& p) {
    WsGroupUpdated g;
    g.conversationId = p.nonEmptyId("conversation_id");
    g.groupNameEnc = p.optText("group_name_enc");
    if (p.has("icon")) g.icon = p.optText("icon");
    g.messageId = p.optText("message_id");
    return g;
  });
}

std::optional<WsDeviceChanged> WsDeviceChanged::read(const WsEvent& event) {
  return readFrame<WsDeviceChanged>(event, {"device_changed"}, [](const Payload& p) {
    WsDeviceChanged d;
    d.userId = p.id("user_id");
    d.activeDevices = p.numbers(p.value("active_devices"));
    d.messageId = p.optText("message_id");
    return d;
  });
}

std::optional<WsFriendshipChanged> WsFriendshipChanged::read(const WsEvent& event) {
  return readFrame<WsFriendshipChanged>(event, {"friendship_changed"}, [](const Payload& p) {
    WsFriendshipChanged f;
    f.userId = p.id("user_id");
    f.state = p.oneOf<State>("state", {{"pending_incoming", State::PendingIncoming},
                                       {"pending_outgoing", State::PendingOutgoing},
                                       {"accepted", State::Accepted},
                                       {"none", State::None}});
    f.username = p.optText("username");
    f.displayName = p.optText("display_name");
    f.avatar = p.optText("avatar");
    return f;
  });
}

std::optional<WsOwnProfileChanged> WsOwnProfileChanged::read(const WsEvent& event) {
  return readFrame<WsOwnProfileChanged>(event, {"own_profile_changed"},
                                        [](const Payload& p) { return WsOwnProfileChanged{p.optText("message_id")}; });
}

std::optional<WsUserDeleted> WsUserDeleted::read(const WsEvent& event) {
  return readFrame<WsUserDeleted>(event, {"user_deleted"}, [](const Payload& p) {
    return WsUserDeleted{p.id("user_id"), p.optText("message_id")};
  });
}

std::optional<WsBlockChanged> WsBlockChanged::read(const WsEvent& event) {
  return readFrame<WsBlockChanged>(event, {"block_changed"}, [](const Payload& p) {
    WsBlockChanged b;
    b.userId = p.nonEmptyId("user_id");
    const QJsonValue blocked = p.value("blocked");
    if (!blocked.isBool()) throw Malformed{};
    b.blocked = blocked.toBool();
    b.username = p.optText("username");
    b.messageId = p.optText("message_id");
    return b;
  });
}

std::optional<WsDeviceSetMismatch> WsDeviceSetMismatch::read(const WsEvent& event) {
  return readFrame<WsDeviceSetMismatch>(event, {"device_set_mismatch"}, [](const Payload& p) {
    WsDeviceSetMismatch m;
    m.clientMsgId = p.optText("client_msg_id");
    m.channelId = p.optText("channel_id");
    for (const QJsonValue& e : p.value("users").toArray()) {
      const QJsonObject user = e.toObject();
      if (!user.value("user_id").isString()) continue;
      m.users.append({user.value("user_id").toString(), p.numbers(user.value("active_device_ids"))});
    }
    return m;
  });
}

std::optional<WsSecretAck> WsSecretAck::read(const WsEvent& event) {
  return readFrame<WsSecretAck>(event, {"secret_ack"},
                                [](const Payload& p) { return WsSecretAck{p.id("client_msg_id")}; });
}

std::optional<WsError> WsError::read(const WsEvent& event) {
  return readFrame<WsError>(event, {"error"}, [](const Payload& p) {
    WsError e;
    e.code = p.optText("code");
    e.message = p.optText("message");
    e.retryAfterSeconds = p.optNumber("retry_after_seconds");
    e.clientMsgId = p.optText("client_msg_id");
    e.clientCmdId = p.optText("client_cmd_id");
    e.callId = p.optText("call_id");
    return e;
  });
}

std::optional<WsVoicePresence> WsVoicePresence::read(const WsEvent& event) {
  return readFrame<WsVoicePresence>(event, {"voice_presence"}, [](const Payload& p) {
    WsVoicePresence v;
    v.channelId = p.nonEmptyId("channel_id");
    for (const QJsonValue& e : p.value("occupants").toArray()) {
      const QJsonObject o = e.toObject();
      if (!o.value("user_id").isString()) continue;
      WsVoiceOccupant occupant;
      occupant.userId = o.value("user_id").toString();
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
  return readFrame<WsFriendPresence>(event, {"friend_presence"}, [](const Payload& p) {
    WsFriendPresence f;
    f.userId = p.id("user_id");
    f.state = p.oneOf<State>("state", {{"online", State::Online}, {"away", State::Away}, {"offline", State::Offline}});
    return f;
  });
}

std::optional<WsVoiceKey> WsVoiceKey::read(const WsEvent& event) {
  return readFrame<WsVoiceKey>(event, {"voice_key"}, [](const Payload& p) {
    WsVoiceKey k;
    k.channelId = p.id("channel_id");
    k.fromUser = p.id("from_user");
    k.ciphertext = p.id("ciphertext");
    k.fromDevice = p.optNumber("from_device", 1);
    k.keyVersion = p.optNumber("key_version", 0);
    k.msgType = static_cast<int>(p.optNumber("msg_type", 3));
    return k;
  });
}

namespace {
WsModerator moderatorOf(const Payload& p) {
  return WsModerator{p.id("by_user_id"), p.optText("by_username"), p.optText("by_display_name")};
}
}  // namespace

std::optional<WsVoiceDisconnected> WsVoiceDisconnected::read(const WsEvent& event) {
  return readFrame<WsVoiceDisconnected>(event, {"voice_disconnected"}, [](const Payload& p) {
    return WsVoiceDisconnected{p.nonEmptyId("channel_id"), moderatorOf(p)};
  });
}

std::optional<WsVoiceMoved> WsVoiceMoved::read(const WsEvent& event) {
  return readFrame<WsVoiceMoved>(event, {"voice_moved"}, [](const Payload& p) {
    return WsVoiceMoved{p.nonEmptyId("from_channel_id"), p.nonEmptyId("to_channel_id"), moderatorOf(p)};
  });
}

std::optional<WsVoiceChannelClosed> WsVoiceChannelClosed::read(const WsEvent& event) {
  return readFrame<WsVoiceChannelClosed>(event, {"voice_channel_closed"},
                                         [](const Payload& p) { return WsVoiceChannelClosed{p.id("channel_id")}; });
}

std::optional<WsServerChanged> WsServerChanged::read(const WsEvent& event) {
  return readFrame<WsServerChanged>(event,
                                    {"server_permissions_changed", "bot_commands_changed", "server_members_changed"},
                                    [&event](const Payload& p) {
                                      return WsServerChanged{event.type, p.id("server_id")};
                                    });
}

std::optional<WsCallSignal> WsCallSignal::read(const WsEvent& event) {
  return readFrame<WsCallSignal>(event, {"call_invite", "call_key"}, [&event](const Payload& p) {
    WsCallSignal s;
    s.type = event.type;
    s.fromUser = p.id("from_user");
    s.conversationId = p.id("conversation_id");
    s.fromDevice = p.number("from_device");
    s.ciphertext = p.id("ciphertext");
    s.msgType = static_cast<int>(p.number("msg_type"));
    s.callId = p.optText("call_id").value_or(QString());
    s.messageId = p.optText("message_id");
    s.keyVersion = p.optNumber("key_version", 0);
    s.video = p.flag("video");
    s.sentAt = p.optNumber("sent_at");
    return s;
  });
}

std::optional<WsCallControl> WsCallControl::read(const WsEvent& event) {
  return readFrame<WsCallControl>(event, {"call_accept", "call_decline", "call_busy", "call_cancel", "call_hangup"},
                                  [&event](const Payload& p) {
                                    return WsCallControl{event.type, p.id("from_user"), p.id("conversation_id"),
                                                         p.optText("call_id"), p.optText("to_user")};
                                  });
}

std::optional<WsChannelMessageEdited> WsChannelMessageEdited::read(const WsEvent& event) {
  return readFrame<WsChannelMessageEdited>(event, {"channel_message_edited"}, [](const Payload& p) {
    return WsChannelMessageEdited{p.id("channel_id"), p.number("message_id"), p.id("text"), p.number("edited_at")};
  });
}

std::optional<WsChannelMessageDeleted> WsChannelMessageDeleted::read(const WsEvent& event) {
  return readFrame<WsChannelMessageDeleted>(event, {"channel_message_deleted"}, [](const Payload& p) {
    return WsChannelMessageDeleted{p.id("channel_id"), p.number("message_id"), p.flag("by_moderator")};
  });
}

std::optional<WsChannelReaction> WsChannelReaction::read(const WsEvent& event) {
  return readFrame<WsChannelReaction>(event, {"channel_reaction"}, [](const Payload& p) {
    return WsChannelReaction{p.id("channel_id"), p.number("message_id"), p.id("emoji"), p.id("user_id"), p.flag("on")};
  });
}

std::optional<WsChannelAck> WsChannelAck::read(const WsEvent& event) {
  return readFrame<WsChannelAck>(event, {"channel_ack"}, [](const Payload& p) {
    return WsChannelAck{p.id("client_msg_id"), p.number("message_id"), p.optNumber("server_ts")};
  });
}

std::optional<WsCommandAck> WsCommandAck::read(const WsEvent& event) {
  return readFrame<WsCommandAck>(event, {"command_ack"}, [](const Payload& p) {
    return WsCommandAck{p.id("client_cmd_id"), p.id("command_id")};
  });
}

std::optional<WsCommandState> WsCommandState::read(const WsEvent& event) {
  return readFrame<WsCommandState>(event, {"command_state"}, [](const Payload& p) {
    WsCommandState s;
    s.clientCmdId = p.id("client_cmd_id");
    s.state = p.oneOf<State>("state", {{"thinking", State::Thinking},
                                       {"no_answer", State::NoAnswer},
                                       {"offline", State::Offline},
                                       {"switched_off", State::SwitchedOff}});
    return s;
  });
}

std::optional<WsCommandPrivateAnswer> WsCommandPrivateAnswer::read(const WsEvent& event) {
  return readFrame<WsCommandPrivateAnswer>(event, {"command_private_answer"}, [](const Payload& p) {
    return WsCommandPrivateAnswer{p.id("channel_id"),   p.id("command_id"), p.id("bot_id"),
                                  p.id("used_command"), p.id("text"),       p.optNumber("server_ts")};
  });
}

namespace ws {

bool isAcknowledgedType(const QString& type) {
  static const QStringList types{"new_message",         "secret_message", "secret_readers", "member_changed",
                                 "group_created",       "direct_created", "group_updated",  "device_changed",
                                 "own_profile_changed", "user_deleted",   "block_changed"};
  return types.contains(type);
}

std::optional<QString> alwaysAcknowledgedId(const WsEvent& event) {
  static const QStringList types{"secret_readers", "own_profile_changed", "user_deleted", "block_changed"};
  if (!types.contains(event.type) || !event.payload) return std::nullopt;
  return json::looseText(*event.payload, QStringLiteral("message_id"));
}

}  // namespace ws
}  // namespace ravok::network
