#pragma once
// The host's end of "chat_app/sharing_frame": the coloured ring drawn around a shared window or
// display, left out of every capture. Here live the reading of the "show" map, the parsing of the
// source id, the target's rectangle rules, the placement (the ring region rebuilt only when the size
// changes) and the 40 ms follow; the border window, the capture exclusion and the queries of windows
// and displays are BorderOps, implemented by the Windows adapter with a layered window.
//
// Main thread only. A border that a capture could see is never shown: when the platform cannot
// exclude the window from capture, "show" answers false and nothing stays. A target that goes away
// later only hides the ring until it comes back or the app says "hide".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "method_channel.h"

namespace ravok::host {

inline constexpr char kSharingFrameChannel[] = "chat_app/sharing_frame";
inline constexpr uint32_t kDefaultFrameColor = 0xFFA84550;
inline constexpr int kDefaultFrameThickness = 3;
inline constexpr uint32_t kFollowMs = 40;
// The first Windows build that keeps a window out of captures.
inline constexpr uint32_t kFirstCaptureExclusionBuild = 19041;

struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool IsEmpty() const { return !(left < right && top < bottom); }
  bool operator==(const ScreenRect&) const = default;
};

// What a "show" map asks for; the source id is still text.
struct BorderRequest {
  std::string sourceId;
  bool isWindow = false;
  uint32_t colorRef = 0;
  int thickness = kDefaultFrameThickness;
};

// Null when the arguments are not a map or "sourceId" is missing or not a text. "isWindow" is false
// unless a bool; "color" is 0xAARRGGBB from a 32- or 64-bit integer, else the default, turned into a
// COLORREF; "thickness" is a 32-bit integer, else 3, and at least 1.
std::optional<BorderRequest> ReadShowArguments(const EncodableValue& arguments);

// The capture source's id: ASCII digits only, the whole text, no sign, blank or overflow of 64 bits.
std::optional<uint64_t> ParseSourceId(std::string_view text);

// Whether a build keeps a window out of captures (19040 does not).
inline bool BuildExcludesFromCapture(uint32_t build) { return build >= kFirstCaptureExclusionBuild; }

class BorderOps {
 public:
  virtual ~BorderOps() = default;
  // The visible frame of a shown, not minimised window (`handle` is not 0); null otherwise.
  virtual std::optional<ScreenRect> WindowFrame(uint64_t handle) = 0;
  // The desktop area of an attached display by its index among the display devices; null otherwise.
  virtual std::optional<ScreenRect> DisplayArea(int index) = 0;
  // Creates the border window, left out of captures and opaque; false leaves no window behind.
  virtual bool CreateBorder() = 0;
  // Stops the follow timer, hides and destroys the border window.
  virtual void DestroyBorder() = 0;
  // Replaces the brush with one of `colorRef`; DeleteBrush drops it.
  virtual void SetBrush(uint32_t colorRef) = 0;
  virtual void DeleteBrush() = 0;
  // Makes the window's region the ring of `thickness` inside a `width` by `height` rectangle.
  virtual void SetRing(int width, int height, int thickness) = 0;
  // Topmost at `rect`, shown, never activated.
  virtual void MoveBorder(const ScreenRect& rect) = 0;
  virtual void HideBorderWindow() = 0;
  virtual void StartFollowTimer(uint32_t ms) = 0;
};

class SharingFrameChannel {
 public:
  SharingFrameChannel(BinaryMessenger& messenger, BorderOps& ops);
  // Clears the channel's handler, then removes the border.
  ~SharingFrameChannel();

  void HandleMethodCall(const MethodCall& call, MethodResult& result);
  bool ShowBorderFrame(const BorderRequest& request);
  void HideBorderFrame();
  // The follow timer of the border window.
  void OnFollowTimer();

  bool hasBorder() const { return hasBorder_; }
  bool visible() const { return visible_; }
  uint32_t colorRef() const { return color_; }
  int thickness() const { return thickness_; }

 private:
  std::optional<ScreenRect> TargetRect();
  void PlaceBorderFrame(const ScreenRect& rect);

  MethodChannel channel_;
  BorderOps& ops_;
  bool hasBorder_ = false;
  uint32_t color_;
  int thickness_ = kDefaultFrameThickness;
  bool targetIsWindow_ = false;
  uint64_t targetWindow_ = 0;
  int targetDisplay_ = -1;
  bool visible_ = false;
  ScreenRect last_;
};

}  // namespace ravok::host
