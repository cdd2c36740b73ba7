// The screen-share border on a recording fake: reading "show", the source id, the target rules,
// placement with the ring rebuilt only on a size change, the follow, hide and reshow, and failures.

#include <gtest/gtest.h>

#include <climits>

#include "channel_fakes.h"
#include "core/sharing_frame.h"

namespace ravok::host {
namespace {

using test::FakeMessenger;
using test::Map;
using Log = std::vector<std::string>;

// Plays the windows, the displays and the border window, and logs each drawing call as text.
// Looking up a window or a display is not logged, so an empty log means that nothing was drawn or
// moved.
class FakeBorder : public BorderOps {
 public:
  // Minimising, hiding and closing a window are all played by removing its entry, since each
  // leaves the channel without a frame to follow.
  std::map<uint64_t, ScreenRect> windows;  // shown, not minimised windows
  std::map<int, ScreenRect> displays;
  // False makes CreateBorder fail, as on a system that cannot keep the border out of a capture.
  bool excludesFromCapture = true;
  std::vector<int> displaysAsked;
  Log log;

  std::optional<ScreenRect> WindowFrame(uint64_t handle) override {
    auto it = windows.find(handle);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  std::optional<ScreenRect> DisplayArea(int index) override {
    // Recorded before the lookup, so an index without a display is seen as well. The tests use
    // this to show which indexes get this far.
    displaysAsked.push_back(index);
    auto it = displays.find(index);
    if (it == displays.end()) return std::nullopt;
    return it->second;
  }
  bool CreateBorder() override {
    log.push_back(excludesFromCapture ? "create" : "create-refused");
    return excludesFromCapture;
  }
  void DestroyBorder() override { log.push_back("destroy"); }
  void SetBrush(uint32_t color) override {
    char text[32];
    std::snprintf(text, sizeof text, "brush %08X", color);
    log.push_back(text);
  }
  void DeleteBrush() override { log.push_back("delete-brush"); }
  void SetRing(int width, int height, int thickness) override {
    log.push_back("ring " + std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(thickness));
  }
  void MoveBorder(const ScreenRect& r) override {
    log.push_back("move " + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) +
                  "x" + std::to_string(r.height()));
  }
  void HideBorderWindow() override { log.push_back("hide-window"); }
  void StartFollowTimer(uint32_t ms) override { log.push_back("follow " + std::to_string(ms)); }

  // Returns the log and empties it, so each comparison covers just the calls since the last one.
  Log Take() { return std::exchange(log, {}); }
};

TEST(SharingFrameArguments, ShowMapIsReadByItsRules) {
  EXPECT_FALSE(ReadShowArguments(EncodableValue()));
  EXPECT_FALSE(ReadShowArguments(EncodableList{}));
  EXPECT_FALSE(ReadShowArguments(Map({{"isWindow", true}})));
  // The source id has to be text. An integer is refused even though its digits would be valid.
  EXPECT_FALSE(ReadShowArguments(Map({{"sourceId", int32_t(5)}})));
  const struct {
    const char* name;
    EncodableValue arguments;
    bool isWindow;
    uint32_t colorRef;
    int thickness;
  } cases[] = {
      {"defaults", Map({{"sourceId", "1"}}), false, 0x005045A8, 3},
      {"a colour as 64 bits", Map({{"sourceId", "1"}, {"color", int64_t(0xFF112233)}}), false, 0x00332211, 3},
      {"a colour as 32 bits", Map({{"sourceId", "1"}, {"color", int32_t(0x00445566)}}), false, 0x00665544, 3},
      {"a colour that is no integer", Map({{"sourceId", "1"}, {"color", 1.5}}), false, 0x005045A8, 3},
      {"thickness 0", Map({{"sourceId", "1"}, {"thickness", int32_t(0)}}), false, 0x005045A8, 1},
      {"thickness negative", Map({{"sourceId", "1"}, {"thickness", int32_t(-4)}}), false, 0x005045A8, 1},
      {"thickness as 64 bits", Map({{"sourceId", "1"}, {"thickness", int64_t(9)}}), false, 0x005045A8, 3},
      {"a window", Map({{"sourceId", "1"}, {"isWindow", true}, {"thickness", int32_t(6)}}), true, 0x005045A8, 6},
      {"isWindow not a bool", Map({{"sourceId", "1"}, {"isWindow", int32_t(1)}}), false, 0x005045A8, 3},
  };
  // Every row here is readable, so an odd optional value falls back to a default or a limit and
  // does not refuse the call. The colour turns from ARGB into blue, green, red order: 0xFF112233
  // loses its FF and becomes 0x00332211. A thickness below 1 becomes 1, while one sent as 64 bits
  // is ignored and gives 3.
  for (const auto& c : cases) {
    const auto request = ReadShowArguments(c.arguments);
    // The assertion ends the test here, as the next lines read through request.
    ASSERT_TRUE(request) << c.name;
    EXPECT_EQ(request->isWindow, c.isWindow) << c.name;
    EXPECT_EQ(request->colorRef, c.colorRef) << c.name;
    EXPECT_EQ(request->thickness, c.thickness) << c.name;
  }
}

TEST(SharingFrameArguments, SourceIdIsAsciiDigitsOnly) {
  // The third and fourth rows are the largest 64-bit value and that value plus one, so overflow
  // has to be detected and must not wrap to 0. Signs, blanks and a 0x prefix are refused anywhere
  // in the text.
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"65802", 65802},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"12ab", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // a full-width digit
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseSourceId(text), value) << text;
  // The two builds lie on either side of the limit: 19041 is the first one accepted.
  EXPECT_FALSE(BuildExcludesFromCapture(19040));
  EXPECT_TRUE(BuildExcludesFromCapture(19041));
}

