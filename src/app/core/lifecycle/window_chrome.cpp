#include "core/lifecycle/window_chrome.h"

#include <QVariantMap>

namespace ravok::lifecycle {
namespace {

QCoro::Task<void> sendQuietly(MethodChannel channel, QVariantMap arguments) {
  try {
    co_await channel.invokeMethod(QStringLiteral("setCaptionColors"), std::move(arguments));
  } catch (...) {
    // The caption keeps its colours; nothing else depends on them.
  }
}

}  // namespace

WindowChrome::WindowChrome(MethodChannel channel) : channel_(std::move(channel)) {}

void WindowChrome::themeInForce(QRgb canvas, QRgb ink, bool dark) {
  if (lastCaption_ == canvas) return;
  lastCaption_ = canvas;
  // 64-bit integers, as the standard codec sends an ARGB value above 2^31.
  QVariantMap arguments{{QStringLiteral("caption"), qlonglong(canvas)},
                        {QStringLiteral("text"), qlonglong(ink)},
                        {QStringLiteral("dark"), dark}};
  sendQuietly(channel_, std::move(arguments));
}

}  // namespace ravok::lifecycle
