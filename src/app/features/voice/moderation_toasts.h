#pragma once
// What a moderator's order tells the user: the toast line of a move or disconnect notice, and the
// layer that shows one toast per notice the voice holder publishes while it lives.
//
// Main thread. Moderators' and channels' names are plain text in the line.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "core/base/broadcast.h"
#include "features/voice/bloc/voice_channel_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::voice {

// The line of `notice`; none for a notice of no known kind.
std::optional<QString> voiceModerationLine(const l10n::AppLocalizations& texts, const VoiceModerationNotice& notice);

// Without a holder it does nothing; the texts are read when each notice arrives, so a change of
// language holds for the next toast.
class VoiceModerationToasts final : public QObject {
  Q_OBJECT
 public:
  VoiceModerationToasts(VoiceChannelBloc* bloc, design::OverlayPresenter* overlays,
                        std::function<l10n::AppLocalizations()> texts, QObject* parent = nullptr);

 private:
  design::OverlayPresenter* overlays_;
  std::function<l10n::AppLocalizations()> texts_;
  Subscription notices_;
};

}  // namespace ravok::voice
