/*
 * Keeps a border around a shared window or display. A "show" call is read into a BorderRequest,
 * resolved to a target and its current rectangle, and placed; a timer then asks for the rectangle
 * again and moves, hides or brings back the border. hasBorder_ tells whether the border exists,
 * visible_ whether it is shown, and last_ where it was placed last. Window, brush and timer work
 * is done by BorderOps.
 */
#include "sharing_frame.h"

#include <climits>

#include "window_chrome.h"

namespace ravok::host {

// Only a map with a text "sourceId" is required. A missing or mistyped "isWindow" means a display,
// and a colour that is not an integer becomes the default.
std::optional<BorderRequest> ReadShowArguments(const EncodableValue& arguments) {
  const EncodableMap* map = arguments.AsMap();
  if (!map) return std::nullopt;
  const EncodableValue* source = FindKey(*map, "sourceId");
  const std::string* id = source ? source->AsString() : nullptr;
  if (!id) return std::nullopt;
  BorderRequest request;
  request.sourceId = *id;
  if (const EncodableValue* isWindow = FindKey(*map, "isWindow")) request.isWindow = isWindow->AsBool().value_or(false);
  const EncodableValue* color = FindKey(*map, "color");
  request.colorRef = ToColorRef(color && color->AsInteger() ? *color : EncodableValue(int64_t(kDefaultFrameColor)));
  // Only a 32-bit integer is a thickness; a 64-bit one counts as missing.
  if (const EncodableValue* thickness = FindKey(*map, "thickness")) {
    if (const auto* value = std::get_if<int32_t>(&thickness->variant())) request.thickness = *value;
  }
  // Zero and negative values become 1, so the ring has some width.
  if (request.thickness < 1) request.thickness = 1;
  return request;
}

// Digits only: a sign, a space or an empty text gives null, as does a number beyond 64 bits.
std::optional<uint64_t> ParseSourceId(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. After
    // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX, while a 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

SharingFrameChannel::SharingFrameChannel(BinaryMessenger& messenger, BorderOps& ops)
    : channel_(&messenger, kSharingFrameChannel), ops_(ops), color_(ToColorRef(int64_t(kDefaultFrameColor))) {
  channel_.SetMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<MethodResult> result) { HandleMethodCall(call, *result); });
}

SharingFrameChannel::~SharingFrameChannel() {
  channel_.SetMethodCallHandler(nullptr);
  HideBorderFrame();
}

void SharingFrameChannel::HandleMethodCall(const MethodCall& call, MethodResult& result) {
  if (call.method == "show") {
    // Unreadable arguments change nothing: a border that is up stays.
    const std::optional<BorderRequest> request = ReadShowArguments(call.arguments);
    return result.Success(request ? ShowBorderFrame(*request) : false);
  }
  if (call.method == "hide") {
    HideBorderFrame();
    return result.Success();
  }
  result.NotImplemented();
}

// A border that is already up is reused for the new target. Once the request has been read, every
// failure here takes the border down, so false never leaves the previous target framed.
bool SharingFrameChannel::ShowBorderFrame(const BorderRequest& request) {
  const std::optional<uint64_t> id = ParseSourceId(request.sourceId);
  // A display index beyond int is malformed, not a number that wraps onto another display.
  if (!id || (!request.isWindow && *id > uint64_t(INT_MAX))) {
    HideBorderFrame();
    return false;
  }
  targetIsWindow_ = request.isWindow;
  color_ = request.colorRef;
  thickness_ = request.thickness < 1 ? 1 : request.thickness;
  // The field of the other kind is set to its "none" value, 0 for a window and -1 for a display.
  targetWindow_ = request.isWindow ? *id : 0;
  targetDisplay_ = request.isWindow ? -1 : static_cast<int>(*id);

  const std::optional<ScreenRect> rect = TargetRect();
  if (!rect) {
    HideBorderFrame();
    return false;
  }
  if (!hasBorder_) {
    if (!ops_.CreateBorder()) {
      HideBorderFrame();
      return false;
    }
    hasBorder_ = true;
  }
  ops_.SetBrush(color_);
  last_ = ScreenRect{};  // the next placement builds the ring afresh (a new thickness, say)
  PlaceBorderFrame(*rect);
  ops_.StartFollowTimer(kFollowMs);
  return true;
}

// May be called with no border up, as the failure paths and the destructor do; the target is
// forgotten as well.
void SharingFrameChannel::HideBorderFrame() {
  if (hasBorder_) {
    ops_.DestroyBorder();
    hasBorder_ = false;
  }
  ops_.DeleteBrush();
  visible_ = false;
  targetWindow_ = 0;
  targetDisplay_ = -1;
}

void SharingFrameChannel::OnFollowTimer() {
  // A tick that arrives after the border was destroyed does nothing.
  if (!hasBorder_) return;
  const std::optional<ScreenRect> rect = TargetRect();
  if (rect) {
    // A hidden border is placed again even when the rectangle is unchanged, otherwise it would
    // stay hidden after its target comes back.
    if (!visible_ || !(*rect == last_)) PlaceBorderFrame(*rect);
  } else if (visible_) {
    // Hidden, not destroyed, and the target is kept, so a later tick can show it again.
    ops_.HideBorderWindow();
    visible_ = false;
  }
}

std::optional<ScreenRect> SharingFrameChannel::TargetRect() {
  std::optional<ScreenRect> rect;
  if (targetIsWindow_) {
    if (targetWindow_ != 0) rect = ops_.WindowFrame(targetWindow_);
  } else if (targetDisplay_ >= 0) {
    rect = ops_.DisplayArea(targetDisplay_);
  }
  // An empty rectangle counts as no target, so callers never place a border without an area.
  if (rect && rect->IsEmpty()) return std::nullopt;
  return rect;
}

void SharingFrameChannel::PlaceBorderFrame(const ScreenRect& rect) {
  // The ring depends on size alone: an 800 by 600 target that only moves keeps its ring. After
  // ShowBorderFrame has emptied last_, the sizes differ and the ring is built.
  if (rect.width() != last_.width() || rect.height() != last_.height()) {
    ops_.SetRing(rect.width(), rect.height(), thickness_);
  }
  ops_.MoveBorder(rect);
  visible_ = true;
  last_ = rect;
}

}  // namespace ravok::host
