#include "dialogs/main_dialog.h"

#include "archive/walker.h"
#include "dialogs/dialog_placement.h"
#include "dialogs/directory_dialogs.h"
#include "dialogs/extraction_host.h"
#include "dialogs/resource_ids.h"
#include "launch/launch.h"
#include "paths/paths.h"
#include "platform/platform.h"

static LRESULT SendItem(HWND window, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(window, id), message, wParam, lParam);
}

static void ShowItem(HWND window, int id, int command) { ShowWindow(GetDlgItem(window, id), command); }

// The run's state, handed over by the entry procedure when the dialog
// starts.
static GlobalState* state;
// Set while a Start runs: the extraction lets messages through, and a
// second Start would walk inside the first.
static bool ExtractionRunning;
// Exit pressed during a run: taken up once the run has ended.
static bool ExitPending;
// Whether the selection list holds the entries yet: without a selection
// offer it is filled at the first Start, when it is shown.
static bool SelectionFilled;

// A target that fits TargetDir with room for the backslash the launch
// appends: 254 characters at most.
constexpr int MaxTargetLength = PathBufferSize - 2;

// The edit shows the default directory whole, also one too long for
// TargetDir (a long temporary path): Start refuses that one instead of
// extracting to a cut path.
static void SetInitialTarget(HWND window) {
  const char* target = state->Package.DefaultDir;
  char current[PathBufferSize];
  if (!state->Package.HasDefaultDir) {
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    if (n == 0 || n >= sizeof current) current[0] = 0;
    target = current;
  }
  SendItem(window, IDC_TARGETDIR, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target));
}

// A run command makes the box checked; a package may hide it, and a hidden
// checked box still runs the command.
static void SetUpRunCheckbox(HWND window) {
  if (!state->Package.HasRunCommand) {
    ShowItem(window, IDC_RUNCHECK, SW_HIDE);
    return;
  }
  SendItem(window, IDC_RUNCHECK, BM_SETCHECK, BST_CHECKED, 0);
  if (!state->Package.ShowRunCheckbox) ShowItem(window, IDC_RUNCHECK, SW_HIDE);
}

// The package's choice is checked first, so that it holds even when the
// radio group is then removed.
static void SetUpOverwriteChoice(HWND window) {
  int32_t button = state->Package.InitialOverwriteButton;
  SendItem(window, button, BM_SETCHECK, BST_CHECKED, 0);
  state->Run.OverwriteMode = static_cast<uint8_t>(button - IDC_OVERWRITE);
  if (!state->Package.HideOverwriteChoice) return;
  static const int group[] = {IDC_OVERWRITE, IDC_DONTOVERWRITE, IDC_CONFIRMOVERWRITE, IDC_OVERWRITEFRAME};
  for (int id : group) DestroyWindow(GetDlgItem(window, id));
}

// Items go in in an order close to the list's own, so that a sorted list
// box puts nearly each one at its end; it is not drawn meanwhile. Each
// item carries its entry's position in the walk.
static void FillList(HWND window, int id) {
  const EntryList& entries = state->Entries;
  HWND list = GetDlgItem(window, id);
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  SendMessageA(list, LB_INITSTORAGE, entries.count, static_cast<LPARAM>(entries.bytes));
  uint32_t* order = NameOrder(entries);
  for (uint32_t i = 0; i < entries.count; ++i) {
    LRESULT item = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ListedName(entries, order[i])));
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(order[i]));
  }
  MemFree(order);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

static void ReportError(const char* text) { MessageBoxA(nullptr, text, "Fehler :", MB_OK); }

// The archive is walked once; only the list that is shown is filled. An
// entry without a name ends the walk; an archive that lists nothing is
// unreadable.
static void FillEntryLists(HWND window) {
  WalkStop stop = ListArchive(state->Archive, *state->CrcTable, state->Entries);
  if (stop.End == WalkEnd::NameMissing) {
    ReportError("Filename fehlt .");
  } else if (state->Entries.count == 0) {
    ReportError("Archiv kann nicht gelesen werden .");
  }
  SelectionFilled = state->Package.OfferFileSelection;
  if (state->Package.OfferFileSelection) {
    ShowItem(window, IDC_DISPLAYLIST, SW_HIDE);
    FillList(window, IDC_SELECTLIST);
  } else {
    ShowItem(window, IDC_SELECTLIST, SW_HIDE);
    FillList(window, IDC_DISPLAYLIST);
  }
  SendItem(window, IDC_SELECTLIST, LB_SETSEL, TRUE, -1);
}

