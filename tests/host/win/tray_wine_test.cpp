// The tray's Windows end under Wine: the icon added, modified and deleted in Wine's shell, the menu's
// commands (posted: TrackPopupMenuEx would block), the Run value read back exactly, and the icon in
// the taskbar of Wine's virtual desktop, shot to a file.

#include <gtest/gtest.h>

#include <fstream>

#include "channel_fakes.h"
#include "core/tray_channel.h"
#include "win/tray.h"
#include "win/win_process.h"
#include "win/win_text.h"
#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

// Whether Wine's shell holds an icon of `window` with id 1 (a version change only succeeds then).
bool ShellHasIcon(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  data.uVersion = NOTIFYICON_VERSION_4;
  return Shell_NotifyIconW(NIM_SETVERSION, &data);
}

// Returns the bytes with the terminating NUL, as counted by the registry. A missing value and one
// reported as another type than REG_SZ both give nullopt.
std::optional<std::vector<BYTE>> RunValueBytes() {
  DWORD type = 0, size = 0;
  const std::wstring key = AsWide(kRunKey), name = AsWide(kRunValueName);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> bytes(size);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY, &type, bytes.data(), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

TEST(TrayOnWine, IconIsAddedModifiedAndDeletedInTheShell) {
  TestWindow window;
  FakeMessenger messenger;
  // Held by pointer so that the tray can be destroyed while the messenger still lives and can be
  // asked for its handlers.
  auto tray = std::make_unique<WinTray>(window.handle(), messenger);
  // A tooltip of 200 characters is longer than the 128 that NOTIFYICONDATAW has room for, NUL
  // included; show must succeed all the same.
  EXPECT_TRUE(IsSuccess(messenger.Call(kTrayChannel, "show",
                                       Map({{"tooltip", std::string(200, 'r')}, {"open", "Open"}, {"quit", "Quit"}}))));
  EXPECT_TRUE(ShellHasIcon(window.handle())) << "added, and its version set";
  // A second show without a remove has to change the icon that is there, here with labels outside
  // ASCII.
  EXPECT_TRUE(IsSuccess(
      messenger.Call(kTrayChannel, "show", Map({{"tooltip", "Ravok"}, {"open", "Ravok'u aç"}, {"quit", "Çık"}}))));
  EXPECT_TRUE(ShellHasIcon(window.handle()));
  EXPECT_TRUE(IsSuccess(messenger.Call(kTrayChannel, "remove")));
  EXPECT_FALSE(ShellHasIcon(window.handle())) << "deleted";

  // The menu's commands, as a chosen item arrives.
  ASSERT_FALSE(IsWindowVisible(window.handle()));
  // The command id is in the low word of wParam, and a high word of 0 marks a menu choice. The
  // result 0 says that the tray handled the message.
  EXPECT_EQ(tray->HandleWindowMessage(WM_COMMAND, MAKEWPARAM(kOpenCommand, 0), 0), 0);
  EXPECT_TRUE(IsWindowVisible(window.handle())) << "open shows a hidden window";
  EXPECT_EQ(tray->HandleWindowMessage(WM_COMMAND, MAKEWPARAM(kQuitCommand, 0), 0), 0);
  // Comparing the whole list also shows that the open command sent no event.
  EXPECT_EQ(messenger.TakeEvents(), std::vector<std::string>{"quitPressed"});
  // Destroying the tray must take its handler off the channel, or the messenger would keep a call
  // into a dead object.
  tray.reset();
  EXPECT_EQ(messenger.handlers.count(kTrayChannel), 0u);
}

TEST(TrayOnWine, RunValueReadsBackExactly) {
  TestWindow window;
  FakeMessenger messenger;
  WinTray tray(window.handle(), messenger);
  EXPECT_TRUE(IsSuccess(messenger.Call(kTrayChannel, "startWithWindows", Map({{"on", true}}))));
  // For a program at C:\t\a.exe the value is "C:\t\a.exe" --hidden, with the quotes stored, so
  // that a space in the path doesn't split it.
  const std::wstring expected = L"\"" + *OwnProgramPath() + L"\" --hidden";
  const auto* bytes = reinterpret_cast<const BYTE*>(expected.c_str());
  EXPECT_EQ(RunValueBytes(), std::vector<BYTE>(bytes, bytes + (expected.size() + 1) * sizeof(wchar_t)))
      << "quoted path, --hidden, and the terminating NUL counted";
  // Switching off deletes the value, so the test also leaves no start entry behind.
  EXPECT_TRUE(IsSuccess(messenger.Call(kTrayChannel, "startWithWindows", Map({{"on", false}}))));
  EXPECT_FALSE(RunValueBytes());
  EXPECT_TRUE(IsSuccess(messenger.Call(kTrayChannel, "startWithWindows", Map({{"on", false}}))))
      << "deleting a missing value succeeds";
  EXPECT_FALSE(WriteRunValue(true, std::nullopt)) << "no program path, no value";
}

TEST(TrayOnWine, PostedMenuChoicesReachTheRunningInstance) {
  // An instance started by an earlier test may still be closing; the wait keeps it from being
  // mistaken for the one launched here.
  ASSERT_TRUE(WaitUntilMutexIsFree(10000));
  Scripted run = LaunchScripted(L"ravok.exe", L"--hidden",
                                {"call ravok/tray show {\"tooltip\":\"Ravok\",\"open\":\"Open\",\"quit\":\"Quit\"}"},
                                {{L"RAVOK_STANDIN_ON_QUIT", L"close"}});
  // The reply in the log shows that the tray has handled show, so the commands posted below find
  // it set up.
  ASSERT_TRUE(WaitForLine(run.log, "reply ravok/tray show null", 10000));
  const HWND window = FindMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(kOpenCommand, 0), 0);
  // PostMessageW returns before the message is handled, so the window is polled, for about two
  // seconds at most (100 times 20 ms).
  for (int i = 0; i < 100 && !IsWindowVisible(window); ++i) Sleep(20);
  EXPECT_TRUE(IsWindowVisible(window)) << "0xE501 restores and shows the window";
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(kQuitCommand, 0), 0);
  EXPECT_EQ(run.child.Wait(10000), 0u) << "the app quits on quitPressed";
  // Read after the process has ended, when no more lines can follow.
  const auto lines = ReadLines(run.log);
  EXPECT_EQ(CountLines(lines, "event ravok/tray quitPressed"), 1);
  EXPECT_EQ(IndexOf(lines, "quit-command-reached-the-engine"), -1) << "the tray consumed the command";
}

