// ravok.exe with the stand-in engine under Wine and Xvfb: the first rectangle at 144 and 120 DPI,
// a DPI change, hidden and shown starts, the order of registrations, channel creation, message
// routing and teardown, a refused view, the window-chrome channel over the seam, and a screenshot
// in Wine's virtual desktop.

#include <gtest/gtest.h>

#include <fstream>

#include "core/host_window_core.h"
#include "core/start_options.h"
#include "win/win_text.h"
#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

std::vector<std::string> RunOnce(const std::wstring& arguments, std::map<std::wstring, std::wstring> environment,
                                 DWORD* exitCode = nullptr) {
  const std::wstring log = TempPath(L"window");
  environment[L"RAVOK_STANDIN_LOG"] = log;
  if (!environment.count(L"RAVOK_STANDIN_CLOSE_AFTER")) environment[L"RAVOK_STANDIN_CLOSE_AFTER"] = L"600";
  Child child = Launch(L"ravok.exe", arguments, environment);
  const DWORD code = child.Wait(20000);
  if (exitCode) *exitCode = code;
  return ReadLines(log);
}

TEST(MainWindow, FirstRectangleFollowsTheEnginesDpi) {
  const std::pair<const wchar_t*, const char*> cases[] = {
      {L"96", "rect 10 10 1280 720"}, {L"144", "rect 15 15 1920 1080"}, {L"120", "rect 12 12 1600 900"}};
  for (const auto& [dpi, rect] : cases) {
    DWORD code = 0;
    const auto lines = RunOnce(L"", {{L"RAVOK_STANDIN_DPI", dpi}}, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(CountLines(lines, rect), 1) << rect;
  }
}

TEST(MainWindow, DpiChangeTakesTheSuggestedRectangle) {
  const auto lines = RunOnce(L"", {{L"RAVOK_STANDIN_DPI_CHANGE", L"144"}});
  EXPECT_EQ(CountLines(lines, "rect-after-dpi-change 100 100 1920 1080"), 1);
}

TEST(MainWindow, ShowsOnTheFirstFrameUnlessHidden) {
  EXPECT_EQ(CountLines(RunOnce(L"", {}), "visible 1"), 1);
  const auto hidden = RunOnce(L"--HIDDEN", {});
  EXPECT_NE(IndexOf(hidden, "frame"), -1);
  EXPECT_EQ(CountLines(hidden, "visible 0"), 1) << "a hidden start stays hidden after its first frame";
}

TEST(MainWindow, RegistersCreatesRoutesAndTearsDownInOrder) {
  const std::wstring log = TempPath(L"orders");
  Child child = Launch(L"ravok.exe", L"--hidden x", {{L"RAVOK_STANDIN_LOG", log}});
  ASSERT_TRUE(WaitForLine(log, "visible 0", 10000));
  const std::wstring cls = AsWide(kMainWindowClass), title = AsWide(kMainWindowTitle);
  const HWND window = FindWindowW(cls.c_str(), title.c_str());
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_FONTCHANGE, 0, 0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Wait(10000), 0u) << "closing the window ends the loop";

  const auto lines = ReadLines(log);
  EXPECT_EQ(lines.at(0), "args [--hidden] [x]");
  EXPECT_EQ(lines.at(1), "project data\\app_assets data\\icudtl.dat data\\app.so");
  std::vector<std::string> registrars;
  for (const auto& line : lines) {
    if (line.starts_with("registrar ")) registrars.push_back(line.substr(10));
  }
  EXPECT_EQ(registrars, std::vector<std::string>(kHostPluginNames.begin(), kHostPluginNames.end()));
  // Each plug-in is registered in its row; channels come after every plug-in; the frame callback is
  // in place before the redraw that makes the frame.
  const int noise = IndexOf(lines, "registrar RavokNoiseSuppressionPluginCApi");
  EXPECT_EQ(IndexOf(lines, "handler ravok_noise_suppression"), noise + 1);
  const int chrome = IndexOf(lines, "handler ravok/window_chrome");
  EXPECT_GT(chrome, IndexOf(lines, "registrar WindowManagerPluginCApi"));
  EXPECT_LT(chrome, IndexOf(lines, "next-frame-callback"));
  EXPECT_LT(IndexOf(lines, "next-frame-callback"), IndexOf(lines, "redraw"));
  EXPECT_LT(IndexOf(lines, "redraw"), IndexOf(lines, "frame"));
  // WM_FONTCHANGE visits the engine's top-level handling, then the font reload.
  EXPECT_EQ(IndexOf(lines, "fonts-reloaded"), IndexOf(lines, "toplevel-fontchange") + 1);
  // The channel objects are made in their order after the plug-ins, and go in their order before the
  // engine stops.
  std::vector<std::string> made, cleared;
  for (const auto& line : lines) {
    if (line.starts_with("handler ") && line != "handler ravok_noise_suppression") made.push_back(line.substr(8));
    if (line.starts_with("handler-cleared ")) cleared.push_back(line.substr(16));
  }
  const std::vector<std::string> order = {"ravok/tray", "ravok/self_update", "chat_app/sharing_frame",
                                          "chat_app/push_to_talk", "ravok/window_chrome"};
  EXPECT_EQ(made, order);
  EXPECT_EQ(cleared, order);
  EXPECT_LT(IndexOf(lines, "handler-cleared ravok/window_chrome"), IndexOf(lines, "controller-destroyed"));
  EXPECT_EQ(CountLines(lines, "controller-destroyed"), 1);
}

