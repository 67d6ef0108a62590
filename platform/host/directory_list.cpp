// The directory list functions of the dialog manager: a list box filled with
// the subdirectories of a directory and the drives, in the bracketed forms
// Windows writes ("[name]", "[..]", "[-c-]"), and the selected entry read
// back as a path. As Windows and Wine do, listing a directory makes it the
// current directory, the static control shows it in lower case and without
// a trailing backslash (a drive root keeps its "c:\"), and a listing that
// cannot be made changes nothing.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/host/host_internal.h"

namespace {

using namespace host::internal;

constexpr UINT kModelledTypes = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;

HostWindow* ListOf(HostWindow* dialog, int id, const char* operation) {
  HostWindow* list = FindControl(dialog, id);
  if (!list || list->className != "LISTBOX") {
    RecordError(std::string(operation) + ": no list box " + std::to_string(id) + " in " + Describe(dialog));
    return nullptr;
  }
  return list;
}

// The subdirectories of a host directory whose names match the pattern.
std::vector<std::string> Subdirectories(const std::string& hostDir, const std::string& pattern) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(hostDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      struct stat st;
      if (name == "." || name == ".." || !MatchesPattern(name, pattern)) continue;
      if (stat((hostDir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

void Add(HostWindow* list, const std::string& text) {
  ControlMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

// The path splits into a directory (up to the last backslash, slash or
// colon) and a file name pattern, "*" when there is none; a last part
// without wildcards that names a directory is that directory. The buffer
// receives the pattern.
int DlgDirListA(HWND dialog, LPSTR pathSpec, int listId, int staticId, UINT fileType) {
  HostWindow* d = LiveWindow(dialog, "DlgDirListA");
  if (!d) return FALSE;
  if ((fileType & ~kModelledTypes) || !(fileType & DDL_EXCLUSIVE)) {
    RecordError("DlgDirListA: file type " + std::to_string(fileType) + " is not modelled (files are never listed)");
    return FALSE;
  }
  HostWindow* list = ListOf(d, listId, "DlgDirListA");
  if (!list) return FALSE;
  std::string asked = TextOrEmpty(pathSpec);
  size_t cut = asked.find_last_of("\\/:");
  std::string directory = cut == std::string::npos ? std::string() : asked.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? asked : asked.substr(cut + 1);
  if (!pattern.empty() && pattern.find_first_of("*?") == std::string::npos) {
    ResolvedPath named = ResolveText(asked.c_str());
    if (named.exists && S_ISDIR(named.info.st_mode)) {
      directory = asked;
      pattern.clear();
    }
  }
  if (pattern.empty()) pattern = "*";
  if (!directory.empty() && !SetCurrentDirectoryA(directory.c_str())) return FALSE;

  char current[MAX_PATH];
  GetCurrentDirectoryA(sizeof current, current);
  WindowsPath here;
  ParseWindowsPath(current, &here);
  ControlMessage(list, LB_RESETCONTENT, 0, 0);
  if (fileType & DDL_DIRECTORY) {
    for (const std::string& name : Subdirectories(Resolve(here).host, pattern)) Add(list, "[" + name + "]");
    if (!IsDriveRoot(here) && MatchesPattern("..", pattern)) Add(list, "[..]");
  }
  if (fileType & DDL_DRIVES) {
    for (char letter : MappedDrives()) Add(list, std::string("[-") + LowerCase(std::string(1, letter)) + "-]");
  }
  if (staticId) {
    if (HostWindow* shown = FindControl(d, staticId)) shown->text = LowerCase(current);
  }
  std::memcpy(pathSpec, pattern.c_str(), pattern.size() + 1);
  return TRUE;
}

// A directory comes back as its name and a backslash ("..\" for the
// parent), a drive as its letter and a colon; both answer TRUE. Nothing
// selected answers FALSE and leaves the buffer alone.
BOOL DlgDirSelectExA(HWND dialog, LPSTR buffer, int count, int listId) {
  HostWindow* d = LiveWindow(dialog, "DlgDirSelectExA");
  if (!d) return FALSE;
  HostWindow* list = ListOf(d, listId, "DlgDirSelectExA");
  if (!list) return FALSE;
  auto selected = std::find_if(list->items.begin(), list->items.end(),
                               [](const HostWindow::ListItem& item) { return item.selected; });
  if (selected == list->items.end() || count <= 0) return FALSE;
  const std::string& text = selected->text;
  std::string path = text;
  BOOL directory = FALSE;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    std::string inner = text.substr(1, text.size() - 2);
    bool drive = inner.size() == 3 && inner[0] == '-' && inner[2] == '-';
    path = drive ? std::string{inner[1], ':'} : inner + "\\";
    directory = TRUE;
  }
  size_t n = std::min(path.size(), static_cast<size_t>(count - 1));
  std::memcpy(buffer, path.data(), n);
  buffer[n] = 0;
  return directory;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? static_cast<BOOL>(SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))) : FALSE;
}
