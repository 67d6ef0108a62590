// Extract mode of the archive walk: each entry whose name is selected in the
// list is settled (password, existing file), written below TargetDir and
// checked against its CRC-32. The list is the run's record: an entry that is
// done (extracted, or kept by the overwrite choice) has its item deselected;
// one that failed keeps it selected for another Start.
#pragma once

#include <cstdint>

#include "paths/text.h"
#include "platform/win32api.h"

// What the walk does after an entry.
enum class AfterEntry : uint8_t {
  Next,     // go on with the next entry
  EndLoop,  // stop the walk and give the end report
  Return,   // stop the walk at once, without end report
};

// An output path holds at most this many characters: the program's path
// buffers hold 255 and a NUL.
constexpr int MaxOutputPath = 255;

// Handles the entry the walk has just read (CurrentHeader, its name, the
// archive standing at its data). nameCut says the walk kept only the first
// part of a longer name. entryReady is the walk's flag: true once a
// selected entry has been taken up and not stopped by its password; it
// decides whether the run ends with a report at all.
AfterEntry ExtractEntry(HWND dialog, HWND list, const Text& name, bool nameCut, bool& entryReady);

// The report at the end of an extraction run: "Alle Files sind entpackt ."
// and ExtractionSucceeded when no item is left selected, the failure report
// otherwise, nothing when no entry was taken up.
void ReportExtractionEnd(HWND dialog, HWND list, bool entryReady);
