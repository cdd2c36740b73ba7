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

// An application entry running `programPath` with `arguments`, followed by the `rest` of its lines.
std::optional<std::string> ApplicationEntry(const std::string& programPath, const char* arguments, const char* rest) {
  const auto exec = ExecProgram(programPath);
  if (!exec) return std::nullopt;
  return std::string("[Desktop Entry]\nType=Application\nName=Ravok\nExec=") + *exec + arguments + "\n" + rest;
}

}  // namespace

std::optional<std::string> DesktopEntry(const std::string& programPath) {
  return ApplicationEntry(programPath, " %u", "Terminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/ravok;\n");
}

std::optional<std::string> AutostartEntry(const std::string& programPath) {
  return ApplicationEntry(programPath, " --hidden", "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
}

}  // namespace ravok::host
