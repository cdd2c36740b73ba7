/*
 * Creates a top-level window and routes its messages to the object that owns it. Open passes the
 * object as the creation parameter, WindowProc stores it in the window's user data at WM_NCCREATE,
 * and later messages reach the virtual HandleMessage. Destruction can begin on either side:
 * Dispose destroys the window, and a window being destroyed calls Dispose. The class registration
 * is shared by the objects, which liveWindows counts.
 */
#include "win/win32_window.h"

#include <dwmapi.h>

#include "core/host_window_core.h"
#include "core/start_options.h"
#include "core/window_chrome.h"
#include "win/engine_abi.h"
#include "win/win_text.h"

namespace ravok::host {
namespace {

int liveWindows = 0;
bool classRegistered = false;

const std::wstring& ClassName() {
  static const std::wstring name = AsWide(kMainWindowClass);
  return name;
}

void EnableNonClientScaling(HWND window) {
  HMODULE user32 = LoadLibraryA("User32.dll");
  if (!user32) return;
  using Fn = BOOL(WINAPI*)(HWND);
  // Looked up at run time, so the program still starts where user32 lacks the function.
  if (auto enable =
          reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
    enable(window);
  }
  FreeLibrary(user32);
}

}  // namespace

void WindowDwm::SetWindowAttribute(uint32_t attribute, uint32_t value) {
  const DWORD data = value;
  DwmSetWindowAttribute(window_, attribute, &data, sizeof data);
}

void ApplySystemTheme(HWND window) {
  DWORD light = 0, size = sizeof light;
  std::optional<uint32_t> value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) == ERROR_SUCCESS) {
    value = light;
  }
  WindowDwm dwm(window);
  host::ApplySystemTheme(value, dwm);
}

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window() {
  // Lowered first, so that Dispose sees 0 for the last object. A derived class's OnWindowDestroyed
  // is no longer reached from here; a class that needs the hook must call Dispose in its own
  // destructor.
  --liveWindows;
  Dispose();
}

bool Win32Window::Open(const std::wstring& title, Point origin, Size size) {
  Dispose();
  if (!classRegistered) {
    WNDCLASSW cls{};
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = &Win32Window::WindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hIcon = LoadIconW(cls.hInstance, MAKEINTRESOURCEW(101));
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = ClassName().c_str();
    RegisterClassW(&cls);
    classRegistered = true;
  }
  const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  const WindowRect rect = ScaleToDpi(origin.x, origin.y, size.width, size.height, RavokEngineGetDpiForMonitor(monitor));
  const HWND window = CreateWindowExW(0, ClassName().c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                      rect.width, rect.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplySystemTheme(window);
  // When OnWindowCreated fails the window still exists; the next Open, Dispose or the destructor
  // removes it.
  return OnWindowCreated();
}

bool Win32Window::ShowNormal() { return ShowWindow(window_, SW_SHOWNORMAL); }

void Win32Window::AttachContent(HWND child) {
  child_ = child;
  // Parent first: MoveWindow takes a child's position relative to its parent's client area.
  SetParent(child, window_);
  const RECT area = ClientArea();
  MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  SetFocus(child);
}

RECT Win32Window::ClientArea() const {
  RECT area{};
  GetClientRect(window_, &area);
  return area;
}

// OnWindowDestroyed can run more than once for one window, here and again in the Dispose that
// WM_DESTROY calls, and also with no window at all, so overrides must allow for repeats.
void Win32Window::Dispose() {
  OnWindowDestroyed();
  if (window_) {
    const HWND window = window_;
    // Cleared before DestroyWindow, whose WM_DESTROY comes back into Dispose and must not destroy
    // the window again.
    window_ = nullptr;
    DestroyWindow(window);
  }
  if (liveWindows == 0 && classRegistered) {
    UnregisterClassW(ClassName().c_str(), GetModuleHandleW(nullptr));
    classRegistered = false;
  }
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientScaling(window);
    // Set here because messages are handled before CreateWindowExW returns, and ClientArea already
    // needs the handle then.
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return self->HandleMessage(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      window_ = nullptr;
      // The object may outlive its window; later messages (WM_NCDESTROY) go to DefWindowProcW.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      Dispose();
      if (quitWhenClosed_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // Taking the suggested rectangle keeps the window's apparent size at the new DPI; the
      // WM_SIZE that follows a changed size then fits the child.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (child_) {
        const RECT area = ClientArea();
        MoveWindow(child_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (child_) SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace ravok::host
