// Reads a program's version information back the way Windows programs do:
// GetFileVersionInfoA, then VerQueryValueA for the fixed part, for the
// first translation and, under that language and code page, for each key
// named on the command line. For the end-to-end tests of qelp-pack's
// version options.
//
// Usage: e2e-versioninfo.exe FILE KEY...
// Prints, one line each:
//   acp N                      the ANSI code page the texts are in
//   fixed FILEVERSION PRODUCTVERSION   as a.b.c.d
//   translation LLLLCCCC       language and code page, hex
//   string KEY HEX             the text's bytes in hex; "string KEY -" when missing
// Exit code 0, or 1 when the file has no version information.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

void PrintVersion(DWORD high, DWORD low) {
  std::printf("%u.%u.%u.%u", HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: e2e-versioninfo.exe FILE KEY...\n");
    return 2;
  }
  std::printf("acp %u\n", GetACP());
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) return 1;
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(argv[1], 0, size, info.data())) return 1;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) return 1;
  std::printf("fixed ");
  PrintVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  std::printf(" ");
  PrintVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  std::printf("\n");

  WORD* translation = nullptr;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 4)
    return 1;
  std::printf("translation %04X%04X\n", translation[0], translation[1]);
  for (int i = 2; i < argc; ++i) {
    char path[256];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04X%04X\\%s", translation[0], translation[1], argv[i]);
    char* text = nullptr;
    std::printf("string %s ", argv[i]);
    if (!VerQueryValueA(info.data(), path, reinterpret_cast<void**>(&text), &length) || text == nullptr) {
      std::printf("-\n");
      continue;
    }
    for (const char* p = text; *p; ++p) std::printf("%02X", static_cast<unsigned char>(*p));
    std::printf("\n");
  }
  return 0;
}
