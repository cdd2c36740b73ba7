// The loopback service's test controls of calls and voice channels, as the lines of `--control`:
// "refuse-invite DEVICE" (the device's next invite gets "try_again" with its call id),
// "voice-move EMAIL CHANNEL BY_EMAIL" and "voice-disconnect EMAIL BY_EMAIL" (a moderator's orders),
// "voice-close CHANNEL" (the voice channel is deleted: "voice_channel_closed", its SFU room gone),
// "sfu-remove ROOM IDENTITY" and "sfu-delete ROOM" (the SFU's own controls).

#include "dev_service.h"
#include "permission_model.h"
#include "relay.h"
#include "service_core.h"
#include "sfu.h"

namespace ravok::devservice {

void DevService::refuseNextInvite(qint64 deviceId) {
  if (relay_) relay_->refuseNextInvite(deviceId);
}

void DevService::closeVoiceChannel(const QString& channelId) {
  if (!core_) return;
  const std::optional<ServerModel> server = core_->serverOfChannel(channelId);
  const ChannelRow* channel = server ? server->channel(channelId) : nullptr;
  if (!channel || channel->kind != QLatin1String("voice")) throw std::invalid_argument("no such voice channel");
  const QStringList viewers = server->viewers(*channel);
  core_->db().prepare("DELETE FROM channel_overrides WHERE channel_id = ?").bind(1, channelId).run();
  core_->db().prepare("DELETE FROM channels WHERE id = ?").bind(1, channelId).run();
  if (core_->voice.closed) core_->voice.closed(channelId, server->id(), viewers);
}

std::optional<QString> DevService::callControl(const QString& line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return std::nullopt;
  const QString& verb = words.at(0);
  const QString done = QStringLiteral("control: done ") + line;
  const QString refused = QStringLiteral("control: refused ") + line;
  if (verb == QLatin1String("refuse-invite")) {
    bool ok = false;
    const qint64 device = words.value(1).toLongLong(&ok);
    if (words.size() != 2 || !ok) return refused;
    refuseNextInvite(device);
    return done;
  }
  if (verb == QLatin1String("voice-move") || verb == QLatin1String("voice-disconnect")) {
    const bool move = verb == QLatin1String("voice-move");
    if (words.size() != (move ? 4 : 3) || !relay_) return refused;
    const QString user = userIdOf(words.at(1));
    const QString by = userIdOf(words.last());
    if (user.isEmpty() || by.isEmpty()) return refused;
    if (move) {
      relay_->moveVoice(user, words.at(2), by);
    } else {
      relay_->disconnectVoice(user, by);
    }
    return done;
  }
  if (verb == QLatin1String("voice-close") && words.size() == 2) {
    closeVoiceChannel(words.at(1));
    return done;
  }
  if (verb == QLatin1String("sfu-remove") && words.size() == 3 && sfu_) {
    sfu_->removeParticipant(words.at(1), words.at(2));
    return done;
  }
  if (verb == QLatin1String("sfu-delete") && words.size() == 2 && sfu_) {
    sfu_->deleteRoom(words.at(1));
    return done;
  }
  return std::nullopt;
}

}  // namespace ravok::devservice
