// Our own stand-in for the part of Win32 the program uses, for the host
// build: the same names, types and meanings, implemented over POSIX files and
// an in-memory model of dialogs (see host_control.h for what tests steer).
// Values of constants follow the documented Win32 values so that traces read
// the same in both builds.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

// BOOL is an int, so any nonzero value counts as true; test it against FALSE rather than comparing
// it with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int INT;
typedef char CHAR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef DWORD COLORREF;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef void* HANDLE;

// Each handle is a pointer to its own incomplete struct. An HWND therefore cannot be passed where
// an HDC or HICON is expected without a cast, which plain void* handles would allow.
struct HostWindow;
typedef HostWindow* HWND;
struct HostInstance;
typedef HostInstance* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HostIcon;
typedef HostIcon* HICON;
struct HostDc;
typedef HostDc* HDC;
struct HostBrush;
typedef HostBrush* HBRUSH;
struct HostImageList;
typedef HostImageList* HIMAGELIST;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260

// Macros expand where they are used, so these can name DWORD_PTR_HOST before its typedef. Example:
// LOWORD(0x00020001) is 1 and HIWORD(0x00020001) is 2.
#define LOWORD(l) ((WORD)(((DWORD_PTR_HOST)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR_HOST)(l)) >> 16) & 0xffff))
typedef uintptr_t DWORD_PTR_HOST;
// The low word is the first argument and the high word the second: MAKEWPARAM(5, 1) is 0x00010005,
// and MAKEWPARAM(IDCANCEL, BN_CLICKED) is just 2.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h) << 16)))
// Only the low 16 bits of the id survive, so MAKEINTRESOURCEA(0x10001) yields the same pointer as
// MAKEINTRESOURCEA(1).
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))

// ---- files -------------------------------------------------------------
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define DELETE 0x00010000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_HIDDEN 0x2
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// The two halves make one 64-bit value, high * 2^32 + low.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The size is split the same way: high 1 and low 0 mean 4 GiB.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  // MAX_PATH counts the terminating NUL, so a name holds at most 259 characters.
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
// These are declared but never defined, so only pointers to them can exist and nothing in this
// build can build one to pass in.
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// Copies the configured module file name, cut to size - 1 characters plus a NUL. It returns the
// length when the name fits and returns size when the name was cut; a size of 0 writes nothing and
// returns 0.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL CloseHandle(HANDLE handle);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
BOOL FindClose(HANDLE search);
// Returns the length when the text fits; otherwise it returns the size needed with the terminator
// and leaves the buffer untouched. With the default "C:\TEMP\" (8 characters), a size of 8 returns
// 9 and a size of 9 copies the text and returns 8.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
// Returns 0 while a test has made it fail; otherwise it answers like GetTempPathA. The directory
// carries no trailing backslash except at a drive root, "C:\".
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
// Succeeds only when the path resolves to an existing directory. The stored form has . and ..
// folded away, an upper-case drive letter, no trailing separator, and the other letters in the
// case the caller wrote.
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define MOVEFILE_REPLACE_EXISTING 0x1
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_FILE_EXISTS 80L
#define ERROR_ALREADY_EXISTS 183L

// The attributes of a file or directory named exactly (no wildcards), or
// INVALID_FILE_ATTRIBUTES when there is none.
DWORD GetFileAttributesA(LPCSTR path);
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
BOOL DeleteFileA(LPCSTR path);
// The error of the last file call that failed: ERROR_FILE_EXISTS for
// CREATE_NEW over an existing name, ERROR_PATH_NOT_FOUND when a folder on
// the way is missing, ERROR_ACCESS_DENIED or ERROR_FILE_NOT_FOUND otherwise.
DWORD GetLastError();
// Milliseconds since the process started; the tests can move it on.
DWORD GetTickCount();

// ---- code pages --------------------------------------------------------
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x8
#define WC_NO_BEST_FIT_CHARS 0x400
// A 16-bit unit distinct from the host's wchar_t, so L"..." literals do not convert to LPCWSTR.
typedef uint16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BOOL* LPBOOL;

// CP_UTF8, and CP_ACP as the code page host::SetAnsiCodePage chose
// (Windows-1252 unless a test picks another). A count of -1 takes the text
// up to and with its NUL; an output size of 0 asks for the size needed.
// The ANSI code page: 1252 unless a test chose another.
UINT GetACP();
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, LPWSTR wide, int wideSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int count, LPSTR text, int size,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

// ---- windows and dialogs -----------------------------------------------
struct RECT {
  LONG left, top, right, bottom;
};
typedef RECT* LPRECT;
struct POINT {
  LONG x, y;
};
// Messages posted by the host carry time 0 and point (0,0). Only hwnd, message, wParam and lParam
// take part in matching and dispatch.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;
// When a dialog is sent a message, a nonzero return from its procedure is the answer. A zero
// return falls through to default handling of window text and WM_CLOSE.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_NULL 0x0000
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_SETREDRAW 0x000B
// If the procedure leaves WM_CLOSE alone, the dialog procedure is called with WM_COMMAND for
// IDCANCEL/BN_CLICKED. Its lParam is the dialog's IDCANCEL control, or null when there is none.
#define WM_CLOSE 0x0010
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_KEYDOWN 0x0100
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_CTLCOLORLISTBOX 0x0134