class SharingFrame : public ::testing::Test {
 protected:
  // Always sends all three keys, so refusals through this helper come from their values and not
  // from a missing key.
  MethodReply Show(const std::string& id, bool isWindow, int32_t thickness = 3) {
    return messenger.Call(kSharingFrameChannel, "show",
                          Map({{"sourceId", id}, {"isWindow", isWindow}, {"thickness", thickness}}));
  }

  FakeMessenger messenger;
  FakeBorder ops;
  // Declared after messenger and ops, so it is destroyed before them. Its teardown still calls
  // both.
  std::unique_ptr<SharingFrameChannel> channel = std::make_unique<SharingFrameChannel>(messenger, ops);
};

TEST_F(SharingFrame, FollowsAWindowAndRebuildsTheRingOnlyOnASizeChange) {
  // The handle 0x10042 is 65602 in decimal, the text passed to Show. The rectangle holds edges,
  // not sizes: 900 - 100 gives the width 800 and 700 - 100 the height 600.
  ops.windows[0x10042] = {100, 100, 900, 700};
  EXPECT_TRUE(test::IsSuccess(Show("65602", true), true));
  // The border is given its colour and shape before it is moved into place, and the follow timer
  // starts last.
  EXPECT_EQ(ops.Take(), (Log{"create", "brush 005045A8", "ring 800x600/3", "move 100,100 800x600", "follow 40"}));

  channel->OnFollowTimer();
  EXPECT_TRUE(ops.Take().empty()) << "nothing moved";
  ops.windows[0x10042] = {150, 120, 950, 720};
  channel->OnFollowTimer();
  EXPECT_EQ(ops.Take(), (Log{"move 150,120 800x600"})) << "moved, same size: no new ring";
  // Only the right edge changes, so the width becomes 1050 - 150 = 900. The new ring has to come
  // before the move.
  ops.windows[0x10042] = {150, 120, 1050, 720};
  channel->OnFollowTimer();
  EXPECT_EQ(ops.Take(), (Log{"ring 900x600/3", "move 150,120 900x600"}));

  ops.windows.erase(0x10042);  // minimised, hidden or closed
  channel->OnFollowTimer();
  // The second tick finds the target still missing and must not hide the window again, so the log
  // has one entry for two ticks.
  channel->OnFollowTimer();
  EXPECT_EQ(ops.Take(), (Log{"hide-window"}));
  EXPECT_TRUE(channel->hasBorder()) << "the border waits for its target";
  // The same rectangle as before the loss. A move is still needed because the border is hidden, so
  // an unchanged rectangle alone is no reason to skip it.
  ops.windows[0x10042] = {150, 120, 1050, 720};
  channel->OnFollowTimer();
  EXPECT_EQ(ops.Take(), (Log{"move 150,120 900x600"})) << "back at once, same ring";
  EXPECT_TRUE(channel->visible());
}

