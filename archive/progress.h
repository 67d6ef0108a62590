// A run's progress: the status line names the entry being extracted, and
// the window's waiting messages are let through, on a clock rather than
// for every entry. Drawing the status line costs more than writing a small
// file, so a run of many small entries names only some of them; and a
// single long entry still lets the window answer, repaint and take Exit,
// so that it is never shown as not responding.
#pragma once

#include "paths/text.h"
#include "platform/win32api.h"

// At most this often the status line changes and messages get through.
constexpr DWORD ProgressInterval = 100;  // milliseconds

void BeginProgress(HWND dialog);
// A new entry, about to be written to `path`: named at once when it is the
// run's first or the clock says so, else later or at the end.
void EntryProgress(const Text& path);
// Called while an entry's data is copied or decoded.
void Pulse();
// The run's last entry is named if it was not yet.
void EndProgress();
