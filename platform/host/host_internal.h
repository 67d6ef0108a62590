// What the files of the host layer share with each other and with nobody
// else: the window model, the Windows-path resolver, the handle table, the
// text comparisons and the error record.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/host/host_control.h"

// One window of the model: a dialog or one of its controls. Windows are
// never freed before host::Reset, so a handle kept past DestroyWindow still
// points at a record that says it is gone, and using it is reported instead
// of being undefined.
struct HostWindow {
  struct ListItem {
    std::string text;
    bool selected = false;
    LPARAM data = 0;  // LB_SETITEMDATA
  };

  bool isDialog = false;
  bool destroyed = false;
  bool visible = true;
  bool enabled = true;
  bool redraw = true;  // WM_SETREDRAW
  std::string text;
  std::vector<std::string> texts;  // every text WM_SETTEXT gave it, in order
  DWORD style = 0;
  RECT rect{};  // dialogs: screen pixels; controls: pixels in the dialog's client area

  // Dialogs.
  std::string templateName;
  DLGPROC proc = nullptr;
  HostWindow* owner = nullptr;
  std::vector<HostWindow*> controls;  // template order
  bool ended = false;
  INT_PTR result = 0;

  // Controls.
  HostWindow* dialog = nullptr;
  int id = 0;
  std::string className;  // upper case
  int check = BST_UNCHECKED;
  size_t textLimit = 32767;
  int caret = 0;          // list boxes: the item a click last went to
  int itemHeight = 13;
  std::vector<ListItem> items;
};

namespace host::internal {

// ---- errors and reset (reset.cpp) ----------------------------------------
void RecordError(const std::string& what);

// Each file of the layer puts its own state back to a fresh process.
void ResetPaths();
void ResetFiles();
void ResetWindows();
void ResetDialogs();
void ResetMessages();
void ResetShell();
void ResetDrawing();
void ResetCodePages();

// ---- text (text.cpp) -------------------------------------------------------
// Windows-1252 letters folded to upper case, as file names and list searches
// compare them.
unsigned char FoldUpper(unsigned char c);
bool EqualIgnoringCase(const std::string& a, const std::string& b);
std::string UpperCase(const std::string& text);
// Windows-1252 letters to lower case, as the directory list shows a path.
std::string LowerCase(const std::string& text);
// The order of a sorted list box (negative, 0, positive).
int CompareForSort(const std::string& a, const std::string& b);
// A name against a FindFirstFileA pattern with * and ?.
bool MatchesPattern(const std::string& name, const std::string& pattern);
std::string TextOrEmpty(const char* text);
// The name of a dialog template or icon as a text ("#n" for a number).
std::string ResourceName(LPCSTR name);

// ---- Windows paths (paths.cpp) --------------------------------------------
// A Windows path made absolute against the current directory.
struct WindowsPath {
  char drive = 'C';
  std::vector<std::string> parts;
  bool trailingSeparator = false;  // the text ended in "\" or "/" after a name
};

// A path as the host sees it. Components are matched without regard to case;
// those that do not exist yet are taken as written.
struct ResolvedPath {
  bool valid = false;         // a well-formed path on a mapped drive
  std::string host;           // the host path
  bool exists = false;
  bool parentIsDirectory = false;
  struct stat info {};        // when it exists
};

// Longest full path a call accepts, terminator included, as Windows' ANSI
// calls do (CreateDirectoryA keeps room for an 8.3 name below it).
constexpr size_t kMaxPath = MAX_PATH;
constexpr size_t kMaxDirectoryPath = MAX_PATH - 12;

// allowWildcards admits * and ? in the last component (FindFirstFileA).
bool ParseWindowsPath(const char* text, WindowsPath* path, bool allowWildcards = false,
                      size_t maxLength = kMaxPath);
std::string FormatWindowsPath(const WindowsPath& path);
ResolvedPath Resolve(const WindowsPath& path);
ResolvedPath ResolveText(const char* text, size_t maxLength = kMaxPath);
// The name of an entry in a host directory that matches without regard to
// case (the exact name first); empty when there is none.
std::string FindEntry(const std::string& hostDir, const std::string& name);
bool IsDriveRoot(const WindowsPath& path);
const std::string& ModuleFileName();
// The mapped drive letters, in order.
std::string MappedDrives();
// The short form registered for a path's last component, or empty.
std::string RegisteredShortName(const WindowsPath& path);

// ---- handles (files.cpp) -------------------------------------------------
// An open file or search. Handle values are never reused, so a handle used
// after it was closed is recognised.
struct HostHandle {
  enum class Kind { File, Search };
  Kind kind = Kind::File;
  bool open = true;
  std::string windowsPath;  // as formatted, for messages and fault injection
  std::string folder;       // the directory it is in, formatted the same way
  // Files.
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  dev_t device = 0;
  ino_t inode = 0;
  // Searches.
  std::vector<WIN32_FIND_DATAA> found;
  size_t next = 0;
};
HANDLE AddHandle(HostHandle handle);
void CountExistenceQuestion();
// The open handle of that kind; null, with an error recorded, otherwise.
HostHandle* OpenHandle(HANDLE handle, HostHandle::Kind kind, const char* operation);

// ---- windows (windows.cpp) ------------------------------------------------
// Pixels of the model: 8-point MS Sans Serif gives base units of 6 x 13
// pixels per 4 x 8 dialog units; a modal frame is 3 pixels wide on each side
// and a caption 19 pixels high.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
constexpr int kFrame = 3;
constexpr int kCaption = 19;

HostWindow* NewWindow();
// Destroyed itself, or a control of a dialog that is gone.
bool Gone(const HostWindow* window);
// The window when it exists; null for a null handle (Windows fails quietly
// there), and null with an error for an unknown or destroyed one.
HostWindow* LiveWindow(HWND window, const std::string& operation);
// The window for a test to read, gone or not; null when unknown.
HostWindow* AnyWindow(HWND window);
void DestroyDialog(HostWindow* dialog);
bool VisibleOnScreen(const HostWindow* window);
POINT ClientOrigin(const HostWindow* dialog);
RECT ScreenRect(const HostWindow* window);
std::string Describe(const HostWindow* window);
HWND FocusWindow();
void SetFocusWindow(HostWindow* window);

// ---- dialogs and controls (dialogs.cpp, controls.cpp, user.cpp) -----------
HostWindow* FindControl(const HostWindow* dialog, int id);  // controls not destroyed
LRESULT CallDialogProc(HostWindow* dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ControlMessage(HostWindow* control, UINT message, WPARAM wParam, LPARAM lParam);
// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH, which every window answers.
bool WindowTextMessage(HostWindow* window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// What a button does when it is clicked: auto buttons change state, then the
// dialog hears BN_CLICKED.
void ClickButton(HostWindow* button);
// Changes one list item the way a mouse click does; false for a bad index.
bool SetListItemSelected(HostWindow* list, int index, bool selected);
bool IsMultipleSelection(const HostWindow* list);
// What a person can reach: a dialog that runs and takes input, a control in
// it that is shown and enabled. Null, with an error naming the action,
// otherwise.
HostWindow* ReachableDialog(HWND dialog, const std::string& action);
HostWindow* ReachableControl(HWND dialog, int id, const char* className, const std::string& action);

// ---- shell (shell.cpp) --------------------------------------------------------
// Whether the list is one of the system image lists SHGetFileInfoA hands
// out, and which.
bool IsSystemImageList(HIMAGELIST list, bool* small);

}  // namespace host::internal
