#pragma once
// The parts of the main window that are rules rather than Win32 calls: the DPI scaling of the
// first rectangle, the table of the host's private window messages, commands and timers, the
// order in which a window message visits the channel objects and the engine, and the order of the
// plug-in registrations. No Windows headers: message numbers are written out. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ravok::host {

struct WindowRect {
  int left, top, width, height;
  bool operator==(const WindowRect&) const = default;
};

// Scales a rectangle given at 96 DPI to `dpi`, each value cut toward zero.
WindowRect ScaleToDpi(int x, int y, int width, int height, unsigned dpi);

inline constexpr uint32_t kWmApp = 0x8000;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmFontChange = 0x001D;
inline constexpr uint32_t kWmCopyData = 0x004A;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmQueryEndSession = 0x0011;
inline constexpr uint32_t kWmEndSession = 0x0016;
inline constexpr uint32_t kWmPowerBroadcast = 0x0218;
inline constexpr uint32_t kWmWtsSessionChange = 0x02B1;

inline constexpr uint32_t kTrayCallbackMessage = kWmApp + 1;
inline constexpr uint32_t kSetupEndedMessage = kWmApp + 2;
inline constexpr uint32_t kSetupCheckedMessage = kWmApp + 3;
inline constexpr uint32_t kKeyPressedMessage = kWmApp + 4;
inline constexpr uint32_t kKeyReleasedMessage = kWmApp + 5;
inline constexpr uint16_t kOpenCommand = 0xE501;
inline constexpr uint16_t kQuitCommand = 0xE502;
inline constexpr uintptr_t kTrayRetryTimer = 0xE503;
inline constexpr uintptr_t kKeyPollTimer = 0xE510;
inline constexpr uintptr_t kHookRefreshTimer = 0xE511;
inline constexpr uintptr_t kFollowTimer = 1;

// The tag of the WM_COPYDATA that carries a later start's link (UTF-8) to the running instance; the
// engine's top-level handling takes it and hands the link to the app.
inline constexpr uintptr_t kAppLinkCopyDataTag = 0x52564B4C;  // "RVKL"

// A channel object that takes window messages. A present result consumes the message.
class ChannelHost {
 public:
  virtual ~ChannelHost() = default;
  virtual std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

// The steps a main-window message visits, in order: push-to-talk, tray, self-update (each may be
// absent), the engine's top-level handling, the font reload on WM_FONTCHANGE, then the base window.
struct MessageRoute {
  std::array<ChannelHost*, 3> channels{};  // push-to-talk, tray, self-update
  std::function<std::optional<intptr_t>(uint32_t, uintptr_t, intptr_t)> engine;
  std::function<void()> reloadFonts;
  std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> base;
};

intptr_t RouteWindowMessage(const MessageRoute& route, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The plug-ins the host registers, in their fixed order, by registrar name.
inline constexpr std::array<const char*, 18> kHostPluginNames = {
    "AppLinksPluginCApi",          "AudioPlayersPluginCApi",          "ConnectivityPluginCApi",
    "DesktopDropPluginCApi",       "RavokNoiseSuppressionPluginCApi", "FileSelectorPluginCApi",
    "PushMessagingCorePluginCApi", "SecureStoragePluginCApi",         "WebRtcPluginCApi",
    "SfuClientPluginCApi",         "MediaPlayerVideoLibsPluginCApi",  "MediaPlayerVideoPluginCApi",
    "ClipboardPluginCApi",         "ScreenRetrieverPluginCApi",       "SharePluginCApi",
    "UrlLauncherPluginCApi",       "VolumeControllerPluginCApi",      "WindowManagerPluginCApi",
};

}  // namespace ravok::host
