#pragma once
// One table of UTF-8/UTF-16 cases, run through the core's converter on every platform and through
// Win32's under Wine, so both refuse and accept the same texts.

#include <string>
#include <vector>

namespace ravok::host::test {

struct UtfCase {
  const char* name;
  std::string utf8;      // the UTF-8 side (may be invalid)
  std::u16string utf16;  // the UTF-16 side (may be invalid)
  bool valid;            // false: both directions refuse and yield empty
};

inline std::vector<UtfCase> UtfCases() {
  return {
      {"ascii", "ravok:invite/abc", u"ravok:invite/abc", true},
      {"empty", "", u"", true},
      {"two-byte", "\xC3\xA7\xC4\x9F", u"\u00E7\u011F", true},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC", true},
      {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
      {"embedded nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"lone high surrogate", "", std::u16string(1, char16_t(0xD83D)), false},
      {"lone low surrogate", "", std::u16string(1, char16_t(0xDE00)), false},
      {"reversed pair", "", std::u16string({char16_t(0xDE00), char16_t(0xD83D)}), false},
      {"overlong slash", "\xC0\xAF", u"", false},
      {"encoded surrogate", "\xED\xA0\x80", u"", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"", false},
      {"truncated", "\xE2\x82", u"", false},
      {"stray continuation", "\x80", u"", false},
      {"invalid lead", "\xFF", u"", false},
  };
}

}  // namespace ravok::host::test
