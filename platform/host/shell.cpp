// The shell as the program meets it: display names and system image list
// indexes as the test sets them, launches recorded instead of performed,
// and the network connection dialog answered by the test.
#include <cstring>
#include <map>

#include "platform/host/host_internal.h"

// The system image lists: only their addresses matter.
struct HostImageList {
  bool small;
};

namespace host {
namespace {

HostImageList smallIcons{true};
HostImageList largeIcons{false};

struct ShellAnswer {
  std::string displayName;
  int iconIndex;
};
std::map<std::string, ShellAnswer> answers;  // by upper-case full Windows path
int folderIcon = 3;
std::vector<ShellExecuteRecord> launches;
std::function<DWORD(HWND)> networkDialog;

constexpr UINT kModelledFlags =
    SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES | SHGFI_ICON | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX;

std::string Key(const char* windowsPath) {
  internal::WindowsPath path;
  if (!internal::ParseWindowsPath(windowsPath, &path)) return std::string();
  return internal::UpperCase(internal::FormatWindowsPath(path));
}

}  // namespace

void internal::ResetShell() {
  answers.clear();
  folderIcon = 3;
  launches.clear();
  networkDialog = nullptr;
}

bool internal::IsSystemImageList(HIMAGELIST list, bool* small) {
  if (list != &smallIcons && list != &largeIcons) return false;
  *small = list->small;
  return true;
}

void SetShellInfo(const std::string& windowsPath, const std::string& displayName, int iconIndex) {
  std::string key = Key(windowsPath.c_str());
  if (key.empty()) {
    internal::RecordError("SetShellInfo: not a Windows path: " + windowsPath);
    return;
  }
  answers[key] = ShellAnswer{displayName, iconIndex};
}

void SetFolderIcon(int iconIndex) { folderIcon = iconIndex; }

const std::vector<ShellExecuteRecord>& ShellExecutes() { return launches; }

void OnNetworkDialog(std::function<DWORD(HWND)> answer) { networkDialog = std::move(answer); }

}  // namespace host

// ---- Win32 -----------------------------------------------------------------
using namespace host::internal;

// With SHGFI_SYSICONINDEX the answer is the system image list (the small
// one with SHGFI_SMALLICON); otherwise nonzero. The program has no way to
// release an icon handle, so asking for one is reported.
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags) {
  if (size != sizeof(SHFILEINFOA)) RecordError("SHGetFileInfoA: the record size is not sizeof(SHFILEINFOA)");
  if (flags & ~host::kModelledFlags) RecordError("SHGetFileInfoA: flags " + std::to_string(flags) + " not modelled");
  if (flags & SHGFI_ICON) RecordError("SHGetFileInfoA: an icon handle was asked for that nothing releases");
  host::ShellAnswer answer;
  if (flags & SHGFI_USEFILEATTRIBUTES) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) RecordError("SHGetFileInfoA: only directory attributes are modelled");
    answer = host::ShellAnswer{TextOrEmpty(path), host::folderIcon};
  } else {
    auto found = host::answers.find(host::Key(path));
    if (found == host::answers.end()) return 0;
    answer = found->second;
  }
  std::memset(info, 0, sizeof *info);
  if (flags & SHGFI_DISPLAYNAME) {
    std::strncpy(info->szDisplayName, answer.displayName.c_str(), sizeof info->szDisplayName - 1);
  }
  if (!(flags & SHGFI_SYSICONINDEX)) return 1;
  info->iIcon = answer.iconIndex;
  return reinterpret_cast<DWORD_PTR>((flags & SHGFI_SMALLICON) ? &host::smallIcons : &host::largeIcons);
}

// Above 32: success, as ShellExecuteA answers.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
  if (owner) LiveWindow(owner, "ShellExecuteA");
  host::launches.push_back(host::ShellExecuteRecord{owner, TextOrEmpty(verb), TextOrEmpty(file),
                                                    TextOrEmpty(parameters), TextOrEmpty(directory), show});
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
}

DWORD WNetConnectionDialog(HWND owner, DWORD type) {
  if (owner) LiveWindow(owner, "WNetConnectionDialog");
  if (type != RESOURCETYPE_DISK) RecordError("WNetConnectionDialog: only disk resources are modelled");
  if (!host::networkDialog) {
    RecordError("WNetConnectionDialog: the test set no answer");
    return ERROR_CANCELLED;
  }
  return host::networkDialog(owner);
}
