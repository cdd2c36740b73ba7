#pragma once
// The caption bar's colours follow the theme: each time the theme in force changes (first frame,
// a mode switch, and every frame of the theme blend) the caption ground (the canvas token), its
// text (the ink token) and whether the theme is dark go to the host on "ravok/window_chrome" as
// "setCaptionColors" {"caption": ARGB, "text": ARGB, "dark": bool}, unless the canvas equals the
// one sent last. The call is not awaited; a missing handler (Linux has none) or an error reply is
// ignored and logs nothing.
//
// Main thread only. The root view's layer feeds it from the theme.

#include <QColor>
#include <optional>

#include "core/base/method_channel.h"

namespace ravok::lifecycle {

inline const QString kWindowChromeChannel = QStringLiteral("ravok/window_chrome");

class WindowChrome {
 public:
  explicit WindowChrome(MethodChannel channel = MethodChannel(kWindowChromeChannel));

  void themeInForce(QRgb canvas, QRgb ink, bool dark);

  std::optional<QRgb> lastCaptionSent() const { return lastCaption_; }

 private:
  MethodChannel channel_;
  std::optional<QRgb> lastCaption_;
};

}  // namespace ravok::lifecycle
