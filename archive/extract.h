// Extract mode of the archive walk: each entry whose item is selected in the
// list is settled (password, existing file), written below TargetDir and
// checked against its sizes and CRC-32. The list is the run's record: an
// entry that is done (extracted, or kept by the overwrite choice) has its
// item deselected; one that failed keeps it selected for another Start.
#pragma once

#include <cstdint>

#include "archive/walker.h"
#include "platform/win32api.h"

// An output path holds at most this many characters: the program's path
// buffers hold 255 and a NUL.
constexpr int MaxOutputPath = 255;

// A Start: the entries selected in `list` extracted into TargetDir, then
// the end report (when anything was selected): "Alle Files sind entpackt ."
// and ExtractionSucceeded when no item is left selected, the failure report
// otherwise. Each list item carries the position of its entry in the walk
// (its item data), so an entry finds its item directly, whatever the list's
// order and however many entries share a name or differ only in case.
void ExtractArchive(HWND dialog, HWND list);
