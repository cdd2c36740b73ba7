#pragma once
// The caption colours of the main window: the "ravok/window_chrome" channel's handler and the
// system theme rule, over a seam to the Desktop Window Manager so both are checked on a recording
// fake (Wine's DWM ignores these attributes). Main thread only. DWM results only touch appearance
// and are ignored; every call of the channel but an unknown method answers success.

#include <cstdint>
#include <optional>

#include "method_channel.h"

namespace ravok::host {

inline constexpr char kWindowChromeChannel[] = "ravok/window_chrome";

// The caption attributes, written out here (older SDK headers lack the last two).
inline constexpr uint32_t kDwmUseImmersiveDarkMode = 20;
inline constexpr uint32_t kDwmCaptionColor = 35;
inline constexpr uint32_t kDwmTextColor = 36;

// One window's DWM attributes; each value is 4 bytes.
class DwmOps {
 public:
  virtual ~DwmOps() = default;
  virtual void SetWindowAttribute(uint32_t attribute, uint32_t value) = 0;
};

// 0xAARRGGBB (low 32 bits of a 32- or 64-bit integer) to 0x00BBGGRR; 0 for anything else.
uint32_t ToColorRef(const EncodableValue& value);

// Answers one call; `window` is null once the main window has no handle.
void WindowChromeHandler(const MethodCall& call, MethodResult& result, DwmOps* window);

// Dark title bar when the system's "AppsUseLightTheme" is 0, light for any other value; nothing when
// the value could not be read.
void ApplySystemTheme(std::optional<uint32_t> appsUseLightTheme, DwmOps& window);

}  // namespace ravok::host
