// "Select extract directory": drives and the subdirectories of the listed
// directory, drawn with the shell's small icons and display names, the
// parent entry first. A double-click lists the entry; OK hands back the
// listed directory, never the highlighted entry.
#include "dialogs/dialog_placement.h"
#include "dialogs/directory_dialogs.h"
#include "dialogs/resource_ids.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/global_state.h"

// Drives and directories, no files.
constexpr UINT ListedKinds = DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY;
// The main dialog takes back a directory of 254 characters and the
// backslash that ends it.
constexpr int MaxChosenLength = PathBufferSize - 1;

// The working directory, handed over when the dialog opens: it starts as
// the main dialog's target and comes back as the chosen directory.
static char* SelectedDir;
static int32_t SmallIconSize;
static HIMAGELIST SystemImageList;
// The folder icon as the shell numbers it (3 on Windows): drawn for the
// parent entry and for an entry the shell cannot name.
static int FolderIcon;

static HWND DirList(HWND window) { return GetDlgItem(window, IDC_DIRLIST); }

// The long form is built apart and taken only when every lookup answered
// and it fits: otherwise the path stays as listed, which names the same
// directory (an unreadable drive, a network path, a long form too long).
void ExpandLongNames(char* path) {
  if (TextLength(path) < 4) return;
  AppendBackslash(path, PackageTextSize);
  if (static_cast<unsigned>((path[0] | 0x20) - 'a') > 25 || path[1] != ':' || path[2] != '\\') return;
  char expanded[PathBufferSize];
  CopyBytes(expanded, path, 3);
  int length = 3;
  for (char* c = path + 3; *c; ++c) {
    if (*c != '\\') continue;
    WIN32_FIND_DATAA found;
    *c = 0;
    HANDLE search = FindFirstFileA(path, &found);
    *c = '\\';
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    int name = TextLength(found.cFileName);
    if (length + name + 1 >= PathBufferSize) return;
    CopyBytes(expanded + length, found.cFileName, static_cast<uint32_t>(name));
    length += name;
    expanded[length++] = '\\';
  }
  expanded[length] = 0;
  CopyBytes(path, expanded, static_cast<uint32_t>(length) + 1);
}

// A listing that cannot be made (a drive without a medium) leaves the list
// and the shown path alone: reading the path back stays where it was.
static void FillDirList(HWND window) {
  DlgDirListA(window, SelectedDir, IDC_DIRLIST, IDC_DIRPATH, ListedKinds);
  HWND shown = GetDlgItem(window, IDC_DIRPATH);
  SendMessageA(shown, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(SelectedDir));
  ExpandLongNames(SelectedDir);
  SendMessageA(shown, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(SelectedDir));
  HWND list = DirList(window);
  LRESULT parent = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("[..]"));
  if (parent != LB_ERR) {
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(parent), 0);
    SendMessageA(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
  }
  SetFocus(list);
  SendMessageA(list, LB_SETCURSEL, 0, 0);
}

DirEntry EntryKind(char* name) {
  if (name[0] == '-' && name[1] && name[2] == '-' && !name[3]) {
    name[0] = name[1];
    name[1] = ':';
    name[2] = '\\';
    return DriveEntry;
  }
  return name[0] == '.' && name[1] == '.' && !name[2] ? ParentEntry : DirectoryEntry;
}

// The shell is asked anew at every drawing. No icon handle is asked for:
// the drawing takes the icon from the system image list by its index.
static bool ShellNameAndIcon(const char* path, char* name, int* icon) {
  SHFILEINFOA info;
  DWORD_PTR list = SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
  if (!list) return false;
  SystemImageList = reinterpret_cast<HIMAGELIST>(list);
  *icon = info.iIcon;
  CopyBytes(name, info.szDisplayName, MAX_PATH);
  name[PathBufferSize - 1] = 0;
  return true;
}

