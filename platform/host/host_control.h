// How host tests steer the stand-in Win32 layer: where Windows paths live on
// the host, what the module file name is, which answers message boxes get,
// and the scripted user who works in each dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/hostapi.h"

// One control of a dialog template, as the resource script states it.
struct HostControlTemplate {
  int id;
  const char* className;  // "BUTTON", "EDIT", "LISTBOX", "STATIC"
  const char* text;
  DWORD style;            // without WS_CHILD | WS_VISIBLE, which every control has
  int x, y, cx, cy;
};

struct HostDialogTemplate {
  const char* name;       // resource name, matched without regard to case
  DWORD style;
  const char* caption;
  int x, y, cx, cy;
  const HostControlTemplate* controls;
  int controlCount;       // template order is tab order
};

// Supplied by dialogs/ from the same table that feeds the resource script.
extern const HostDialogTemplate kHostDialogTemplates[];
extern const int kHostDialogTemplateCount;

namespace host {

// Tests of this layer itself work with their own templates in place of the
// program's, until the next Reset.
void SetDialogTemplates(const HostDialogTemplate* templates, int count);

// Back to a fresh process: no open handles, no dialogs, no records, the
// default settings below.
void Reset();

// Windows paths "X:\..." resolve under hostDir. Names are matched without
// regard to case, as on Windows.
void MapDrive(char letter, const std::string& hostDir);
std::string HostPath(const std::string& windowsPath);  // for assertions

void SetModuleFileName(const std::string& windowsPath);
void SetTempPath(const std::string& windowsPath);           // default "C:\TEMP\"
void SetShortName(const std::string& longPath, const std::string& shortPath);
void SetScreenSize(int width, int height);                  // default 1024 x 768
void SetSmallIconSize(int pixels);                          // SM_CXSMICON, SM_CYSMICON; default 16

// Fault injection: the next CloseHandle of the file with the given Windows
// path, or of any file directly in the directory with that path, fails.
void FailCloseOf(const std::string& windowsPath);
void FailNextCreateDirectory(int count = 1);
// GetCurrentDirectoryA fails (returns 0) until called with false.
void FailGetCurrentDirectory(bool fails);
// Writes to the file of that path, or to any file directly in that
// directory, take only `bytes` more in all; a write beyond takes what fits
// and fails, as on a full disk.
void DiskFullAfter(const std::string& windowsPath, uint64_t bytes);
// The next MoveFileExA onto this path fails, as over a read-only or locked
// file; NameOpenFile onto it fails as long as the fault waits.
void FailRenameTo(const std::string& windowsPath);
// Whether NameOpenFile can name an open file (Vista and later; the
// default), or fails as on older Windows, which leaves MoveFileExA.
void SetNameOpenFile(bool available);

// The ANSI code page of CP_ACP conversions: 1252 (the default) or 1251.
void SetAnsiCodePage(int codePage);

// GetTickCount: starts at 0 and moves on by `step` milliseconds at each
// call (default 0), or when a test moves it on.
void SetTickStep(DWORD step);
void AdvanceTickCount(DWORD milliseconds);

// How often the program has asked whether a path exists
// (GetFileAttributesA and FindFirstFileA) since the last Reset.
int ExistenceQuestions();

// The Windows paths of files and searches still open, so a test can assert
// that every way out released its handles.
std::vector<std::string> OpenHandles();

// MemAlloc calls since the process started, so a test can show that a piece
// of work asks the heap for nothing.
uint64_t MemAllocCalls();

// Every MessageBoxA call, in order. Each is answered with the next queued
// answer, or IDOK.
struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
const std::vector<MessageBoxRecord>& MessageBoxes();
void QueueMessageBoxAnswer(int answer);

// The scripted user: when DialogBoxParamA has built a dialog from the template
// with this name and sent WM_INITDIALOG, it calls the script with the dialog.
// The script reads controls and acts (the helpers below or plain
// SendMessageA) until the procedure calls EndDialog. A dialog whose script
// returns before EndDialog is an error of the test: DialogBoxParamA records
// it (see Errors) and returns -1. Without a script, DialogBoxParamA records an
// error and returns -1 as well.
using DialogScript = std::function<void(HWND dialog)>;
void OnDialog(const std::string& templateName, DialogScript script);
bool DialogEnded(HWND dialog);
INT_PTR DialogResult(HWND dialog);

// What a person does. Click sends what Windows sends for a click (auto radio
// buttons and check boxes change state first, then WM_COMMAND BN_CLICKED to
// the dialog procedure). Type replaces an edit's text. Select changes one
// list item's selection the way a mouse click does in a multiple-selection
// list (and LBN_SELCHANGE when the list notifies).
void Click(HWND dialog, int id);
void Type(HWND dialog, int id, const std::string& text);
void Select(HWND dialog, int id, int index, bool selected);
// DoubleClick selects the item of a single-selection list first, then sends
// LBN_DBLCLK when the list notifies.
void DoubleClick(HWND dialog, int id, int index);
void PressEnter(HWND dialog);   // WM_COMMAND IDOK
void PressEscape(HWND dialog);  // WM_COMMAND IDCANCEL

// Reading the screen.
bool ControlExists(HWND dialog, int id);
// Whether the control draws itself (WM_SETREDRAW has not turned it off).
bool ControlRedraws(HWND dialog, int id);
// LB_GETITEMDATA of every item, in list order.
std::vector<LPARAM> ListItemData(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);
bool ControlChecked(HWND dialog, int id);
std::string ControlText(HWND dialog, int id);
// Every text WM_SETTEXT gave the control, in order.
std::vector<std::string> ControlTextHistory(HWND dialog, int id);
std::string WindowText(HWND window);
std::vector<std::string> ListItems(HWND dialog, int id);
std::vector<int> ListSelection(HWND dialog, int id);
HWND Focus();
RECT WindowRect(HWND window);
bool WindowEnabled(HWND window);  // a dialog or control that takes input
// The resource name of the icon set with SetClassLongA(GCL_HICON); dialogs
// share one window class, so it is one icon for all. Empty when none is set.
std::string DialogClassIcon();

// Messages waiting for PeekMessageA, delivered in order.
void QueueMessage(const MSG& message);
void QueueCommand(HWND dialog, int id);  // WM_COMMAND as a click would post it

// ---- the shell, the network dialog and drawing --------------------------------

// SHGetFileInfoA's answer for a path (resolved as a file path is, relative
// ones against the current directory, in any case): its display name and
// its index in the system image lists. A path without an answer fails, as
// the shell fails for one that does not exist. Asked with
// SHGFI_USEFILEATTRIBUTES for a directory, the shell answers the folder
// icon (default 3, as on Windows) and the name as given.
void SetShellInfo(const std::string& windowsPath, const std::string& displayName, int iconIndex);
void SetFolderIcon(int iconIndex);

struct ShellExecuteRecord {
  HWND owner;
  std::string verb, file, parameters, directory;
  int show;
};
const std::vector<ShellExecuteRecord>& ShellExecutes();

// WNetConnectionDialog runs the test's answer (which may map a drive, as a
// person connecting one would) and returns what it returns. Without one it
// records an error and answers ERROR_CANCELLED.
void OnNetworkDialog(std::function<DWORD(HWND owner)> answer);

// One drawing call made while an owner-drawn list item was painted.
struct DrawCall {
  int item;           // the item whose WM_DRAWITEM made the call
  std::string call;   // "FillRect", "SetTextColor", "SetBkColor", "ImageList_Draw", "TextOutA"
  long value = 0;     // the colour, the brush, or the icon index
  int x = 0, y = 0;   // where the icon or the text goes
  std::string text;   // TextOutA
  RECT rect{};        // FillRect
  UINT style = 0;     // ImageList_Draw
  bool smallIcons = false;  // ImageList_Draw from the system's small-icon list
};
// The list paints as Windows paints an owner-drawn list: one WM_DRAWITEM
// (ODA_DRAWENTIRE) per item, top to bottom as if all were in view, each
// item ODS_SELECTED when selected and ODS_FOCUS when it is the caret item
// of the list that has the keyboard focus. Returns the drawing calls made;
// a drawing call outside a paint is an error. ImageList_Draw draws only
// from a system image list that SHGetFileInfoA handed out.
std::vector<DrawCall> PaintList(HWND dialog, int id);

// Every InvalidateRect call, in order.
struct InvalidateRecord {
  HWND window;
  bool wholeWindow;  // no rectangle given
  bool erase;
};
const std::vector<InvalidateRecord>& Invalidations();

// Misuse of the layer by the program or the test (a handle closed twice, a
// dialog left without EndDialog, an unknown template). Tests assert this is
// empty.
const std::vector<std::string>& Errors();

}  // namespace host
