#pragma once
// What a start of the program reads from its command line, and the record the UI engine is started
// with. Arguments are UTF-16 (as Windows gives them; the Linux host converts its own) and exclude
// the program name. Pure functions.
//
// Switches match a whole argument ignoring ASCII case, wherever it stands; an argument that only
// begins with a switch is not one. A link is the single argument of a line that has exactly one,
// when it begins with "ravok:" in any case.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravok::host {

inline constexpr char16_t kQuitSwitch[] = u"--quit";
inline constexpr char16_t kHiddenSwitch[] = u"--hidden";
inline constexpr char16_t kLinkScheme[] = u"ravok:";

inline constexpr char16_t kMutexName[] = u"Local\\com.ravok.chatapp.one-copy";
inline constexpr char16_t kAppUserModelId[] = u"com.ravok.chatapp";
inline constexpr char16_t kMainWindowTitle[] = u"Ravok";
// The main window's class; later starts find the running window by it and the title.
inline constexpr char16_t kMainWindowClass[] = u"RavokMainWindow";
inline constexpr int kMainWindowX = 10, kMainWindowY = 10;
inline constexpr int kMainWindowWidth = 1280, kMainWindowHeight = 720;

// The folder under "data" that the engine keeps its assets in.
inline constexpr char16_t kEngineAssetsFolder[] = u"app_assets";

struct StartOptions {
  bool quit = false;
  bool hidden = false;
  std::optional<std::u16string> link;
};

StartOptions ParseStartOptions(const std::vector<std::u16string>& args);
bool IsStartedHidden(const std::vector<std::u16string>& args);

// Every argument converted to UTF-8, in order; one that does not convert becomes the empty text.
std::vector<std::string> EntryArguments(const std::vector<std::u16string>& args);

struct EngineProject {
  std::u16string assetsPath;
  std::u16string icuDataPath;
  std::u16string appLibraryPath;
  std::vector<std::string> entryArguments;
};

// The three relative paths the engine locates, and the entry arguments of this start.
EngineProject MakeEngineProject(const std::vector<std::u16string>& args);

}  // namespace ravok::host
