/*
 * Turns voice channel frames into typed events and packs the own media seed into one outgoing
 * frame. Incoming payloads pass through small field readers that yield none for a missing or
 * mistyped value; a handler then either publishes on its broadcast or drops the frame. Moderation
 * and closing events are published at once, while a key frame goes through a detached coroutine
 * that waits twice, for the own user id and for the opened seed. What can change during a wait is
 * checked again after it, and closed_ is read before every publish.
 */
#include "core/roommedia/voice_channel_signaling_service.h"

#include <QJsonArray>
#include <limits>

#include "core/base/json_read.h"
#include "core/base/log.h"
#include "core/base/task.h"
#include "core/crypto/building_blocks.h"
#include "core/roommedia/roommedia_log.h"

namespace ravok::roommedia {

namespace {

// An empty string passes as a value here; only a missing or non-string field gives none.
std::optional<QString> textAt(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<QString> nonEmptyTextAt(const QJsonObject& o, const char* key) {
  std::optional<QString> text = textAt(o, key);
  if (text && text->isEmpty()) return std::nullopt;
  return text;
}

// The service's numbers are outside input: read within qint64, never cast past it.
qint64 integerAt(const QJsonObject& o, const char* key, qint64 otherwise) {
  return json::looseNumber(o, QLatin1String(key)).value_or(otherwise);
}

// The user id alone decides: without it the whole order is dropped by its handler, while missing
// names leave a moderator whose name() may be none.
std::optional<VoiceModerator> moderatorOf(const QJsonObject& payload) {
  const std::optional<QString> by = nonEmptyTextAt(payload, "by_user_id");
  if (!by) return std::nullopt;
  return VoiceModerator{*by, nonEmptyTextAt(payload, "by_username"), nonEmptyTextAt(payload, "by_display_name")};
}

}  // namespace

std::optional<QString> VoiceModerator::name() const {
  // A blank candidate falls through to the next: display name "  " with username " ada " gives
  // "ada".
  for (const auto& candidate : {byDisplayName, byUsername}) {
    if (candidate && !candidate->trimmed().isEmpty()) return candidate->trimmed();
  }
  return std::nullopt;
}

QCoro::Task<QList<VoiceChannelEntry>> ServerVoiceChannelDirectory::voiceChannelsOf(QString serverId) {
  const QList<network::ChannelSummary> channels = co_await list_(std::move(serverId));
  QList<VoiceChannelEntry> voice;
  for (const network::ChannelSummary& c : channels) {
    if (c.kind == ChannelKind::voice) voice.append({c.id, c.name});
  }
  co_return voice;
}

VoiceChannelSignalingService::VoiceChannelSignalingService(network::WsManager& socket, calls::CallCrypto& crypto,
                                                           storage::SignedInDevice& signedIn,
                                                           const sync::VoicePresenceStore& presence)
    : socket_(socket), crypto_(crypto), signedIn_(signedIn), presence_(presence) {}

VoiceChannelSignalingService::~VoiceChannelSignalingService() = default;

void VoiceChannelSignalingService::sendJoin(const QString& channelId) {
  socket_.sendVoicePresence(channelId, QStringLiteral("voice_join"));
}

void VoiceChannelSignalingService::sendLeave(const QString& channelId) {
  socket_.sendVoicePresence(channelId, QStringLiteral("voice_leave"));
}

QCoro::Task<void> VoiceChannelSignalingService::sendKey(QString channelId, qint64 keyVersion,
                                                        QList<Recipient> recipients, crypto::ByteView seed) {
  // Not a coroutine: the seed is copied before anything waits.
  return sendKeyWith(std::move(channelId), keyVersion, std::move(recipients), seed.toByteArray());
}

QCoro::Task<void> VoiceChannelSignalingService::sendKeyWith(QString channelId, qint64 keyVersion,
                                                            QList<Recipient> recipients, QByteArray seed) {
  // Runs however the coroutine ends, by the early return or by an exception from the send. The
  // reference holds across the waits because the parameter lives in the coroutine frame and
  // outlasts this local.
  struct Wipe {
    QByteArray& bytes;
    ~Wipe() { crypto::wipeBytes(bytes); }
  } wipe{seed};
  QJsonArray sealed;
  for (const Recipient& r : recipients) {
    // The try sits inside the loop, so a failure costs one entry: with three recipients and the
    // second failing, the frame carries two.
    try {
      const calls::PairwiseSeal::Sealed one =
          co_await crypto_.wrapForRecipient(crypto::PayloadKind::voiceSeed, r.deviceId, r.userId, seed);
      // Raw ciphertext can't travel in a JSON string, hence base64, which receiveKey decodes. The
      // message type goes along because opening needs it.
      sealed.append(QJsonObject{{"user_id", r.userId},
                                {"device_id", r.deviceId},
                                {"ciphertext", QString::fromLatin1(one.ciphertext.toBase64())},
                                {"msg_type", one.messageType}});
    } catch (...) {
      // Left out: the others still get the seed.
    }
  }
  // An empty recipient list ends here too. The send below stands outside the try, so what it
  // throws reaches whoever awaits the task.
  if (sealed.isEmpty()) co_return;
  socket_.sendVoiceKey(channelId, int(keyVersion), sealed);
}

void VoiceChannelSignalingService::handleInboundKey(const QJsonObject& payload) {
  // receiveKey takes the payload by value, so the frame outlives the caller's reference while the
  // task waits.
  runDetached(QStringLiteral("receiving a voice key"), receiveKey(payload));
}

QCoro::Task<void> VoiceChannelSignalingService::receiveKey(QJsonObject payload) {
  const std::optional<QString> channelId = textAt(payload, "channel_id");
  const std::optional<QString> fromUser = textAt(payload, "from_user");
  const std::optional<QString> ciphertext = textAt(payload, "ciphertext");
  if (!channelId || !fromUser || !ciphertext) co_return;
  // Taken before the first wait: the service may be destroyed during it, and this local is then
  // the only way to find out without touching a member.
  const std::weak_ptr<int> alive = alive_;
  const std::optional<QString> ownUser = co_await signedIn_.getUserId();
  // Compares the user alone, so a seed from another device of the same user is dropped as well.
  // With no own id known, the frame goes on.
  if (alive.expired() || (ownUser && *ownUser == *fromUser)) co_return;
  // A frame without a sender device counts as device 1, one without a version as version 0.
  const qint64 fromDevice = integerAt(payload, "from_device", 1);
  const qint64 keyVersion = integerAt(payload, "key_version", 0);
  // 3 is a type the pairwise layer never opens; it also stands for a type beyond int, which must
  // not wrap into one that opens.
  const qint64 typed = integerAt(payload, "msg_type", 3);
  // For example 4294967297 would wrap to 1 in a plain 32-bit cast; here it becomes 3.
  const int messageType =
      typed < std::numeric_limits<int>::min() || typed > std::numeric_limits<int>::max() ? 3 : int(typed);
  try {
    bool fromBot = false;
    // Whether the sender is a bot comes from the presence store, not from the frame; a sender not
    // listed in the channel counts as no bot.
    for (const sync::VoiceOccupant& o : presence_.occupantsOf(*channelId)) {
      if (o.userId == *fromUser && o.isBot) fromBot = true;
    }
    crypto::SecretBytes seed =
        co_await crypto_.openVoiceSeed(*channelId, QByteArray::fromBase64(ciphertext->toLatin1()), fromBot, keyVersion,
                                       messageType, fromDevice, *fromUser);
    // Opening waited again, so both are checked anew, alive first because closed_ is itself a
    // member.
    if (alive.expired() || closed_) co_return;
    // The seed is moved into shared ownership, so copies of the event share one buffer rather than
    // multiplying the secret.
    keys_.publish(VoiceKeyEvent{*channelId, *fromUser, fromDevice,
                                std::make_shared<const crypto::SecretBytes>(std::move(seed)), keyVersion});
  } catch (...) {
    // Dropped without a report: the ledger never hears of it.
  }
}

void VoiceChannelSignalingService::handleInboundMoved(const QJsonObject& payload) {
  const std::optional<VoiceModerator> moderator = moderatorOf(payload);
  const std::optional<QString> from = nonEmptyTextAt(payload, "from_channel_id");
  const std::optional<QString> to = nonEmptyTextAt(payload, "to_channel_id");
  // All three parts are required, and an empty channel id counts as missing.
  if (!moderator || !from || !to || closed_) return;
  orders_.publish(VoiceMoveOrder{*moderator, *from, *to});
}

void VoiceChannelSignalingService::handleInboundDisconnected(const QJsonObject& payload) {
  const std::optional<VoiceModerator> moderator = moderatorOf(payload);
  const std::optional<QString> channel = nonEmptyTextAt(payload, "channel_id");
  if (!moderator || !channel || closed_) return;
  orders_.publish(VoiceDisconnectOrder{*moderator, *channel});
}

void VoiceChannelSignalingService::handleInboundChannelClosed(const QJsonObject& payload) {
  const std::optional<QString> channel = textAt(payload, "channel_id");
  // Read with textAt, so unlike in the two orders above an empty id is still published.
  if (channel && !closed_) channelClosed_.publish(*channel);
}

}  // namespace ravok::roommedia
