#include "startup/qelp.h"

#include "dialogs/main_dialog.h"
#include "platform/platform.h"
#include "startup/package_header.h"

// Holds the package open for the whole run. Other processes may read it but
// not write it while the stub reads the archive from it.
static HANDLE OpenOwnExecutable(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// The archive's bytes come from the program's own file, read where the
// reader asks.
static uint32_t ReadOwnFile(void* context, uint32_t offset, void* into, uint32_t count) {
  HANDLE file = static_cast<HANDLE>(context);
  DWORD got = 0;
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return 0;
  if (!ReadFile(file, into, count, &got, nullptr)) got = 0;
  return got;
}

ArchiveSource FileSource(HANDLE file) { return ArchiveSource{ReadOwnFile, file}; }

static void RunWithOpenArchive(GlobalState& state) {
  state.CrcTable = static_cast<CrcTables*>(MemAlloc(sizeof(CrcTables)));
  BuildCrcTables(*state.CrcTable);
  state.Archive = NewArchiveReader(FileSource(state.ArchiveFile));
  ReadPackageHeader(state.Archive, state.Package);
  DialogBoxParamA(ModuleInstance(), "MainDialog", nullptr, MainDialogProc, reinterpret_cast<LPARAM>(&state));
  ReleaseArchiveReader(state.Archive);
  if (!CloseHandle(state.ArchiveFile)) MessageBoxA(nullptr, "Cannot close the file", "Error", MB_OK);
  state.ArchiveFile = nullptr;
  MemFree(state.CrcTable);
  state.CrcTable = nullptr;
}

void RunQelp(GlobalState& state) {
  char ownPath[PackageTextSize];
  DWORD len = GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
  if (len >= sizeof ownPath) len = sizeof ownPath - 1;  // cut path: the open below fails and says so
  ownPath[len] = 0;
  HANDLE file = OpenOwnExecutable(ownPath);
  if (file == INVALID_HANDLE_VALUE) {
    MessageBoxA(nullptr, ownPath, "Cannot open file ..", MB_OK);
    return;
  }
  state.ArchiveFile = file;
  RunWithOpenArchive(state);
}
