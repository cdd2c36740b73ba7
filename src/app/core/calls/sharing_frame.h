#pragma once
// The app's end of "chat_app/sharing_frame": asks the host to draw a coloured ring around the
// shared screen or window, so that the user sees what the others see. The host answers "show"
// with false when it cannot draw a ring that stays out of the capture (every Linux desktop): the
// share then runs without one. The share never depends on the ring: every failure of the channel
// is swallowed.
//
// Main thread.

#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/method_channel.h"
#include "core/calls/share_publish_settings.h"

namespace ravok::calls {

inline constexpr char sharingFrameChannel[] = "chat_app/sharing_frame";

class SharingFrame {
 public:
  static constexpr qint64 red = 0xFFA84550;  // ARGB
  static constexpr int thickness = 3;        // pixels

  // Without a channel, show answers false and hide does nothing.
  explicit SharingFrame(std::optional<MethodChannel> channel = std::nullopt);

  // The host's answer; false when it gives none, when the call fails, or when the source has no
  // id (nothing is sent then).
  QCoro::Task<bool> show(CaptureSource source) const;
  QCoro::Task<void> hide() const;

 private:
  std::optional<MethodChannel> channel_;
};

}  // namespace ravok::calls