// QueueCommand for one of these two ids in a dialog without such a control posts WM_COMMAND to the
// dialog itself; any other missing id is recorded as an error.
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define BN_CLICKED 0
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
// QueueCommand posts this to the button, so a queued click reaches the button before its dialog.
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_INITSTORAGE 0x01A8
#define LB_ERR (-1)

#define SW_HIDE 0
#define SW_SHOW 5

#define GCL_HICON (-14)
#define HWND_TOP ((HWND)0)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXSMICON 49
#define SM_CYSMICON 50

#define MB_OK 0x00000000
#define MB_YESNO 0x00000004
#define MB_ICONHAND 0x00000010
#define MB_ICONERROR MB_ICONHAND

#define PM_NOREMOVE 0x0000
// Without PM_REMOVE the message stays queued, so peeking twice returns the same message.
#define PM_REMOVE 0x0001

#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14

// Window styles: the dialog templates in dialogs/ use these.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Same bit as WS_GROUP: a control reads it as a group start, a top-level window as a minimize box.
#define WS_MINIMIZEBOX 0x00020000L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_3DLOOK 0x0004L
#define DS_CENTER 0x0800L
#define WS_EX_DLGMODALFRAME 0x00000001L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
// style & BS_TYPEMASK picks the button kind: BS_AUTOCHECKBOX | WS_TABSTOP gives 3.
#define BS_TYPEMASK 0x0000000FL
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOHSCROLL 0x0080L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define SS_LEFT 0x00000000L
#define SS_ICON 0x00000003L
#define SS_SIMPLE 0x0000000BL
#define SS_NOPREFIX 0x00000080L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_DISABLENOSCROLL 0x1000L
// LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER: 0x1 | 0x2 | 0x00200000 | 0x00800000 =
// 0x00A00003.
#define LBS_STANDARD 0x00A00003L

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
// The window must be live or the call returns 0. A control is answered by the control model; a
// dialog goes to its procedure first and then to default handling.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
HWND SetFocus(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL DestroyWindow(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
DWORD SetClassLongA(HWND window, int index, LONG value);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND window, LPRECT rect);
int GetSystemMetrics(int index);
// Records every box. It returns the oldest queued answer, or IDOK once no answers are queued.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Scans the queue oldest first. A filter of 0, 0 matches every message, and a window filter also
// matches messages for controls whose dialog is that window.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Never produces character messages; it always returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Runs synchronously through SendMessageA. A message whose window has gone is dropped and returns
// 0.
LRESULT DispatchMessageA(const MSG* msg);


// ---- directory lists ---------------------------------------------------------
#define DDL_DIRECTORY 0x0010
#define DDL_DRIVES 0x4000
#define DDL_EXCLUSIVE 0x8000

int DlgDirListA(HWND dialog, LPSTR pathSpec, int listId, int staticId, UINT fileType);
BOOL DlgDirSelectExA(HWND dialog, LPSTR buffer, int count, int listId);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);

// ---- owner drawing -----------------------------------------------------------
#define ODT_LISTBOX 2
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_FOCUS 0x0010

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
DWORD GetSysColor(int index);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);

// ---- shell, common controls, network -----------------------------------------
#define SHGFI_SMALLICON 0x000000001
// SHGetFileInfoA handles only these five flags; any other bit, or asking for SHGFI_ICON, is
// recorded as an error.
#define SHGFI_USEFILEATTRIBUTES 0x000000010
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_SYSICONINDEX 0x000004000
#define ILD_TRANSPARENT 0x00000001
#define RESOURCETYPE_DISK 0x00000001
#define NO_ERROR 0L
#define ERROR_NO_NETWORK 1222L
#define ERROR_CANCELLED 1223L

// The record is zeroed before filling and the display name is copied to at most 259 characters, so
// szDisplayName always ends in a NUL.
struct SHFILEINFOA {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  CHAR szDisplayName[MAX_PATH];
  CHAR szTypeName[80];
};

// Without SHGFI_USEFILEATTRIBUTES the path is looked up by its upper-case full form among the
// answers a test set, and an unknown path returns 0. With that flag, the display name is the path
// text itself and the icon is the folder icon, 3 unless a test changes it.
DWORD_PTR SHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags);
// Records the launch and never runs anything; the result is always 42.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// Returns whatever the test's handler returns. Without a handler it records an error and returns
// ERROR_CANCELLED.
DWORD WNetConnectionDialog(HWND owner, DWORD type);
