// Push-to-talk under Wine and Xvfb: the program's real low-level hooks, fed by SendInput from this
// test (each key with both its virtual key and its scan code), reach the stand-in engine as
// "pressed" and "released"; a posted session lock releases what is held.

#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

// Builds one key event. The extended flag stands for the 0xE0 prefix of a scan code and is the
// only thing that tells right Ctrl's scan code from left Ctrl's, both being 0x1D.
INPUT KeyInput(WORD vk, WORD scan, bool up, bool extended = false) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

INPUT ButtonInput(WORD button, bool up) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.mouseData = button;
  input.mi.dwFlags = up ? MOUSEEVENTF_XUP : MOUSEEVENTF_XDOWN;
  return input;
}

// Sends the events one by one with a pause, so each passes through the hooks and the program
// before the next changes the key state.
void Send(std::vector<INPUT> inputs) {
  for (INPUT& input : inputs) {
    SendInput(1, &input, sizeof(INPUT));
    Sleep(30);
  }
}

const INPUT kCtrlDown = KeyInput(VK_LCONTROL, 0x1D, false), kCtrlUp = KeyInput(VK_LCONTROL, 0x1D, true);
const INPUT kShiftDown = KeyInput(VK_LSHIFT, 0x2A, false), kShiftUp = KeyInput(VK_LSHIFT, 0x2A, true);
// Scan code 0x2D is the 45 that the bindings below name as their code.
const INPUT kXDown = KeyInput('X', 0x2D, false), kXUp = KeyInput('X', 0x2D, true);
// With the extended prefix 0x1D becomes 0xE01D, which is 57373, the code of the "rightCtrl"
// binding.
const INPUT kRightCtrlDown = KeyInput(VK_RCONTROL, 0x1D, false, true);
const INPUT kRightCtrlUp = KeyInput(VK_RCONTROL, 0x1D, true, true);

std::vector<std::string> Events(const std::wstring& log) {
  std::vector<std::string> events;
  for (const auto& line : ReadLines(log)) {
    // The prefix is 28 characters long, so the rest reads like: pressed "exactX". A change to the
    // channel name must change the number too.
    if (line.starts_with("event chat_app/push_to_talk ")) events.push_back(line.substr(28));
  }
  return events;
}

TEST(PushToTalkOnWine, RealHooksReachTheEngine) {
  ASSERT_TRUE(WaitUntilMutexIsFree(10000));
  Scripted run = LaunchScripted(L"ravok.exe", L"--hidden",
                                {"call chat_app/push_to_talk watch {\"bindings\":["
                                 "{\"name\":\"exactX\",\"kind\":\"key\",\"code\":45,\"modifiers\":1,\"exact\":true},"
                                 "{\"name\":\"looseX\",\"kind\":\"key\",\"code\":45,\"modifiers\":1},"
                                 "{\"name\":\"rightCtrl\",\"kind\":\"key\",\"code\":57373},"
                                 "{\"name\":\"forward\",\"kind\":\"mouse\",\"button\":\"forward\"}]}"});
  // Keys sent before the bindings are in place would be lost, so the test waits for the reply to
  // "watch".
  ASSERT_TRUE(WaitForLine(run.log, "reply chat_app/push_to_talk watch \"watching\"", 10000));
  const HWND window = FindMainWindow();
  ASSERT_NE(window, nullptr);

  // Sends the inputs and compares only the events logged since the call began. It polls for up to
  // 2 s (40 times 50 ms) until enough have come, then reads once more after a pause so that a
  // surplus event fails the comparison as well. Keys stay down from one call to the next, so the
  // order of the calls below matters.
  auto expect = [&](std::vector<INPUT> inputs, std::vector<std::string> expected, const char* what) {
    const std::size_t before = Events(run.log).size();
    Send(std::move(inputs));
    std::vector<std::string> got;
    for (int i = 0; i < 40; ++i) {
      const auto all = Events(run.log);
      got.assign(all.begin() + before, all.end());
      if (got.size() >= expected.size()) break;
      Sleep(50);
    }
    Sleep(150);  // nothing more may come
    const auto all = Events(run.log);
    got.assign(all.begin() + before, all.end());
    EXPECT_EQ(got, expected) << what;
  };

  expect({kCtrlDown, kXDown, kXDown, kXDown}, {"pressed \"exactX\"", "pressed \"looseX\""},
         "Ctrl+X presses both once; auto-repeat gives nothing");
  expect({kXUp, kCtrlUp}, {"released \"exactX\"", "released \"looseX\""}, "letting go of X releases both");
  expect({kCtrlDown, kShiftDown, kXDown}, {"pressed \"looseX\""}, "Ctrl+Shift+X is not the exact binding's");
  // Once Shift is up, exactly Ctrl+X is held, yet "exactX" must stay silent: a change of modifiers
  // alone does not press it.
  expect({kShiftUp, kXUp, kCtrlUp}, {"released \"looseX\""}, "");
  expect({kXDown, kCtrlDown, kXDown}, {"pressed \"looseX\""},
         "X first, then Ctrl: the repeat of X presses only the binding that is not exact");
  expect({kCtrlUp}, {"released \"looseX\""}, "letting go of Ctrl releases the binding that is not exact");
  // "looseX" was already released with Ctrl, so the key-up of X must not release it a second time.
  expect({kXUp}, {}, "");
  expect({kRightCtrlDown, kRightCtrlUp}, {"pressed \"rightCtrl\"", "released \"rightCtrl\""}, "right Ctrl is 0xE01D");
  // XBUTTON1 is bound to nothing, so its two events must add nothing to the pair from XBUTTON2.
  expect({ButtonInput(XBUTTON2, false), ButtonInput(XBUTTON2, true), ButtonInput(XBUTTON1, false),
          ButtonInput(XBUTTON1, true)},
         {"pressed \"forward\"", "released \"forward\""}, "forward is the second side button");

  // A lock while a binding is held releases it; the key-up afterwards gives nothing.
  expect({kRightCtrlDown}, {"pressed \"rightCtrl\""}, "");
  // Only the notification is imitated; the session itself is not locked, so the key remains down
  // as far as Windows knows.
  PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
  expect({}, {"released \"rightCtrl\""}, "a posted lock releases");
  // Also lets go of the key, which would otherwise stay down on the desktop after the test.
  expect({kRightCtrlUp}, {}, "");

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.child.Wait(10000), 0u);
}

}  // namespace
}  // namespace ravok::host::test
