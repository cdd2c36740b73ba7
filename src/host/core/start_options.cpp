/*
 * Scans the argument list for switches and a link, and packs the same list into the record that
 * the engine starts with. No state is kept between calls.
 */
#include "start_options.h"

#include <algorithm>

#include "text_convert.h"

namespace ravok::host {
namespace {

bool HasSwitch(const std::vector<std::u16string>& args, std::u16string_view name) {
  return std::any_of(args.begin(), args.end(), [name](const auto& arg) { return EqualsIgnoringAsciiCase(arg, name); });
}

}  // namespace

StartOptions ParseStartOptions(const std::vector<std::u16string>& args) {
  StartOptions options;
  options.quit = HasSwitch(args, kQuitSwitch);
  options.hidden = HasSwitch(args, kHiddenSwitch);
  // The size test comes first, so args[0] is never read from an empty list. {"RAVOK:x"} yields a
  // link; {"ravok:x", "--hidden"} yields only hidden.
  if (args.size() == 1 && StartsWithIgnoringAsciiCase(args[0], kLinkScheme)) options.link = args[0];
  return options;
}

bool IsStartedHidden(const std::vector<std::u16string>& args) { return HasSwitch(args, kHiddenSwitch); }

std::vector<std::string> EntryArguments(const std::vector<std::u16string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const auto& arg : args) out.push_back(Utf16ToUtf8(arg));
  return out;
}

// Switches are not filtered out: "--hidden" also reaches the engine as an entry argument.
EngineProject MakeEngineProject(const std::vector<std::u16string>& args) {
  return EngineProject{
      .assetsPath = std::u16string(u"data\\") + kEngineAssetsFolder,
      .icuDataPath = u"data\\icudtl.dat",
      .appLibraryPath = u"data\\app.so",
      .entryArguments = EntryArguments(args),
  };
}

}  // namespace ravok::host
