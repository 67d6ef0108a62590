// A stand-in for osslsigncode.exe, for qelp-pack.exe's signing under Wine
// (Debian has no osslsigncode for Windows): it reads the key's password
// from the -readpass file as osslsigncode does, fails as osslsigncode does
// when it is not QELP_STAND_IN_PASSWORD, and otherwise writes to -out the
// package signed beforehand on Linux (QELP_STAND_IN_SIGNED), which is
// what osslsigncode would make of the byte-identical input. Its command
// line goes to QELP_STAND_IN_LOG, for the test to look for the password.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring Option(int argc, wchar_t** argv, const wchar_t* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::wcscmp(argv[i], name) == 0) return argv[i + 1];
  }
  return {};
}

std::string FirstLine(const std::wstring& path) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(cannot open " + std::to_string(GetLastError()) + ")";
  std::string line;
  char c;
  DWORD n = 0;
  while (ReadFile(h, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
  CloseHandle(h);
  return line;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (FILE* log = _wfopen(_wgetenv(L"QELP_STAND_IN_LOG"), L"wb")) {
    std::fputws(GetCommandLineW(), log);
    std::fclose(log);
  }
  const std::wstring readpass = Option(argc, argv, L"-readpass");
  const char* expected = std::getenv("QELP_STAND_IN_PASSWORD");
  if (readpass.empty() || FirstLine(readpass) != (expected ? expected : "")) {
    std::puts("Failed to read private key");
    return 1;
  }
  if (!CopyFileW(_wgetenv(L"QELP_STAND_IN_SIGNED"), Option(argc, argv, L"-out").c_str(), TRUE)) {
    std::puts("Failed to write the output");
    return 1;
  }
  std::puts("Succeeded");
  return 0;
}
