/*
 * Draws a coloured ring around a window or display and keeps it out of captures. The channel
 * decides and WinBorder carries it out: CreateBorder makes a hidden window, SetRing cuts it to a
 * frame, SetBrush gives the colour that the erase message paints, and MoveBorder places and shows
 * it. The timer started on that window calls back into the channel. CreateBorder must succeed
 * before the ring, move, hide and timer calls, which work on its window.
 */
#include "win/sharing_frame.h"

#include <dwmapi.h>

namespace ravok::host {
namespace {

constexpr wchar_t kBorderClass[] = L"RavokSharingFrame";
constexpr DWORD kExcludeFromCapture = 0x11;  // WDA_EXCLUDEFROMCAPTURE
bool classRegistered = false;

// The layout of ntdll's version record, declared here (only its size and build are read).
struct OsVersion {
  ULONG size;
  ULONG major, minor, build, platform;
  WCHAR servicePack[128];
};

// A class that exists already is accepted. The flag is set only on success, so a failed
// registration is tried again next time.
bool RegisterBorderClass(WNDPROC procedure) {
  if (classRegistered) return true;
  WNDCLASSW cls{};
  cls.lpfnWndProc = procedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = kBorderClass;
  if (!RegisterClassW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  classRegistered = true;
  return true;
}

}  // namespace

std::optional<uint32_t> WindowsBuildNumber() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  using Fn = LONG(WINAPI*)(OsVersion*);
  auto get = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (!get) return std::nullopt;
  OsVersion version{};
  version.size = sizeof version;
  if (get(&version) != 0) return std::nullopt;
  return version.build;
}

WinBorder::WinBorder(std::function<std::optional<uint32_t>()> build) : build_(std::move(build)) {}

WinBorder::~WinBorder() {
  DestroyBorder();
  DeleteBrush();
}

std::optional<ScreenRect> WinBorder::WindowFrame(uint64_t handle) {
  const HWND target = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  if (!target || !IsWindow(target) || IsIconic(target) || !IsWindowVisible(target)) return std::nullopt;
  RECT r{};
  // The DWM bounds leave out the invisible resize margins that GetWindowRect includes, so the ring
  // can sit on the visible edge. GetWindowRect runs only when the DWM call fails.
  if (FAILED(DwmGetWindowAttribute(target, DWMWA_EXTENDED_FRAME_BOUNDS, &r, sizeof r)) && !GetWindowRect(target, &r)) {
    return std::nullopt;
  }
  return ScreenRect{r.left, r.top, r.right, r.bottom};
}

std::optional<ScreenRect> WinBorder::DisplayArea(int index) {
  if (index < 0) return std::nullopt;
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  if (!EnumDisplayDevicesW(nullptr, static_cast<DWORD>(index), &device, 0)) return std::nullopt;
  // Detached devices keep their place in the enumeration, so such an index gives null and does not
  // shift to the next display.
  if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) return std::nullopt;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) return std::nullopt;
  // Positions can be negative: a 1920 wide display just left of the primary one has left -1920 and
  // right -1920 + 1920 = 0.
  const int left = mode.dmPosition.x, top = mode.dmPosition.y;
  return ScreenRect{left, top, left + static_cast<int>(mode.dmPelsWidth), top + static_cast<int>(mode.dmPelsHeight)};
}

bool WinBorder::CreateBorder() {
  if (!RegisterBorderClass(&WinBorder::BorderProc)) return false;
  window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                            kBorderClass, L"Ravok Sharing frame", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (!window_) return false;
  // A border that a capture could see is never shown.
  const std::optional<uint32_t> build = build_();
  DWORD affinity = 0;
  if (!build || !BuildExcludesFromCapture(*build) || !SetWindowDisplayAffinity(window_, kExcludeFromCapture) ||
      !GetWindowDisplayAffinity(window_, &affinity) || affinity != kExcludeFromCapture) {
    DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  // A layered window stays invisible until its attributes are set, even when shown; 255 is fully
  // opaque.
  SetLayeredWindowAttributes(window_, 0, 255, LWA_ALPHA);
  return true;
}

void WinBorder::DestroyBorder() {
  if (!window_) return;
  const HWND window = window_;
  // Cleared first, so a timer message handled during the teardown fails the window_ check in
  // BorderProc and cannot reach the channel.
  window_ = nullptr;
  KillTimer(window, kFollowTimer);
  ShowWindow(window, SW_HIDE);
  DestroyWindow(window);
}

void WinBorder::SetBrush(uint32_t colorRef) {
  DeleteBrush();
  brush_ = CreateSolidBrush(colorRef);
}

void WinBorder::DeleteBrush() {
  if (brush_) DeleteObject(brush_);
  brush_ = nullptr;
}

void WinBorder::SetRing(int width, int height, int thickness) {
  HRGN ring = CreateRectRgn(0, 0, width, height);
  // For 200 by 100 and thickness 4 the inner rectangle runs from (4, 4) to (196, 96), leaving a 4
  // pixel frame. The region does not follow the window's size, so a resize needs a new ring.
  HRGN inner = CreateRectRgn(thickness, thickness, width - thickness, height - thickness);
  CombineRgn(ring, ring, inner, RGN_DIFF);
  DeleteObject(inner);
  if (!SetWindowRgn(window_, ring, TRUE)) DeleteObject(ring);  // the window owns it once set
}

void WinBorder::MoveBorder(const ScreenRect& rect) {
  SetWindowPos(window_, HWND_TOPMOST, rect.left, rect.top, rect.width(), rect.height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void WinBorder::HideBorderWindow() { ShowWindow(window_, SW_HIDE); }

void WinBorder::StartFollowTimer(uint32_t ms) { SetTimer(window_, kFollowTimer, ms, nullptr); }

LRESULT CALLBACK WinBorder::BorderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Null for messages sent before WM_NCCREATE, hence the checks on self below.
  auto* self = reinterpret_cast<WinBorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      if (self && self->brush_) {
        RECT area;
        GetClientRect(window, &area);
        FillRect(reinterpret_cast<HDC>(wparam), &area, self->brush_);
        return 1;
      }
      break;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_TIMER:
      if (wparam == kFollowTimer && self && self->window_ == window && self->channel_) self->channel_->OnFollowTimer();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// border_ is declared before channel_, so it exists when the channel is built and outlives it.
WinSharingFrame::WinSharingFrame(BinaryMessenger& messenger, std::function<std::optional<uint32_t>()> build)
    : border_(std::move(build)), channel_(std::make_unique<SharingFrameChannel>(messenger, border_)) {
  border_.SetFollower(channel_.get());
}

}  // namespace ravok::host
