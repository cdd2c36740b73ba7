#pragma once
// The paste door of a channel's body: a picture pasted while the body's view is on screen goes to
// its `pasted`. Main thread; the door outlives no view it names (a gone view takes nothing).

#include <QPointer>
#include <memory>

#include "core/media/media_platform.h"
#include "shared/threads/file_intake.h"

namespace ravok::app {

template <typename View>
std::unique_ptr<chats::ClipboardPasteDoor> pasteDoorFor(media::MediaPlatform& platform, View* view) {
  QPointer<View> target(view);
  return std::make_unique<chats::ClipboardPasteDoor>(
      platform, [target] { return target && target->onScreen(); },
      [target](media::PickedFile file) {
        if (target) target->pasted(std::move(file));
      });
}

}  // namespace ravok::app
