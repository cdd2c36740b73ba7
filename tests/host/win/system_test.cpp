// What the host writes to and reads from Windows itself, under Wine: the URL-protocol values read
// back, none for a path of 260 characters, the UTF-8/UTF-16 table through Win32's converter, and
// the ducking opt-out's registration (Wine has no audio endpoints, but the watcher registers).

#include <gtest/gtest.h>

#include <objbase.h>

#include "utf_cases.h"
#include "win/endpoint_watcher.h"
#include "win/win_process.h"
#include "win/win_text.h"
#include "wine_test_support.h"

namespace ravok::host::test {
namespace {

// Type and raw bytes are kept as stored, so a test can see a wrong type or a missing terminating
// NUL.
struct RegValue {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

// Asks twice: without a buffer for the size, then for the data. RRF_NOEXPAND returns REG_EXPAND_SZ
// text with its variables unexpanded. A null name reads the key's default value; a missing key or
// value gives nullopt.
std::optional<RegValue> ReadValue(const wchar_t* key, const wchar_t* name) {
  RegValue value;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.bytes.resize(size);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.bytes.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second call sets size to the bytes it copied; cutting to that keeps spare room out of the
  // comparison.
  value.bytes.resize(size);
  return value;
}

// c_str() ends in a NUL, so one wchar_t past size() may be read. An empty text gives the bytes of
// the NUL alone.
std::vector<BYTE> WithNul(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

void DeleteProtocolKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\ravok"); }

// The key is deleted first, or values left by an earlier run could pass. The helper writes from
// its own process, so its exit is awaited before anything is read.
TEST(UrlProtocol, ValuesReadBackAsWritten) {
  DeleteProtocolKey();
  Child helper = Launch(L"host_helper.exe", L"register-url");
  ASSERT_EQ(helper.Wait(10000), 0u);
  const std::wstring program = BinDir() + L"\\host_helper.exe";
  const struct {
    const wchar_t* key;
    const wchar_t* name;
    std::wstring data;
  } rows[] = {
      {L"Software\\Classes\\ravok", nullptr, L"URL:Ravok"},
      {L"Software\\Classes\\ravok", L"URL Protocol", L""},
      {L"Software\\Classes\\ravok\\shell\\open\\command", nullptr, L"\"" + program + L"\" \"%1\""},
  };
  for (const auto& row : rows) {
    const auto value = ReadValue(row.key, row.name);
    ASSERT_TRUE(value) << ToUtf8(row.data);
    EXPECT_EQ(value->type, DWORD(REG_SZ));
    EXPECT_EQ(value->bytes, WithNul(row.data)) << "the length counts the terminating NUL";
  }
}

// Wine starts no program from a path of 260 characters or more (ERROR_PATH_NOT_FOUND), but it loads
// a library from one: the same path rule is checked on a library's module path.
std::wstring DeepCopyOf(const std::wstring& file, std::size_t length) {
  const std::wstring name = L"\\" + file;
  std::wstring dir = BinDir() + L"\\deep" + std::to_wstring(length);
  CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr);
  while (dir.size() + name.size() < length) {
    // Room is what the next folder's name may take once its backslash is counted. With 41 left,
    // taking 40 would leave a single character, enough for a backslash and no name; taking 39
    // leaves two, so the last folder is one "d" and the path has exactly the asked length.
    const std::size_t room = length - dir.size() - name.size() - 1;
    const std::size_t take = room <= 40 ? room : std::min<std::size_t>(40, room - 2);  // never an empty last folder
    dir += L"\\" + std::wstring(take, L'd');
    CreateDirectoryW((L"\\\\?\\" + dir).c_str(), nullptr);
  }
  const std::wstring copy = dir + name;
  CopyFileW((BinDir() + name).c_str(), (L"\\\\?\\" + copy).c_str(), FALSE);
  return copy;
}

// MAX_PATH is 260 with the terminating NUL, so 259 characters are the longest path that fits and
// 260 the first that doesn't. Both sides of the limit are loaded, to show that only the longer one
// is refused.
TEST(UrlProtocol, NothingIsWrittenForAPathOf260Characters) {
  const std::wstring fits = DeepCopyOf(L"ravok_noise_suppression_plugin.dll", 259);
  const std::wstring cut = DeepCopyOf(L"ravok_noise_suppression_plugin.dll", 260);
  ASSERT_EQ(fits.size(), 259u);
  ASSERT_EQ(cut.size(), 260u);
  HMODULE fitting = LoadLibraryW((L"\\\\?\\" + fits).c_str());
  HMODULE long_ = LoadLibraryW((L"\\\\?\\" + cut).c_str());
  ASSERT_NE(fitting, nullptr);
  ASSERT_NE(long_, nullptr) << GetLastError();
  EXPECT_TRUE(ModuleFileName(fitting).has_value());
  const auto path = ModuleFileName(long_);
  EXPECT_FALSE(path.has_value()) << "a path cut at 260 characters is no path";

  // With the key gone beforehand, finding no value shows that this call wrote none.
  DeleteProtocolKey();
  RegisterUrlProtocolFor(path);
  EXPECT_FALSE(ReadValue(L"Software\\Classes\\ravok", nullptr));
  EXPECT_FALSE(ReadValue(L"Software\\Classes\\ravok\\shell\\open\\command", nullptr));
}

TEST(TextConvert, Win32AgreesWithTheCoreTable) {
  for (const auto& c : UtfCases()) {
    const std::wstring wide = AsWide(c.utf16);
    if (c.valid) {
      EXPECT_EQ(ToWide(c.utf8), wide) << c.name;
      EXPECT_EQ(ToUtf8(std::wstring_view(wide)), c.utf8) << c.name;
    } else if (!c.utf8.empty()) {
      // An invalid row holds its bad text on one side only: UTF-8 if that is filled, else UTF-16.
      // Either converter must answer with an empty string, not a partly converted one.
      EXPECT_EQ(ToWide(c.utf8), L"") << c.name;
    } else {
      EXPECT_EQ(ToUtf8(std::wstring_view(wide)), "") << c.name;
    }
  }
  EXPECT_EQ(ToUtf8(static_cast<const wchar_t*>(nullptr)), "");
  EXPECT_EQ(ToWide(static_cast<const char*>(nullptr)), L"");
}

// COM is initialised before the watcher starts and left only after it has stopped, so the
// watcher's whole life lies inside the apartment.
TEST(EndpointWatcher, RegistersWithoutEndpointsAndStops) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  StartEndpointWatcher();
  EXPECT_TRUE(EndpointWatcherRegistered());
  StopEndpointWatcher();
  EXPECT_FALSE(EndpointWatcherRegistered());
  CoUninitialize();
}

}  // namespace
}  // namespace ravok::host::test
