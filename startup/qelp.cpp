#include "startup/qelp.h"

#include "archive/crc32.h"
#include "dialogs/main_dialog.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"
#include "startup/package_header.h"

// Holds the package open for the whole run. Other processes may read it but
// not write it while the stub reads the archive from it.
static HANDLE OpenOwnExecutable(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

static void RunWithOpenArchive() {
  CrcTable = static_cast<uint32_t*>(MemAlloc(CrcTableBlockSize));
  BuildCrcTable();
  ReadPackageHeader();
  DialogBoxParamA(ModuleInstance(), "MainDialog", nullptr, MainDialogProc, 0);
  ReleaseArchiveReadAhead();
  if (!CloseHandle(ArchiveFile)) MessageBoxA(nullptr, "Cannot close the file", "Error", MB_OK);
  ArchiveFile = nullptr;
  MemFree(CrcTable);
  CrcTable = nullptr;
}

void QelpMain() {
  char ownPath[PackageTextSize];
  DWORD len = GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
  if (len >= sizeof ownPath) len = sizeof ownPath - 1;  // cut path: the open below fails and says so
  ownPath[len] = 0;
  HANDLE file = OpenOwnExecutable(ownPath);
  if (file == INVALID_HANDLE_VALUE) {
    MessageBoxA(nullptr, ownPath, "Cannot open file ..", MB_OK);
    return;
  }
  ArchiveFile = file;
  RunWithOpenArchive();
}

void RunQelp() {
  StartupModules();
  QelpMain();
  ShutdownModules();
}
