#include "archive/progress.h"

#include "dialogs/resource_ids.h"

static HWND progressDialog;
static DWORD lastPulse;
static bool firstEntry;
static bool statusPending;  // `status` names an entry the status line does not show yet
static Text status;

static void ShowPendingStatus() {
  if (!statusPending) return;
  SendMessageA(GetDlgItem(progressDialog, IDC_STATUSLINE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(status.s));
  statusPending = false;
}

// Every waiting message, not one: a window that fell behind catches up in
// one go.
static void PulseNow() {
  lastPulse = GetTickCount();
  ShowPendingStatus();
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void BeginProgress(HWND dialog) {
  progressDialog = dialog;
  firstEntry = true;
  statusPending = false;
}

void EntryProgress(const Text& path) {
  status = TextOf("Extracting: ");
  AppendText(status, path.s);
  statusPending = true;
  if (firstEntry) {
    firstEntry = false;
    PulseNow();
  } else {
    Pulse();
  }
}

void Pulse() {
  if (GetTickCount() - lastPulse >= ProgressInterval) PulseNow();
}

void EndProgress() { ShowPendingStatus(); }