TEST(TrayOnWine, IconInTheVirtualDesktopsTaskbar) {
  ASSERT_TRUE(WaitUntilMutexIsFree(10000));
  const std::wstring shot = BinDir() + L"\\ravok-tray.bmp";
  // A picture from an earlier run would otherwise pass for this one.
  DeleteFileW(shot.c_str());
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::string shotUtf8 = ToUtf8(shot);
  // The child held here is explorer.exe, which starts ravok.exe inside the desktop. Its exit says
  // nothing about the app, so the log and the mutex are watched instead.
  Scripted run =
      LaunchScripted(std::wstring(windows) + L"\\explorer.exe",
                     L"/desktop=RavokTray," + ScreenSizeText() + L" \"" + BinDir() + L"\\ravok.exe\" --hidden",
                     {"call ravok/tray show {\"tooltip\":\"Ravok\",\"open\":\"Open\",\"quit\":\"Quit\"}", "wait 1500",
                      "shot " + shotUtf8, "close"});
  ASSERT_TRUE(WaitForLine(run.log, "shot ", 20000, true));
  EXPECT_TRUE(WaitUntilMutexIsFree(10000));
  std::ifstream file(shot.c_str(), std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
  // The pixels start after 54 bytes of headers: 14 for the file and 40 for the bitmap, with the
  // width at offset 18 and the height at 22.
  ASSERT_GT(bytes.size(), 54u);
  const int width = *reinterpret_cast<const int32_t*>(&bytes[18]);
  const int height = *reinterpret_cast<const int32_t*>(&bytes[22]);
  // Rows are padded to a multiple of four bytes: a width of 1022 needs 3066 bytes and takes 3068.
  const std::size_t stride = ((width * 3 + 3) / 4) * 4;
  // The icon's blue shows in the taskbar along the bottom (the window itself stays hidden).
  int blue = 0;
  for (int y = height - 48; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are stored bottom-up, so y, counted from the top, is turned round: y = height - 1 is
      // the first row in the file, at offset 54.
      const std::size_t at = 54 + (height - 1 - y) * stride + x * 3;
      // Each pixel is stored as blue, green, red, so the bytes are compared from the last to the
      // first.
      blue += bytes[at + 2] == 0x2B && bytes[at + 1] == 0x6C && bytes[at] == 0xB0;
    }
  }
  EXPECT_GT(blue, 20) << "the tray icon's pixels in the taskbar";
}

}  // namespace
}  // namespace ravok::host::test
