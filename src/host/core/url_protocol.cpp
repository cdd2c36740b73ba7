#include "url_protocol.h"

#include "text_convert.h"

namespace ravok::host {

std::vector<UrlProtocolRow> UrlProtocolRows(const std::u16string& programPath) {
  return {
      {u"Software\\Classes\\ravok", u"", u"URL:Ravok"},
      {u"Software\\Classes\\ravok", u"URL Protocol", u""},
      {u"Software\\Classes\\ravok\\shell\\open\\command", u"", u"\"" + programPath + u"\" \"%1\""},
  };
}

namespace {

// `programPath` as the quoted first argument of an Exec line: inside the double quotes a backslash
// goes before each of ", `, $ and the backslash itself; the value as a whole is then a string value,
// whose own escape doubles every backslash; % is written %%. Nothing for a path that cannot be
// written so.
std::optional<std::string> ExecProgram(const std::string& programPath) {
  if (programPath.empty() || Utf8ToUtf16(programPath).empty()) return std::nullopt;  // desktop files are UTF-8
  std::string exec = "\"";
  for (char c : programPath) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    if (c == '"' || c == '`' || c == '$') {
      exec += "\\\\";
      exec += c;
    } else if (c == '\\') {
      exec += "\\\\\\\\";
    } else if (c == '%') {
      exec += "%%";
    } else {
      exec += c;
    }
  }
  return exec + "\"";
}

}  // namespace

std::optional<std::string> DesktopEntry(const std::string& programPath) {
  const auto exec = ExecProgram(programPath);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Ravok\n"
         "Exec=" +
         *exec +
         " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/ravok;\n";
}

std::optional<std::string> AutostartEntry(const std::string& programPath) {
  const auto exec = ExecProgram(programPath);
  if (!exec) return std::nullopt;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Ravok\n"
         "Exec=" +
         *exec +
         " --hidden\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace ravok::host