TEST_F(SharingFrame, ASecondShowMovesTheSameBorderAndRebuildsTheRing) {
  ops.displays[1] = {1920, 0, 3840, 1080};
  // As large as display 1, 3840 - 1920 = 1920 by 1080, so the size gives no cause for a new ring
  // and only the thickness does.
  ops.windows[7] = {0, 0, 1920, 1080};
  ASSERT_TRUE(test::IsSuccess(Show("1", false), true));
  ops.Take();
  EXPECT_TRUE(test::IsSuccess(Show("7", true, 0), true)) << "same size, new thickness";
  // There is no "create", so the first border is reused. The thickness 0 was raised to 1, which is
  // why the ring ends in /1.
  EXPECT_EQ(ops.Take(), (Log{"brush 005045A8", "ring 1920x1080/1", "move 0,0 1920x1080", "follow 40"}));
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kSharingFrameChannel, "hide")));
  EXPECT_EQ(ops.Take(), (Log{"destroy", "delete-brush"}));
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kSharingFrameChannel, "hide"))) << "hide with no border";
}

TEST_F(SharingFrame, BadShowsAndTargets) {
  ops.windows[7] = {0, 0, 10, 10};
  ops.displays[0] = {0, 0, 1920, 1080};
  ASSERT_TRUE(test::IsSuccess(Show("7", true), true));
  ops.Take();
  // Unreadable arguments answer false and leave the border up.
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kSharingFrameChannel, "show", EncodableList{}), false));
  EXPECT_TRUE(test::IsSuccess(messenger.Call(kSharingFrameChannel, "show", Map({{"isWindow", true}})), false));
  EXPECT_TRUE(ops.Take().empty());
  EXPECT_TRUE(channel->hasBorder());

  // The large numbers are display indexes. 4294967296 is 2 to the power 32 and would become 0 in
  // 32 bits, and 2147483648 is one more than INT_MAX.
  const struct {
    const char* id;
    bool isWindow;
  } refused[] = {
      {"7ab", true},
      {"", false},
      {"-1", false},
      {"0", true} /* a null handle */,
      {"4294967296", false},
      {"2147483648", false},
      {"8", true} /* no such window */,
  };
  for (const auto& c : refused) {
    // Each row starts with a border that is up, otherwise there would be nothing for the refused
    // show to remove.
    ASSERT_TRUE(test::IsSuccess(Show("7", true), true));
    ops.Take();
    EXPECT_TRUE(test::IsSuccess(Show(c.id, c.isWindow), false)) << c.id;
    // A refused target removes the old border, so no frame stays around something that is no
    // longer the chosen source.
    EXPECT_EQ(ops.Take(), (Log{"destroy", "delete-brush"})) << c.id;
    EXPECT_FALSE(channel->hasBorder());
  }
  // A display index beyond int never reaches the display query (it would wrap onto display 0).
  EXPECT_TRUE(ops.displaysAsked.empty());
  // INT_MAX is the largest index that still fits, so it does reach the query, and is the only one
  // recorded. No such display exists here, so the show itself is refused.
  Show(std::to_string(INT_MAX), false);
  EXPECT_EQ(ops.displaysAsked, std::vector<int>{INT_MAX});

  // Left and right are both 5, so the width is 0 although the height is 45.
  ops.windows[9] = {5, 5, 5, 50};
  EXPECT_TRUE(test::IsSuccess(Show("9", true), false)) << "an empty rectangle is no target";
  EXPECT_TRUE(test::IsNotImplemented(messenger.Call(kSharingFrameChannel, "Show", Map({{"sourceId", "0"}}))));
}

TEST_F(SharingFrame, WithoutCaptureExclusionNothingIsShown) {
  ops.excludesFromCapture = false;
  ops.displays[0] = {0, 0, 1920, 1080};
  EXPECT_TRUE(test::IsSuccess(Show("0", false), false));
  // Creation comes first and its failure stops the show before any brush, ring or move. There is
  // no border to destroy, but the brush is still cleared.
  EXPECT_EQ(ops.Take(), (Log{"create-refused", "delete-brush"}));
  EXPECT_FALSE(channel->hasBorder());
  EXPECT_FALSE(channel->visible());
}

// Destroying the channel has to take the border with it, since no later "hide" can arrive once the
// handler is gone.
TEST_F(SharingFrame, TeardownClearsTheHandlerThenRemovesTheBorder) {
  ops.displays[0] = {0, 0, 1920, 1080};
  Show("0", false);
  ops.Take();
  channel.reset();
  EXPECT_EQ(messenger.handlers.count(kSharingFrameChannel), 0u);
  EXPECT_EQ(ops.Take(), (Log{"destroy", "delete-brush"}));
}

}  // namespace
}  // namespace ravok::host
