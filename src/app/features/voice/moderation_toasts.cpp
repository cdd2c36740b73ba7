/*
 * Turns moderation notices into toasts: the constructor subscribes to the bloc, and each notice is
 * worded by voiceModerationLine and shown if it yields a line.
 */
#include "features/voice/moderation_toasts.h"

namespace ravok::voice {

std::optional<QString> voiceModerationLine(const l10n::AppLocalizations& texts, const VoiceModerationNotice& notice) {
  if (const auto* cut = std::get_if<roommedia::VoiceDisconnectOrder>(&notice.order)) {
    const std::optional<QString> by = cut->moderator.name();
    return by ? texts.text("voiceModDisconnectedBy").arg(*by) : texts.text("voiceModDisconnected");
  }
  if (const auto* move = std::get_if<roommedia::VoiceMoveOrder>(&notice.order)) {
    const std::optional<QString> by = move->moderator.name();
    std::optional<QString> to = notice.channelName;
    // A blank channel name counts as unknown, so the line without a destination is used.
    if (to && to->trimmed().isEmpty()) to.reset();
    // Both values go into one arg call, so a channel named "%2" is not itself filled in.
    if (to) return by ? texts.text("voiceModMovedToBy").arg(*to, *by) : texts.text("voiceModMovedTo").arg(*to);
    return by ? texts.text("voiceModMovedBy").arg(*by) : texts.text("voiceModMoved");
  }
  return std::nullopt;
}

VoiceModerationToasts::VoiceModerationToasts(VoiceChannelBloc* bloc, design::OverlayPresenter* overlays,
                                             std::function<l10n::AppLocalizations()> texts, QObject* parent)
    : QObject(parent), overlays_(overlays), texts_(std::move(texts)) {
  // Without a subscription the callback never runs, so overlays_ is not used while null.
  if (!bloc || !overlays) return;
  // The subscription goes with this layer, so no notice reaches a presenter it outlived.
  notices_ = bloc->listenModerationNotices([this](const VoiceModerationNotice& notice) {
    // The texts are fetched for each notice, so a changed language applies to the next toast.
    if (const std::optional<QString> line = voiceModerationLine(texts_(), notice)) {
      overlays_->showToast(*line, false, QStringLiteral("voice-moderation"));
    }
  });
}

}  // namespace ravok::voice
