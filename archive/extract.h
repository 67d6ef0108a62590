// Extract mode of the archive walk: each entry whose item is selected in the
// list is settled (password, existing file), written below TargetDir and
// checked against its sizes and CRC-32. The list is the run's record: an
// entry that is done (extracted, or kept by the overwrite choice) has its
// item deselected; one that failed keeps it selected for another Start.
#pragma once

#include <cstdint>

#include "archive/entry_name.h"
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

// One Start. Each list item carries the position of its entry in the walk
// (LB_SETITEMDATA when the list is filled), so an entry finds its item
// directly, whatever the list's order and however many entries share a
// name or differ only in case.
struct ExtractionRun {
  HWND dialog;
  HWND list;
  int32_t* itemOfEntry;  // by position in the walk: the selected item, or -1
  uint32_t entries;      // items in the list
  bool anySelected;      // something was selected at Start: the run ends with a report
};

void BeginExtraction(ExtractionRun& run, HWND dialog, HWND list);

// Handles the entry the walk has just read (CurrentHeader, its name, the
// archive standing at its data); entryNumber is its position in the walk.
AfterEntry ExtractEntry(ExtractionRun& run, const EntryName& name, uint32_t entryNumber);

// The report at the end of a run that had anything selected: "Alle Files
// sind entpackt ." and ExtractionSucceeded when no item is left selected,
// the failure report otherwise. `report` false ends the run without one
// (the walk stopped at once after its own message). Releases the run.
void EndExtraction(ExtractionRun& run, bool report);