// Also fetches the system image list, so that it is there for the first
// entry drawn, which is the parent.
static void AskFolderIcon() {
  SHFILEINFOA info;
  info.iIcon = 3;
  SystemImageList = reinterpret_cast<HIMAGELIST>(SHGetFileInfoA(
      "x", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
  FolderIcon = info.iIcon;
}

// The highlight follows the focus, not the selection: no entry is
// highlighted while the list does not have the keyboard focus. Directories
// stand half an icon to the right of drives and the parent. An entry the
// shell cannot name is drawn as its plain name with the folder icon.
static void DrawDirItem(const DRAWITEMSTRUCT* item) {
  char text[MAX_PATH];  // a name of at most 255 characters in brackets
  LRESULT length = SendMessageA(item->hwndItem, LB_GETTEXTLEN, item->itemID, 0);
  if (length < 2 || length >= MAX_PATH) return;  // also the empty list's focus request
  SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
  text[length - 1] = 0;
  char* name = text + 1;
  DirEntry kind = EntryKind(name);
  int icon = FolderIcon;
  char displayName[MAX_PATH];
  const char* drawn = name;
  if (kind != ParentEntry && ShellNameAndIcon(name, displayName, &icon)) drawn = displayName;

  HDC dc = item->hDC;
  bool focus = (item->itemState & ODS_FOCUS) != 0;
  SetTextColor(dc, GetSysColor(focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  int background = focus ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  SetBkColor(dc, GetSysColor(background));
  FillRect(dc, &item->rcItem, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1)));
  int indent = kind == DirectoryEntry ? SmallIconSize / 2 : 0;
  const RECT& r = item->rcItem;
  ImageList_Draw(SystemImageList, icon, dc, r.left + indent + 3, r.top + 1, ILD_TRANSPARENT);
  TextOutA(dc, r.left + SmallIconSize + indent + 8, r.top + 2, drawn, TextLength(drawn));
}

// Starts in the directory the main dialog's target names, or in the
// current directory when that has no entry.
static void OnInitDialog(HWND window, char* selected) {
  SelectedDir = selected;
  AppendBackslash(SelectedDir, PackageTextSize);
  if (!PathExists(SelectedDir)) GetCurrentDirectoryA(PathBufferSize, SelectedDir);
  SmallIconSize = GetSystemMetrics(SM_CYSMICON);
  SendMessageA(DirList(window), LB_SETITEMHEIGHT, 0, SmallIconSize + 2);
  AskFolderIcon();
  CenterOnScreen(window);
  FillDirList(window);
}

// A double-click lists the entry (a drive its root); the focus coming or
// going repaints every entry with or without the highlight.
static void OnListCommand(HWND window, int code) {
  if (code == LBN_DBLCLK) {
    DlgDirSelectExA(window, SelectedDir, PathBufferSize, IDC_DIRLIST);
    AppendBackslash(SelectedDir, PackageTextSize);
    FillDirList(window);
  } else if (code == LBN_SETFOCUS || code == LBN_KILLFOCUS) {
    InvalidateRect(DirList(window), nullptr, TRUE);
  }
}

const char kTargetTooLong[] = "Zielverzeichnis zu lang .";

// A directory longer than the main dialog takes is refused here, where
// another can still be chosen: cut, it would name a different one.
static void OnOk(HWND window) {
  AppendBackslash(SelectedDir, PackageTextSize);
  if (TextLength(SelectedDir) > MaxChosenLength) {
    MessageBoxA(window, SelectedDir, kTargetTooLong, MB_OK);
    return;
  }
  EndDialog(window, IDOK);
}

static INT_PTR OnCommand(HWND window, int id, int code) {
  switch (id) {
    case IDC_DIRLIST: OnListCommand(window, code); break;
    case IDC_NEWDIR:
      if (DialogBoxParamA(ModuleInstance(), "DLGNEW", window, NewDirProc, reinterpret_cast<LPARAM>(SelectedDir)) ==
          IDOK) {
        FillDirList(window);
      }
      break;
    case IDC_NETWORK:
      if (WNetConnectionDialog(window, RESOURCETYPE_DISK) == NO_ERROR) FillDirList(window);
      break;
    case IDOK: OnOk(window); return TRUE;
    case IDCANCEL: EndDialog(window, IDCANCEL); return TRUE;
    default: break;
  }
  return FALSE;
}

INT_PTR CALLBACK SelectDirProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window, reinterpret_cast<char*>(lParam)); return FALSE;
    case WM_DRAWITEM:
      if (wParam == IDC_DIRLIST) DrawDirItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return FALSE;
    case WM_COMMAND: return OnCommand(window, LOWORD(wParam), HIWORD(wParam));
    default: return FALSE;
  }
}
