// Text conversion, the URL-protocol rows, the desktop entry's quoting and the ducking opt-out's
// table and notification rules.

#include <gtest/gtest.h>

#include <thread>

#include "core/endpoint_watcher_core.h"
#include "core/text_convert.h"
#include "core/url_protocol.h"
#include "utf_cases.h"

namespace ravok::host {
namespace {

// Checks the host's small helpers as plain functions and objects, without a registry, a desktop or
// an audio device. Text conversion, protocol rows and desktop entries are compared as strings. The
// endpoint tests watch lifetimes instead: a Control writes its name to a shared `released` list
// when destroyed, so the list tells which controls have been let go and in what order.
// RecordingEndpoints supplies such controls and logs the calls that EndpointWatcherCore makes
// between Start and Stop.
TEST(TextConvert, StrictBothWays) {
  for (const auto& c : test::UtfCases()) {
    // A valid case is checked in both directions. An invalid one has a single bad side: a
    // non-empty utf8 means that side is tested, otherwise utf16 is. Strict means the whole result
    // is empty, with no replacement characters and no converted prefix.
    if (c.valid) {
      EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
      EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    } else if (!c.utf8.empty()) {
      EXPECT_EQ(Utf8ToUtf16(c.utf8), u"") << c.name;
    } else {
      EXPECT_EQ(Utf16ToUtf8(c.utf16), "") << c.name;
    }
  }
}

TEST(UrlProtocol, RowsQuoteThePathAndTheArgument) {
  const auto rows = UrlProtocolRows(u"C:\\Program Files\\Ravok\\ravok.exe");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, u"Software\\Classes\\ravok");
  EXPECT_EQ(rows[0].valueName, u"");
  EXPECT_EQ(rows[0].data, u"URL:Ravok");
  EXPECT_EQ(rows[1].valueName, u"URL Protocol");
  EXPECT_EQ(rows[1].data, u"");
  EXPECT_EQ(rows[2].key, u"Software\\Classes\\ravok\\shell\\open\\command");
  // The path holds a space, so without its quotes the command line could be split after
  // "C:\Program". The shell puts the URL in place of %1, and those quotes keep it one argument.
  EXPECT_EQ(rows[2].data, u"\"C:\\Program Files\\Ravok\\ravok.exe\" \"%1\"");
}

TEST(DesktopEntry, ExecQuotesThePathByTheEntryRules) {
  // Two layers of escaping apply. Inside the quotes a double quote, backtick, dollar or backslash
  // gets a backslash, and then each backslash is doubled as in any string value of the entry. So $
  // becomes two backslashes and $, and one backslash becomes four; the C++ literals double them
  // once more. A percent sign is written %% because a single one starts a field code such as %u.
  const std::pair<std::string, const char*> cases[] = {
      {"/opt/ravok/ravok", "Exec=\"/opt/ravok/ravok\" %u"},
      {"/home/a b/ravok", "Exec=\"/home/a b/ravok\" %u"},
      {"/tmp/100%/ravok", "Exec=\"/tmp/100%%/ravok\" %u"},
      {"/tmp/$HOME`x`/ravok", "Exec=\"/tmp/\\\\$HOME\\\\`x\\\\`/ravok\" %u"},
      {"/tmp/q\"; rm -rf ~ \"/ravok", "Exec=\"/tmp/q\\\\\"; rm -rf ~ \\\\\"/ravok\" %u"},
      {"/tmp/back\\slash/ravok", "Exec=\"/tmp/back\\\\\\\\slash/ravok\" %u"},
  };
  for (const auto& [path, exec] : cases) {
    const auto entry = DesktopEntry(path);
    ASSERT_TRUE(entry) << path;
    // The newlines on both sides make this match a complete line, so extra text after %u would
    // fail.
    EXPECT_NE(entry->find(std::string("\n") + exec + "\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nMimeType=x-scheme-handler/ravok;\n"), std::string::npos);
  }
  // A path that cannot be one line of UTF-8 writes no entry at all.
  EXPECT_FALSE(DesktopEntry("/tmp/x\nExec=/bin/evil/ravok"));
  // The byte 0xFF cannot occur in UTF-8, which separates this refusal from the line break above.
  EXPECT_FALSE(DesktopEntry("/tmp/\xFF/ravok"));
  EXPECT_FALSE(DesktopEntry(""));
}

TEST(DesktopEntry, TheAutostartEntryStartsTheQuotedProgramHidden) {
  // The path follows the same quoting as the menu entry, with 100% written as 100%%, but the
  // program gets --hidden in place of the URL field. The full text is compared, so any added or
  // reordered key fails here.
  EXPECT_EQ(AutostartEntry("/home/a b/100%/ravok"),
            "[Desktop Entry]\nType=Application\nName=Ravok\nExec=\"/home/a b/100%%/ravok\" --hidden\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_FALSE(AutostartEntry("/tmp/x\nExec=/bin/evil/ravok"));
}

class Control : public HeldControl {
 public:
  Control(std::string name, std::vector<std::string>& released) : name_(std::move(name)), released_(released) {}
  ~Control() override { released_.push_back(name_); }

 private:
  std::string name_;
  // A reference, so the list has to be declared before whatever owns the controls and outlive it.
  std::vector<std::string>& released_;
};

TEST(EndpointWatcher, TableReplacesKeepsUntilStopAndKeepsNothingAfter) {
  std::vector<std::string> released;
  EndpointControls controls;
  EXPECT_TRUE(controls.Store(u"speakers", std::make_unique<Control>("speakers-1", released)));
  EXPECT_TRUE(controls.Store(u"headset", std::make_unique<Control>("headset", released)));
  // Storing under an id already present destroys the older control at once: speakers-1 is released
  // here, and the table stays at two entries.
  EXPECT_TRUE(controls.Store(u"speakers", std::make_unique<Control>("speakers-2", released)));
  EXPECT_EQ(released, std::vector<std::string>{"speakers-1"}) << "a newer control replaces the older";
  EXPECT_EQ(controls.size(), 2u);

  auto taken = controls.Stop();
  EXPECT_EQ(controls.size(), 0u);
  EXPECT_EQ(released.size(), 1u) << "stop hands the controls out; they are released outside the lock";
  // Stop only moved the controls out, so the count is still 1 until this clear destroys speakers-2
  // and headset and brings it to 3.
  taken.clear();
  EXPECT_EQ(released.size(), 3u);

  // A worker that finishes after stop releases its control instead of storing it.
  std::thread late([&] { EXPECT_FALSE(controls.Store(u"late", std::make_unique<Control>("late", released))); });
  // The list has no lock of its own; joining first ensures the worker's write is finished before
  // the reads below.
  late.join();
  EXPECT_EQ(controls.size(), 0u);
  EXPECT_EQ(released.back(), "late");
}

TEST(EndpointWatcher, WhichNotificationsStartAnOptOut) {
  std::vector<std::u16string> started;
  EndpointEvents events([&](std::u16string id) { started.push_back(std::move(id)); });
  events.OnDeviceStateChanged(u"a", kDeviceStateActive);
  events.OnDeviceStateChanged(u"b", 0x4);  // unplugged
  events.OnDeviceAdded(u"c");
  events.OnDeviceRemoved(u"d");
  events.OnDefaultDeviceChanged(u"e");
  events.OnDefaultDeviceChanged(nullptr);  // no default device any more
  events.OnPropertyValueChanged(u"f");
  // Only an active state, an added device and a new default with an id start an opt-out. Removal
  // and property changes do not, and the null id must be filtered before a string is built from
  // it.
  EXPECT_EQ(started, (std::vector<std::u16string>{u"a", u"c", u"e"}));
}

class RecordingEndpoints : public EndpointOps {
 public:
  std::vector<std::string> calls;
  std::vector<std::string>& released;
  bool registers = true;
  explicit RecordingEndpoints(std::vector<std::string>& r) : released(r) {}

  std::vector<OptedOut> OptOutActiveEndpoints() override {
    calls.push_back("enumerate");
    std::vector<OptedOut> out;
    out.push_back({u"speakers", std::make_unique<Control>("speakers", released)});
    // An endpoint that yielded no control. The table must skip it, which is why Start leaves a
    // size of 1 from two results.
    out.push_back({u"broken", nullptr});
    return out;
  }
  // The comma operator logs the attempt first and then returns the flag, so a refused registration
  // still appears in the calls.
  bool RegisterForNotifications() override { return calls.push_back("register"), registers; }
  void UnregisterFromNotifications() override { calls.push_back("unregister"); }
};

TEST(EndpointWatcher, StartOptsOutThenRegistersStopUnregistersThenReleases) {
  std::vector<std::string> released;
  for (bool registers : {true, false}) {
    released.clear();
    RecordingEndpoints ops(released);
    ops.registers = registers;
    EndpointControls controls;
    EndpointWatcherCore watcher;
    watcher.Start(ops, controls);
    EXPECT_EQ(controls.size(), 1u);
    watcher.Stop(ops, controls);
    // Unregister may only follow a registration that succeeded. The endpoints opted out before the
    // refusal are kept all the same, and are released by the time Stop returns in both rounds.
    const std::vector<std::string> expected = registers
                                                  ? std::vector<std::string>{"enumerate", "register", "unregister"}
                                                  : std::vector<std::string>{"enumerate", "register"};
    EXPECT_EQ(ops.calls, expected);
    EXPECT_EQ(released, std::vector<std::string>{"speakers"});
  }
}

}  // namespace
}  // namespace ravok::host
