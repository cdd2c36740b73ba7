#pragma once
// Opens the emoji picker in an anchored popover at its trigger (an adaptive sheet on compact
// windows): labelled "Emoji", 352 wide, aligned to the trigger's end. Answers the chosen emoji in
// the current tone, or none when the popover was dismissed.
//
// Main thread; the trigger may go while the picker is open.

#include <QPointer>
#include <QQuickItem>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/settings/sections_and_emoji.h"
#include "shared/design/overlays/overlay_presenter.h"

namespace ravok::design {

QCoro::Task<std::optional<QString>> showEmojiPicker(OverlayPresenter& presenter, QPointer<QQuickItem> trigger,
                                                    settings::EmojiPrefsService* prefs, QString language);

}  // namespace ravok::design
