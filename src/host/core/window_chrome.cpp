/*
 * Turns the caption channel's calls and the system's light or dark setting into attribute writes
 * on the window it is given.
 */
#include "window_chrome.h"

namespace ravok::host {

// 0xFF112233 splits into red 0x11, green 0x22 and blue 0x33 and comes back as 0x00332211; the
// alpha byte is dropped.
uint32_t ToColorRef(const EncodableValue& value) {
  const auto integer = value.AsInteger();
  if (!integer) return 0;
  const uint32_t argb = static_cast<uint32_t>(*integer);
  const uint32_t red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF, blue = argb & 0xFF;
  return red | (green << 8) | (blue << 16);
}

void WindowChromeHandler(const MethodCall& call, MethodResult& result, DwmOps* window) {
  if (call.method != "setCaptionColors") {
    result.NotImplemented();
    return;
  }
  const EncodableMap* arguments = call.arguments.AsMap();
  // Each key stands alone: an absent one leaves its attribute untouched, and a "dark" that is not
  // a bool is skipped.
  if (arguments && window) {
    if (const EncodableValue* dark = FindKey(*arguments, "dark")) {
      if (auto on = dark->AsBool()) window->SetWindowAttribute(kDwmUseImmersiveDarkMode, *on ? 1 : 0);
    }
    if (const EncodableValue* caption = FindKey(*arguments, "caption")) {
      window->SetWindowAttribute(kDwmCaptionColor, ToColorRef(*caption));
    }
    if (const EncodableValue* text = FindKey(*arguments, "text")) {
      window->SetWindowAttribute(kDwmTextColor, ToColorRef(*text));
    }
  }
  result.Success();
}

void ApplySystemTheme(std::optional<uint32_t> appsUseLightTheme, DwmOps& window) {
  if (!appsUseLightTheme) return;
  window.SetWindowAttribute(kDwmUseImmersiveDarkMode, *appsUseLightTheme == 0 ? 1 : 0);
}

}  // namespace ravok::host
