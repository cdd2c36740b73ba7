#pragma once
// The base of the host's top-level window: registers the window class, creates the window scaled
// to the DPI the engine renders at on the origin's display, follows DPI changes, keeps its child
// content sized and focused, follows the system's dark mode in the title bar, and with
// quit-when-closed ends the message loop when it is destroyed. The class goes with the last window
// object. Main thread only.

#include <windows.h>

#include <string>

#include "core/window_chrome.h"

namespace ravok::host {

// One window's DWM attributes.
class WindowDwm final : public DwmOps {
 public:
  explicit WindowDwm(HWND window) : window_(window) {}
  void SetWindowAttribute(uint32_t attribute, uint32_t value) override;

 private:
  HWND window_;
};

// Sets the title bar's dark mode from the system's "AppsUseLightTheme"; nothing when unreadable.
void ApplySystemTheme(HWND window);

class Win32Window {
 public:
  struct Point {
    int x, y;
  };
  struct Size {
    int width, height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window (hidden); true when it exists and OnWindowCreated succeeded. Origin and
  // size are given at 96 DPI.
  bool Open(const std::wstring& title, Point origin, Size size);
  bool ShowNormal();
  void AttachContent(HWND child);
  void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }
  HWND Handle() const { return window_; }
  RECT ClientArea() const;
  void Dispose();

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool OnWindowCreated() { return true; }
  virtual void OnWindowDestroyed() {}

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  bool quitWhenClosed_ = false;
  HWND window_ = nullptr;
  HWND child_ = nullptr;
};

}  // namespace ravok::host
