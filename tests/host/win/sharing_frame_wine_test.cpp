// The screen-share border's Windows end under Wine. Wine cannot keep a window out of captures (its
// display affinity refuses), so "show" answers false and leaves no border window, even when the
// build reads as new enough; the placement rules run on fakes (host_core_test). The queries of the
// target's rectangle run for real.

#include <gtest/gtest.h>

#include "channel_fakes.h"
#include "core/sharing_frame.h"
#include "win/sharing_frame.h"
#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

bool BorderWindowExists() { return FindWindowW(L"RavokSharingFrame", nullptr) != nullptr; }

// One shown target for both checks: Wine takes 2 s to take a shown window down without a window
// manager.
TEST(SharingFrameOnWine, ShowIsFalseAndNoWindowIsLeftWhileTargetsAreMeasuredForReal) {
  TestWindow target;
  SetWindowPos(target.handle(), nullptr, 40, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  WinBorder border;
  const uint64_t handle = reinterpret_cast<uintptr_t>(target.handle());
  EXPECT_FALSE(border.WindowFrame(handle)) << "hidden";
  ShowWindow(target.handle(), SW_SHOWNOACTIVATE);
  const auto frame = border.WindowFrame(handle);
  ASSERT_TRUE(frame) << "DWM refuses under Wine: the window rectangle stands in";
  EXPECT_EQ(*frame, (ScreenRect{40, 50, 340, 250}));
  EXPECT_FALSE(border.WindowFrame(0x7FFFFFF0)) << "no such window";
  const auto display = border.DisplayArea(0);
  ASSERT_TRUE(display);
  EXPECT_EQ(display->left, 0);
  EXPECT_EQ(display->width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(display->height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_FALSE(border.DisplayArea(40));
  EXPECT_FALSE(border.DisplayArea(-1));

  for (const auto& build : {std::function<std::optional<uint32_t>()>(WindowsBuildNumber),
                            std::function<std::optional<uint32_t>()>([] { return std::optional<uint32_t>(19041); })}) {
    FakeMessenger messenger;
    WinSharingFrame sharing(messenger, build);
    EXPECT_TRUE(
        IsSuccess(messenger.Call(kSharingFrameChannel, "show", Map({{"sourceId", "0"}, {"isWindow", false}})), false));
    EXPECT_TRUE(IsSuccess(
        messenger.Call(kSharingFrameChannel, "show", Map({{"sourceId", std::to_string(handle)}, {"isWindow", true}})),
        false));
    EXPECT_FALSE(BorderWindowExists()) << "a border a capture could see is never left behind";
    EXPECT_TRUE(IsSuccess(messenger.Call(kSharingFrameChannel, "hide")));
  }

  ShowWindow(target.handle(), SW_MINIMIZE);
  EXPECT_FALSE(border.WindowFrame(handle)) << "minimised";
}

}  // namespace
}  // namespace ravok::host::test