static void OnInitDialog(HWND window, GlobalState* given) {
  state = given;
  ExtractionRunning = false;
  ExitPending = false;
  SetClassLongA(window, GCL_HICON, static_cast<LONG>(reinterpret_cast<LONG_PTR>(LoadIconA(ModuleInstance(), "MNICON"))));
  SetFocus(GetDlgItem(window, IDC_TARGETDIR));
  SetUpRunCheckbox(window);
  SetInitialTarget(window);
  SendItem(window, IDC_TARGETDIR, EM_SETSEL, 0, 32767);
  SetUpOverwriteChoice(window);
  if (state->Package.HasCaption) SetWindowTextA(window, state->Package.CaptionText);
  CenterOnScreen(window);
  FillEntryLists(window);
  state->Dialogs.MainWindow = window;
}

// Leaving makes the typed target the process's current directory when it
// exists. During a run it waits for the run to end: the run's entries keep
// the target and current directory they started with.
static void OnExit(HWND window) {
  if (ExtractionRunning) {
    ExitPending = true;
    return;
  }
  char* target = state->Run.TargetDir;
  GetDlgItemTextA(window, IDC_TARGETDIR, target, PathBufferSize);
  if (PathExists(target)) SetCurrentDirectoryA(SlashesToBackslashes(target));
  EndDialog(window, IDC_EXIT);
}

// The typed target, without one trailing backslash; empty (or a lone
// backslash) means the current directory, which the edit then shows. A
// target too long for TargetDir, or none at all, is refused here: cut, it
// would name another directory, and empty, the drive root.
static bool TakeTarget(HWND window) {
  char typed[PackageTextSize + 1];
  GetDlgItemTextA(window, IDC_TARGETDIR, typed, sizeof typed);
  StripBackslash(typed);
  if (typed[0] == 0) {
    DWORD n = GetCurrentDirectoryA(sizeof typed, typed);
    if (n == 0 || n >= sizeof typed) typed[0] = 0;
    SendItem(window, IDC_TARGETDIR, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
  }
  int length = TextLength(typed);
  if (length == 0) {
    MessageBoxA(nullptr, "Kein Zielverzeichnis .", "Fehler :", MB_OK);
    return false;
  }
  if (length > MaxTargetLength) {
    MessageBoxA(nullptr, typed, kTargetTooLong, MB_OK);
    return false;
  }
  CopyBytes(state->Run.TargetDir, typed, static_cast<uint32_t>(length) + 1);
  return true;
}

// Without a selection offer, Start extracts everything: the selection list
// comes out with every item selected, and shows what is left after a run.
static void ShowSelectionList(HWND window) {
  if (state->Package.OfferFileSelection) return;
  if (!SelectionFilled) FillList(window, IDC_SELECTLIST);
  SelectionFilled = true;
  SendItem(window, IDC_SELECTLIST, LB_SETSEL, TRUE, -1);
  ShowItem(window, IDC_DISPLAYLIST, SW_HIDE);
  ShowItem(window, IDC_SELECTLIST, SW_SHOW);
}

// A successful run starts the run command when its box is checked (hidden
// or not) and closes the dialog; otherwise the failed entries stay
// selected for another Start.
static void OnStart(HWND window) {
  if (ExtractionRunning) return;
  ShowSelectionList(window);
  if (!TakeTarget(window)) return;
  ExtractionRunning = true;
  state->ExtractionSucceeded = ExtractSelectedEntries(window, GetDlgItem(window, IDC_SELECTLIST), *state);
  ExtractionRunning = false;
  if (state->ExtractionSucceeded) {
    const PackageSettings& package = state->Package;
    LaunchCommand(static_cast<int>(SendItem(window, IDC_RUNCHECK, BM_GETCHECK, 0, 0)), package.HasRunCommand,
                  package.RunCommand, state->Run.TargetDir);
    EndDialog(window, IDC_START);
  } else if (ExitPending) {
    ExitPending = false;
    OnExit(window);
  }
}

// "..." browses from the typed target, and OK puts the chosen directory in
// its place. Ignored during a run: its entries keep the target they started
// with.
static void OnBrowse(HWND window) {
  if (ExtractionRunning) return;
  char* selected = state->Dialogs.SelectedDir;
  GetDlgItemTextA(window, IDC_TARGETDIR, selected, PathBufferSize);
  if (DialogBoxParamA(ModuleInstance(), "DLGSEL", window, SelectDirProc, reinterpret_cast<LPARAM>(selected)) == IDOK) {
    SetDlgItemTextA(window, IDC_TARGETDIR, selected);
  }
}

static void OnCommand(HWND window, int id) {
  switch (id) {
    case IDC_START: OnStart(window); break;
    case IDC_EXIT: OnExit(window); break;
    case IDC_BROWSE: OnBrowse(window); break;
    case IDC_OVERWRITE:
    case IDC_DONTOVERWRITE:
    case IDC_CONFIRMOVERWRITE: state->Run.OverwriteMode = static_cast<uint8_t>(id - IDC_OVERWRITE); break;
    default: break;
  }
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window, reinterpret_cast<GlobalState*>(lParam)); return FALSE;
    case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return TRUE;
    case WM_DESTROY: ReleaseEntryList(state->Entries); return FALSE;
    default: return FALSE;
  }
}
