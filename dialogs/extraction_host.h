// The stub's side of an extraction run: the selection list says which
// entries to take and records which are done, the questions are the
// password and overwrite dialogs, failures become the message boxes of the
// program, and progress is the status line on a clock.
#pragma once

#include "platform/win32api.h"
#include "startup/global_state.h"

// At most this often the status line changes and the window's waiting
// messages get through: drawing the status line costs more than writing a
// small file, and a single long entry must still let the window answer.
constexpr DWORD ProgressInterval = 100;  // milliseconds

// One Start over the entries selected in `list`, whose items carry their
// entries' positions in the walk. Ends, when anything was selected, with
// "Alle Files sind entpackt ." when no item is left selected (and then
// returns true), or with the failure report.
bool ExtractSelectedEntries(HWND dialog, HWND list, GlobalState& state);
