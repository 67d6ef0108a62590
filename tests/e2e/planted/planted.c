/* A DLL dropped beside a program under the name of a system DLL, as an
   attacker would plant it. It exports nothing and does nothing but leave
   proof that it ran: NAME.dll.loaded beside itself, written when a process
   maps it. Built without a C runtime so that loading it needs nothing but
   kernel32, which is always there. */
#include <windows.h>

BOOL WINAPI PlantedMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      lstrcpyA(path + length, ".loaded");
      HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}
