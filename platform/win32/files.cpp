#include "platform/platform.h"

#include "platform/win32/system_functions.h"

namespace {

// The rename request of SetFileInformationByHandle's FileRenameInfo class,
// declared here because the stub is built for Windows that lack it.
struct RenameRequest {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  DWORD FileNameLength;          // bytes, without the terminating zero
  WCHAR FileName[4 + MAX_PATH];  // "\??\" and the path
};
const int kFileRenameInfo = 3;
typedef BOOL(WINAPI* SetFileInformationByHandleFn)(HANDLE, int, void*, DWORD);

SetFileInformationByHandleFn setFileInformation;
bool lookedUp;

// Vista's kernel32 has the call; older Windows keep to MoveFileExA.
SetFileInformationByHandleFn SetFileInformation() {
  if (!lookedUp) {
    lookedUp = true;
    setFileInformation = reinterpret_cast<SetFileInformationByHandleFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kKernel32), "SetFileInformationByHandle")));
  }
  return setFileInformation;
}

}  // namespace

// The name goes to the system as an NT path ("\??\C:\..."), which every
// Windows takes as it stands: the caller gives a path that Windows'
// conversion would leave unchanged.
bool NameOpenFile(HANDLE file, const char* path) {
  SetFileInformationByHandleFn setInformation = SetFileInformation();
  if (!setInformation) return false;
  RenameRequest request;
  WCHAR* name = request.FileName;
  int characters = MultiByteToWideChar(CP_ACP, 0, path, -1, name + 4, MAX_PATH);
  if (characters == 0) return false;
  name[0] = L'\\';
  name[1] = name[2] = L'?';
  name[3] = L'\\';
  // Never a replacement: the close still to come may fail, and a file it
  // replaced would then be lost.
  request.ReplaceIfExists = FALSE;
  request.RootDirectory = nullptr;
  request.FileNameLength = (4 + characters - 1) * sizeof(WCHAR);
  return setInformation(file, kFileRenameInfo, &request, sizeof request) != 0;
}
