// A program for the end-to-end tests to put in a package and have the stub
// start after extraction. It writes what it was started with to
// received.txt beside itself, one "key=value" line each: its own path, the
// working directory, and every argument as the C runtime split the command
// line. Then it ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char module[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
  if (n == 0 || n >= sizeof module) return 1;
  char report[MAX_PATH + 16];
  std::strcpy(report, module);
  char* name = std::strrchr(report, '\\');
  std::strcpy(name ? name + 1 : report, "received.txt");
  char directory[MAX_PATH];
  GetCurrentDirectoryA(sizeof directory, directory);
  FILE* out = std::fopen(report, "wb");
  if (!out) return 1;
  std::fprintf(out, "module=%s\r\ndirectory=%s\r\n", module, directory);
  for (int i = 0; i < __argc; ++i) std::fprintf(out, "arg%d=%s\r\n", i, __argv[i]);
  std::fclose(out);
  return 0;
}
