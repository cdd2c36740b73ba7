#pragma once
// The screen-share border's Windows end: a topmost, click-through layered window that never takes
// the focus, left out of captures (display affinity, only on builds from 19041 and read back), with
// a ring region and a solid brush, following its target on a 40 ms timer. Windows are measured by
// their DWM frame bounds (GetWindowRect when DWM refuses), displays by the display-device
// enumeration. The rules are the core's (core/sharing_frame.h). Main thread only.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/host_window_core.h"
#include "core/method_channel.h"
#include "core/sharing_frame.h"

namespace ravok::host {

// The running Windows build from ntdll's RtlGetVersion (looked up at run time); null without it.
std::optional<uint32_t> WindowsBuildNumber();

class WinBorder final : public BorderOps {
 public:
  // `build` reports the Windows build (WindowsBuildNumber in the program, a fake in tests).
  explicit WinBorder(std::function<std::optional<uint32_t>()> build = WindowsBuildNumber);
  ~WinBorder() override;

  std::optional<ScreenRect> WindowFrame(uint64_t handle) override;
  std::optional<ScreenRect> DisplayArea(int index) override;
  bool CreateBorder() override;
  void DestroyBorder() override;
  void SetBrush(uint32_t colorRef) override;
  void DeleteBrush() override;
  void SetRing(int width, int height, int thickness) override;
  void MoveBorder(const ScreenRect& rect) override;
  void HideBorderWindow() override;
  void StartFollowTimer(uint32_t ms) override;

  // Set once the channel exists: the follow timer's target.
  void SetFollower(SharingFrameChannel* channel) { channel_ = channel; }
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK BorderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::function<std::optional<uint32_t>()> build_;
  HWND window_ = nullptr;
  HBRUSH brush_ = nullptr;
  SharingFrameChannel* channel_ = nullptr;
};

// The channel object the main window owns; it takes no window messages of the main window.
class WinSharingFrame final : public ChannelHost {
 public:
  explicit WinSharingFrame(BinaryMessenger& messenger,
                           std::function<std::optional<uint32_t>()> build = WindowsBuildNumber);
  std::optional<intptr_t> HandleWindowMessage(uint32_t, uintptr_t, intptr_t) override { return std::nullopt; }
  SharingFrameChannel& channel() { return *channel_; }
  WinBorder& border() { return border_; }

 private:
  WinBorder border_;
  std::unique_ptr<SharingFrameChannel> channel_;
};

}  // namespace ravok::host
