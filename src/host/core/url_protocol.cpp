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

std::optional<std::string> DesktopEntry(const std::string& programPath) {
  // Inside the double quotes of an Exec argument, ", `, $ and \ take a backslash; the value as a
  // whole is then a string value, whose own escape doubles every backslash; % is written %%.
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
  exec += "\" %u";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Ravok\n"
         "Exec=" +
         exec +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/ravok;\n";
}

}  // namespace ravok::host
