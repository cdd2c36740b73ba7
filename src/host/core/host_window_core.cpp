/*
 * Scales the first window rectangle and passes each window message along a chain that ends at the
 * first handler to give a result, or at the base window.
 */
#include "host_window_core.h"

namespace ravok::host {

WindowRect ScaleToDpi(int x, int y, int width, int height, unsigned dpi) {
  const double scale = dpi / 96.0;
  return WindowRect{static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
                    static_cast<int>(height * scale)};
}

intptr_t RouteWindowMessage(const MessageRoute& route, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  for (ChannelHost* channel : route.channels) {
    if (!channel) continue;
    if (auto result = channel->HandleWindowMessage(message, wparam, lparam)) return *result;
  }
  if (route.engine) {
    if (auto result = route.engine(message, wparam, lparam)) return *result;
  }
  // The font reload consumes nothing, so the base window still gets the message.
  if (message == kWmFontChange && route.reloadFonts) route.reloadFonts();
  return route.base(message, wparam, lparam);
}

}  // namespace ravok::host
