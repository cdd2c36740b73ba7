// Caption colours, the system theme, the first rectangle at each DPI and the order a window
// message takes, on recording fakes.

#include <gtest/gtest.h>

#include "core/host_window_core.h"
#include "core/window_chrome.h"

namespace ravok::host {
namespace {

// Keeps attribute and value pairs in the order they were set, since the tests check the order as
// well as the values.
class RecordingDwm : public DwmOps {
 public:
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  void SetWindowAttribute(uint32_t attribute, uint32_t value) override { calls.emplace_back(attribute, value); }
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

// Runs one call through the handler and names the reply. "none" survives only if the handler never
// answers, so a forgotten reply fails the comparison. The window may be null, for a call that
// comes after the window is gone.
std::string Answer(const MethodCall& call, DwmOps* window) {
  std::string answer = "none";
  MethodResult result([&](const MethodReply& reply) {
    answer = std::holds_alternative<ReplySuccess>(reply) ? "success" : "not implemented";
  });
  WindowChromeHandler(call, result, window);
  return answer;
}

// Builds the argument map of a call from plain string keys; a repeated key would keep its last
// value.
EncodableValue Map(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map[EncodableValue(key)] = value;
  return map;
}

// Colours arrive as ARGB and leave as a COLORREF, which has blue above green above red and no
// alpha: 0xFF1E1F22 becomes 0x00221F1E. An opaque colour does not fit a signed 32-bit integer and
// so comes as 64 bits, while a small one comes as 32; both have to work. A key that is absent sets
// nothing, but a colour key with an unusable value sets black.
TEST(WindowChrome, SetsDarkModeThenCaptionThenText) {
  struct Case {
    const char* name;
    EncodableValue arguments;
    Calls expected;
  };
  const Case cases[] = {
      {"opaque caption as 64 bits", Map({{"caption", int64_t(0xFF1E1F22)}}), {{35, 0x00221F1E}}},
      {"transparent white text as 32 bits", Map({{"text", int32_t(0x00FFFFFF)}}), {{36, 0x00FFFFFF}}},
      {"dark alone", Map({{"dark", true}}), {{20, 1}}},
      {"all three, in order",
       Map({{"text", int32_t(0x10203)}, {"caption", int64_t(0x80A0B0C0)}, {"dark", false}}),
       {{20, 0}, {35, 0x00C0B0A0}, {36, 0x00030201}}},
      {"non-integer colours paint black", Map({{"caption", 2.5}, {"text", "white"}}), {{35, 0}, {36, 0}}},
      {"null colour paints black", Map({{"caption", EncodableValue()}}), {{35, 0}}},
      {"a dark that is not a bool is ignored", Map({{"dark", int32_t(1)}}), {}},
      {"empty map", Map({}), {}},
      {"a list is not a map", EncodableList{EncodableValue(true)}, {}},
      {"null arguments", EncodableValue(), {}},
  };
  for (const Case& c : cases) {
    RecordingDwm dwm;
    EXPECT_EQ(Answer({"setCaptionColors", c.arguments}, &dwm), "success") << c.name;
    EXPECT_EQ(dwm.calls, c.expected) << c.name;
  }
}

// The method name is matched with its case. A missing window is no error for the app: the call
// succeeds and sets nothing.
TEST(WindowChrome, UnknownMethodsAndAGoneWindow) {
  RecordingDwm dwm;
  EXPECT_EQ(Answer({"setcaptioncolors", Map({{"dark", true}})}, &dwm), "not implemented");
  EXPECT_EQ(Answer({"setCaptionColors", Map({{"dark", true}})}, nullptr), "success");
  EXPECT_TRUE(dwm.calls.empty());
}

// Zero means dark, and 7 shows that values other than 1 count as light too. Without a value the
// window keeps the mode it has.
TEST(WindowChrome, SystemThemeSetsOnlyDarkMode) {
  const std::pair<std::optional<uint32_t>, Calls> cases[] = {
      {0u, {{20, 1}}}, {1u, {{20, 0}}}, {7u, {{20, 0}}}, {std::nullopt, {}}};
  for (const auto& [value, expected] : cases) {
    RecordingDwm dwm;
    ApplySystemTheme(value, dwm);
    EXPECT_EQ(dwm.calls, expected);
  }
}

// Position and size are both multiplied by dpi / 96. At 120 that is 1.25, so 10 becomes 12.5 and
// is cut to 12, and 1281 becomes 1601.25 and is cut to 1601.
TEST(HostWindow, FirstRectangleFollowsTheDpi) {
  EXPECT_EQ(ScaleToDpi(10, 10, 1280, 720, 96), (WindowRect{10, 10, 1280, 720}));
  EXPECT_EQ(ScaleToDpi(10, 10, 1280, 720, 144), (WindowRect{15, 15, 1920, 1080}));
  EXPECT_EQ(ScaleToDpi(10, 10, 1280, 720, 120), (WindowRect{12, 12, 1600, 900}));
  EXPECT_EQ(ScaleToDpi(10, 10, 1281, 721, 120), (WindowRect{12, 12, 1601, 901})) << "cut toward zero";
}

// Logs each visit and claims one message number. Its answer 7 differs from the engine's 1 and the
// base's 0, so the result alone tells who ended the route. The log is held by reference and shared
// with the other stops, which makes the order visible.
class RecordingChannel : public ChannelHost {
 public:
  RecordingChannel(std::string name, std::vector<std::string>& log, uint32_t consumes)
      : name_(std::move(name)), log_(log), consumes_(consumes) {}
  std::optional<intptr_t> HandleWindowMessage(uint32_t message, uintptr_t, intptr_t) override {
    log_.push_back(name_);
    if (message == consumes_) return 7;
    return std::nullopt;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  uint32_t consumes_;
};

// The first stop that returns a value ends the route, and later stops do not see the message. The
// base answers whatever nobody claimed.
TEST(HostWindow, MessagesVisitChannelsThenEngineThenBase) {
  std::vector<std::string> log;
  RecordingChannel ptt("push-to-talk", log, kKeyPressedMessage), tray("tray", log, kTrayCallbackMessage);
  MessageRoute route;
  route.channels = {&ptt, &tray, nullptr};  // self-update not created yet: skipped
  // Claims a single message, so the cases cover both a route that ends at the engine and one that
  // passes it.
  route.engine = [&](uint32_t message, uintptr_t, intptr_t) -> std::optional<intptr_t> {
    log.push_back("engine");
    if (message == kWmCopyData) return 1;
    return std::nullopt;
  };
  // Called for a font change alone, after the engine has let the message pass. It has no return
  // value, so the base still gets the message afterwards.
  route.reloadFonts = [&] { log.push_back("fonts"); };
  route.base = [&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
    log.push_back("base");
    return 0;
  };
  struct Case {
    uint32_t message;
    intptr_t result;
    std::vector<std::string> visited;
  };
  const Case cases[] = {
      {kKeyPressedMessage, 7, {"push-to-talk"}},
      {kTrayCallbackMessage, 7, {"push-to-talk", "tray"}},
      {kWmCopyData, 1, {"push-to-talk", "tray", "engine"}},
      {kWmFontChange, 0, {"push-to-talk", "tray", "engine", "fonts", "base"}},
      {kWmApp + 9, 0, {"push-to-talk", "tray", "engine", "base"}},
  };
  for (const Case& c : cases) {
    // The log is shared by all the stops and has to be emptied, or the visits of the case before
    // would be counted too.
    log.clear();
    EXPECT_EQ(RouteWindowMessage(route, c.message, 0, 0), c.result);
    EXPECT_EQ(log, c.visited) << c.message;
  }
}

TEST(HostWindow, NoiseSuppressionIsTheFifthPlugin) {
  // Index 4 is the fifth entry. The check pins the position as well as the name, so inserting a
  // plugin before it fails here.
  EXPECT_STREQ(kHostPluginNames[4], "RavokNoiseSuppressionPluginCApi");
}

}  // namespace
}  // namespace ravok::host
