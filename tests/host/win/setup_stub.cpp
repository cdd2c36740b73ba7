// A stand-in installer for the self-update tests: appends its command line (UTF-8) to the file in
// RAVOK_STUB_LOG and exits with the code in RAVOK_STUB_EXIT (decimal or 0x hexadecimal; 0 without).
// The tests sign copies of it at test time.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (const char* log = std::getenv("RAVOK_STUB_LOG")) {
    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8.data(), size, nullptr, nullptr);
    if (FILE* file = std::fopen(log, "ab")) {
      std::fprintf(file, "%s\n", utf8.c_str());
      std::fclose(file);
    }
  }
  const char* code = std::getenv("RAVOK_STUB_EXIT");
  ExitProcess(code ? static_cast<UINT>(std::strtoul(code, nullptr, 0)) : 0);
}
