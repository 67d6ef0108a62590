#include "dialogs/extraction_host.h"

#include "archive/output_file.h"
#include "dialogs/questions.h"
#include "dialogs/resource_ids.h"
#include "paths/paths.h"
#include "platform/platform.h"

static const char kErrorCaption[] = "Fehler :";
static const char kCannotOpen[] = "File kann nicht ge\xF6" "ffnet werden .";

// One Start: the list, for each entry (by its position in the walk) the
// item that selects it, and the status line's clock.
struct StubRun {
  GlobalState* state;
  HWND dialog;
  HWND list;
  int32_t* itemOfEntry;  // the selected item, or -1
  uint32_t entries;      // items in the list
  bool anySelected;      // something was selected at Start: the run ends with a report
  DWORD lastPulse;
  bool firstEntry;
  bool statusPending;    // status names an entry the status line does not show yet
  Text status;
};

static void SetStatus(HWND dialog, const char* text) {
  SendMessageA(GetDlgItem(dialog, IDC_STATUSLINE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

static void ShowPendingStatus(StubRun& run) {
  if (!run.statusPending) return;
  SetStatus(run.dialog, run.status.s);
  run.statusPending = false;
}

// Every waiting message, not one: a window that fell behind catches up in
// one go.
static void PulseNow(StubRun& run) {
  run.lastPulse = GetTickCount();
  ShowPendingStatus(run);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// The first entry is named at once, later ones when the clock says so
// (the last one at the end of the run).
static void Progress(void* context, const Text* path) {
  StubRun& run = *static_cast<StubRun*>(context);
  if (path) {
    run.status = TextOf("Extracting: ");
    AppendText(run.status, path->s);
    run.statusPending = true;
    if (run.firstEntry) {
      run.firstEntry = false;
      PulseNow(run);
      return;
    }
  }
  if (GetTickCount() - run.lastPulse >= ProgressInterval) PulseNow(run);
}

static bool IsSelected(void* context, uint32_t entry) {
  StubRun& run = *static_cast<StubRun*>(context);
  return entry < run.entries && run.itemOfEntry[entry] >= 0;
}

// A done entry has its item deselected; the others stay selected for
// another Start, some with a message. A refused password, a folder that
// cannot be made and data no position reaches end the run; an unknown
// method ends it at once, without the report.
static AfterEntry Finished(void* context, const WalkedEntry& entry, EntryOutcome outcome, const Text& subject) {
  StubRun& run = *static_cast<StubRun*>(context);
  switch (outcome) {
    case EntryOutcome::Extracted:
    case EntryOutcome::Kept:
    case EntryOutcome::FolderMade: SendMessageA(run.list, LB_SETSEL, FALSE, run.itemOfEntry[entry.Number]); break;
    case EntryOutcome::CannotCreate:
    case EntryOutcome::FolderInTheWay:
    case EntryOutcome::CannotReplace: MessageBoxA(nullptr, subject.s, kCannotOpen, MB_OK); break;
    case EntryOutcome::CannotClose: MessageBoxA(nullptr, subject.s, "File kann nicht geschlossen werden .", MB_OK); break;
    case EntryOutcome::FolderFailed:
      MessageBoxA(nullptr, subject.s, "Fehler im Verzeichnis .", MB_OK);
      return AfterEntry::EndLoop;
    case EntryOutcome::UnknownMethod:
      MessageBoxA(nullptr, "Unbekannter Kompressionstyp .", kErrorCaption, MB_OK);
      return AfterEntry::Return;
    case EntryOutcome::PasswordRefused:
    case EntryOutcome::Unreachable: return AfterEntry::EndLoop;
    default: break;
  }
  return AfterEntry::Next;
}

static void AskPassword(void* context, Text& password) {
  DialogTexts& texts = static_cast<StubRun*>(context)->state->Dialogs;
  DialogBoxParamA(ModuleInstance(), "PASSWD", nullptr, PasswordProc, reinterpret_cast<LPARAM>(&texts));
  password = TextFromBuffer(texts.PasswordText, static_cast<uint16_t>(texts.PasswordLength & 0xFFFF));
}

static bool AskOverwrite(void* context, const Text& path) {
  GlobalState& state = *static_cast<StubRun*>(context)->state;
  state.Dialogs.ExistingFileName = NamePart(path);
  DialogBoxParamA(ModuleInstance(), "FileExist", nullptr, FileExistProc, reinterpret_cast<LPARAM>(&state));
  return state.Dialogs.OverwriteAnswer != 0;
}

static void BeginRun(StubRun& run) {
  run.firstEntry = true;
  LRESULT count = SendMessageA(run.list, LB_GETCOUNT, 0, 0);
  run.entries = count > 0 ? static_cast<uint32_t>(count) : 0;
  run.itemOfEntry = static_cast<int32_t*>(MemAlloc(run.entries * sizeof(int32_t)));
  FillBytes(run.itemOfEntry, 0xFF, run.entries * sizeof(int32_t));
  LRESULT selected = SendMessageA(run.list, LB_GETSELCOUNT, 0, 0);
  run.anySelected = selected > 0;
  if (!run.anySelected) return;
  int* items = static_cast<int*>(MemAlloc(static_cast<uint32_t>(selected) * sizeof(int)));
  LRESULT n = SendMessageA(run.list, LB_GETSELITEMS, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(items));
  for (LRESULT i = 0; i < n; ++i) {
    auto entry = static_cast<uint32_t>(SendMessageA(run.list, LB_GETITEMDATA, static_cast<WPARAM>(items[i]), 0));
    if (entry < run.entries) run.itemOfEntry[entry] = items[i];
  }
  MemFree(items);
}

// "Filename fehlt ." and an unknown method stop the walk with their own
// message and no report.
static bool ReportEnd(StubRun& run, WalkEnd end) {
  ShowPendingStatus(run);
  if (end == WalkEnd::NameMissing) MessageBoxA(nullptr, "Filename fehlt .", kErrorCaption, MB_OK);
  if (end == WalkEnd::NameMissing || end == WalkEnd::Returned || !run.anySelected) return false;
  if (SendMessageA(run.list, LB_GETSELCOUNT, 0, 0) == 0) {
    MessageBoxA(nullptr, "Alle Files sind entpackt .", "Ready", MB_OK);
    return true;
  }
  MessageBoxA(nullptr, "Das selektierte File kann nicht entpackt werden .", kErrorCaption, MB_OK);
  SetStatus(run.dialog, "The selected file(s) couldn't get extracted");
  return false;
}

bool ExtractSelectedEntries(HWND dialog, HWND list, GlobalState& state) {
  StubRun run{};
  run.state = &state;
  run.dialog = dialog;
  run.list = list;
  BeginRun(run);
  ExtractionRun extraction{};
  extraction.Archive = &state.Archive;
  extraction.Crc = state.CrcTable;
  extraction.Settings = &state.Run;
  extraction.Host = ExtractionHost{IsSelected, Finished, AskPassword, AskOverwrite, Progress, &run};
  extraction.Output = &FileOutput;
  WalkStop stop = ExtractArchive(extraction);
  MemFree(run.itemOfEntry);
  return ReportEnd(run, stop.End);
}
