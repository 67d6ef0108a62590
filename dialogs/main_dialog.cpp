#include "dialogs/main_dialog.h"

#include "archive/walker.h"
#include "dialogs/resource_ids.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/global_state.h"

static LRESULT SendItem(HWND window, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(window, id), message, wParam, lParam);
}

static void ShowItem(HWND window, int id, int command) { ShowWindow(GetDlgItem(window, id), command); }

// A default directory longer than TargetDir holds (a long temporary path) is
// cut to 255 characters rather than overrunning the buffer.
static void SetInitialTargetDir() {
  if (HasDefaultDir) {
    int i = 0;
    for (; i < PathBufferSize - 1 && DefaultDir[i]; ++i) TargetDir[i] = DefaultDir[i];
    TargetDir[i] = 0;
  } else {
    GetCurrentDirectoryA(PathBufferSize, TargetDir);
  }
}

// A run command makes the box checked; a package may hide it, and a hidden
// checked box still runs the command.
static void SetUpRunCheckbox(HWND window) {
  if (!HasRunCommand) {
    ShowItem(window, IDC_RUNCHECK, SW_HIDE);
    return;
  }
  SendItem(window, IDC_RUNCHECK, BM_SETCHECK, BST_CHECKED, 0);
  if (!ShowRunCheckbox) ShowItem(window, IDC_RUNCHECK, SW_HIDE);
}

// The package's choice is checked first, so that it holds even when the
// radio group is then removed.
static void SetUpOverwriteChoice(HWND window) {
  SendItem(window, InitialOverwriteButton, BM_SETCHECK, BST_CHECKED, 0);
  OverwriteMode = static_cast<uint8_t>(InitialOverwriteButton - IDC_OVERWRITE);
  if (!HideOverwriteChoice) return;
  static const int group[] = {IDC_OVERWRITE, IDC_DONTOVERWRITE, IDC_CONFIRMOVERWRITE, IDC_OVERWRITEFRAME};
  for (int id : group) DestroyWindow(GetDlgItem(window, id));
}

static void FillEntryLists(HWND window) {
  WalkArchive(window, IDC_SELECTLIST, 1);
  if (OfferFileSelection) {
    ShowItem(window, IDC_DISPLAYLIST, SW_HIDE);
  } else {
    ShowItem(window, IDC_SELECTLIST, SW_HIDE);
    WalkArchive(window, IDC_DISPLAYLIST, 1);
  }
  SendItem(window, IDC_SELECTLIST, LB_SETSEL, TRUE, -1);
}

static void OnInitDialog(HWND window) {
  SetClassLongA(window, GCL_HICON, static_cast<LONG>(reinterpret_cast<LONG_PTR>(LoadIconA(ModuleInstance(), "MNICON"))));
  SetFocus(GetDlgItem(window, IDC_TARGETDIR));
  SetInitialTargetDir();
  SetUpRunCheckbox(window);
  SendItem(window, IDC_TARGETDIR, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TargetDir));
  SendItem(window, IDC_TARGETDIR, EM_SETSEL, 0, 32767);
  SetUpOverwriteChoice(window);
  if (HasCaption) SetWindowTextA(window, CaptionText);
  CenterOnScreen(window);
  FillEntryLists(window);
  MainWindow = window;
}

// Leaving makes the typed target the process's current directory when it
// exists.
static void OnExit(HWND window) {
  GetDlgItemTextA(window, IDC_TARGETDIR, TargetDir, PathBufferSize);
  if (PathExists(TargetDir)) SetCurrentDirectoryA(TargetDir);
  EndDialog(window, IDC_EXIT);
}

static void OnCommand(HWND window, int id) {
  switch (id) {
    case IDC_EXIT: OnExit(window); break;
    default: break;
  }
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window); return FALSE;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return TRUE;
    default: return FALSE;
  }
}