TEST(MainWindow, RefusedViewEndsTheStartWithOne) {
  DWORD code = 0;
  const auto lines = RunOnce(L"", {{L"RAVOK_STANDIN_NO_VIEW", L"1"}}, &code);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(IndexOf(lines, "registrar "), -1) << "no plug-in is registered without a view";
  EXPECT_TRUE(MutexIsFree());
}

TEST(MainWindow, WindowChromeChannelAnswersOverTheSeam) {
  const auto lines = RunOnce(L"", {{L"RAVOK_STANDIN_CHROME", L"1"}});
  EXPECT_EQ(CountLines(lines, "reply ravok/window_chrome setCaptionColors null"), 1);
  EXPECT_EQ(CountLines(lines, "not-implemented ravok/window_chrome setcaptioncolors"), 1);
}

TEST(MainWindow, ScreenshotInWinesVirtualDesktop) {
  const std::wstring shot = BinDir() + L"\\ravok-window.bmp";
  DeleteFileW(shot.c_str());
  const std::wstring log = TempPath(L"shot");
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  Child desktop = Launch(
      std::wstring(windows) + L"\\explorer.exe",
      L"/desktop=RavokShot," + ScreenSizeText() + L" \"" + BinDir() + L"\\ravok.exe\"",
      {{L"RAVOK_STANDIN_LOG", log}, {L"RAVOK_STANDIN_SCREENSHOT", shot}, {L"RAVOK_STANDIN_CLOSE_AFTER", L"1500"}});
  ASSERT_TRUE(WaitForLine(log, "screenshot ", 20000, true));
  std::ifstream file(shot.c_str(), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  ASSERT_GT(bytes.size(), 54u);
  ASSERT_EQ(bytes[0], 'B');
  // A pixel in the middle of the window's view shows the engine's colour (BGR, rows bottom-up).
  const int width = *reinterpret_cast<const int32_t*>(&bytes[18]);
  const int height = *reinterpret_cast<const int32_t*>(&bytes[22]);
  const int x = 700, y = 400;
  const std::size_t stride = ((width * 3 + 3) / 4) * 4;
  const std::size_t at = 54 + (height - 1 - y) * stride + x * 3;
  ASSERT_LT(at + 2, bytes.size());
  EXPECT_EQ(bytes[at + 2], 0x2B);
  EXPECT_EQ(bytes[at + 1], 0x6C);
  EXPECT_EQ(bytes[at + 0], 0xB0);
  EXPECT_TRUE(WaitUntilMutexIsFree(10000)) << "the instance in the virtual desktop closes itself";
}

}  // namespace
}  // namespace ravok::host::test
