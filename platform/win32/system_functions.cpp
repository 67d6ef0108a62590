// The stub imports only kernel32 and msvcrt, which Windows always takes from
// the system directory. Any other imported DLL would be loaded before our
// first line runs, and its own imports looked for in the package's folder
// first, where a download folder may hold a planted DLL. So the other system
// libraries are loaded here, by full path, after the search path has been
// restricted.
//
// The compiler calls a function Name of <windows.h> through a pointer named
// __imp__Name@N, which an import library would define and the loader fill.
// This file defines those pointers itself, in table order, and fills them by
// GetProcAddress; callers keep calling the Win32 names.
//
// Adding a function is one ROW(Name, N) under its library: N is the bytes of
// its arguments on the stack (4 per argument on i386), the number after @ in
// the link error "undefined reference to `_imp__Name@N'" that a call without
// a row gives. A missing row or a wrong N fails to link, since the stub links
// no import library but kernel32's and msvcrt's (cmake/stub.cmake). A new
// library is a LIBRARY(name) line followed by its rows. MessageBoxA stays the
// first row: it reports a failure of any later one.
#include "platform/win32/system_functions.h"

#include "platform/platform.h"

#define SYSTEM_FUNCTIONS(LIBRARY, ROW) \
  LIBRARY(user32)                      \
  ROW(MessageBoxA, 16)                 \
  ROW(DestroyWindow, 4)                \
  ROW(DialogBoxParamA, 20)             \
  ROW(DispatchMessageA, 4)             \
  ROW(DlgDirListA, 20)                 \
  ROW(DlgDirSelectExA, 16)             \
  ROW(EndDialog, 8)                    \
  ROW(FillRect, 12)                    \
  ROW(GetDlgItem, 8)                   \
  ROW(GetDlgItemTextA, 16)             \
  ROW(GetSysColor, 4)                  \
  ROW(GetSystemMetrics, 4)             \
  ROW(GetWindowRect, 8)                \
  ROW(InvalidateRect, 12)              \
  ROW(LoadIconA, 8)                    \
  ROW(PeekMessageA, 20)                \
  ROW(SendMessageA, 16)                \
  ROW(SetClassLongA, 12)               \
  ROW(SetDlgItemTextA, 12)             \
  ROW(SetFocus, 4)                     \
  ROW(SetWindowPos, 28)                \
  ROW(SetWindowTextA, 8)               \
  ROW(ShowWindow, 8)                   \
  ROW(TranslateMessage, 4)             \
  LIBRARY(gdi32)                       \
  ROW(SetBkColor, 8)                   \
  ROW(SetTextColor, 8)                 \
  ROW(TextOutA, 20)                    \
  LIBRARY(shell32)                     \
  ROW(SHGetFileInfoA, 20)              \
  ROW(ShellExecuteA, 24)               \
  LIBRARY(comctl32)                    \
  ROW(ImageList_Draw, 24)              \
  LIBRARY(mpr)                         \
  ROW(WNetConnectionDialog, 8)

namespace {

// The pointers, one per row, in .bss: they take no room in the file. The
// compiler emits this while in .text and takes it to be there after.
#define NO_POINTER(library)
#define POINTER(name, bytes) ".globl __imp__" #name "@" #bytes "\n__imp__" #name "@" #bytes ": .space 4\n"
asm(".bss\n.balign 4\nqelpSystemFunctions:\n" SYSTEM_FUNCTIONS(NO_POINTER, POINTER) ".text");
extern "C" void* systemFunctions[] __asm__("qelpSystemFunctions");
extern "C" void* messageBoxPointer __asm__("__imp__MessageBoxA@16");

// Each library as "\name.dll", to follow the system directory, then the
// names of its functions; an empty name ends the table.
#define LIBRARY_NAME(library) "\\" #library ".dll\0"
#define FUNCTION_NAME(name, bytes) #name "\0"
const char kNames[] = SYSTEM_FUNCTIONS(LIBRARY_NAME, FUNCTION_NAME);

// Room in the path after the system directory for the longest library name.
const uint32_t kLibraryNameRoom = 16;
#define CHECK_LIBRARY_NAME(library) \
  static_assert(sizeof(LIBRARY_NAME(library)) - 1 <= kLibraryNameRoom, "library name too long for the path buffer");
#define NO_CHECK(name, bytes)
SYSTEM_FUNCTIONS(CHECK_LIBRARY_NAME, NO_CHECK)

// Without user32 there is no way to say anything: a GUI program has no
// console, so the exit code alone tells.
[[noreturn]] void FailToLoad(const char* what) {
  if (messageBoxPointer) MessageBoxA(nullptr, what, "DLL kann nicht geladen werden .", MB_OK);
  ExitProcess(1);
}

// Set once the default DLL directories are the system directory alone.
bool searchRestricted;

}  // namespace

const char kKernel32[] = "kernel32.dll";

// Packages are started from download folders, where a planted DLL would be
// found first by the default search order. Both calls are looked up at run
// time because older Windows lack them.
void RestrictDllSearchPath() {
  HMODULE kernel = GetModuleHandleA(kKernel32);
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
  typedef BOOL(WINAPI * SetDllDirectoryFn)(LPCSTR);
  auto setDefault =
      reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault) searchRestricted = setDefault(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
  auto setDllDirectory =
      reinterpret_cast<SetDllDirectoryFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryA")));
  if (setDllDirectory) setDllDirectory("");
}

// The imports of a library loaded here are looked for in the system
// directory alone once the search is restricted; where Windows cannot
// restrict it, LOAD_WITH_ALTERED_SEARCH_PATH starts their search in the
// library's own folder, the system directory, and leaves the package's
// folder out.
void LoadSystemFunctions() {
  char path[MAX_PATH + kLibraryNameRoom];
  uint32_t directory = GetSystemDirectoryA(path, MAX_PATH);
  if (directory == 0 || directory >= MAX_PATH) ExitProcess(1);
  HMODULE library = nullptr;
  void** function = systemFunctions;
  for (const char* name = kNames; *name; name += __builtin_strlen(name) + 1) {
    if (*name == '\\') {
      CopyBytes(path + directory, name, __builtin_strlen(name) + 1);
      library = LoadLibraryExA(path, nullptr, searchRestricted ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
      if (!library) FailToLoad(path);
    } else {
      *function = reinterpret_cast<void*>(GetProcAddress(library, name));
      if (!*function++) FailToLoad(name);
    }
  }
}
