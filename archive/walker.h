// The archive walk: ZIP local headers one after another from ArchiveBase,
// using the local headers alone (the central directory is never read; its
// first header ends the walk). List mode keeps every entry's name; extract
// mode (extract.h) handles the entries selected in the list.
#pragma once

#include <cstdint>

#include "archive/entry_list.h"
#include "archive/entry_name.h"

// Room for the longest name field and extra field a local header can
// announce, read together in one read.
constexpr uint32_t NameAndExtraBufferSize = 2 * 0xFFFF;

// What the walk does after an entry.
enum class AfterEntry : uint8_t {
  Next,     // go on with the next entry
  EndLoop,  // stop the walk and give the end report
  Return,   // stop the walk at once, without end report
};

enum class WalkEnd : uint8_t {
  Finished,     // a place that holds no local header, or one no seek reaches
  Unreadable,   // the seek to ArchiveBase failed: said
  NameMissing,  // an entry without a name: said
  Stopped,      // the visitor ended the loop
  Returned,     // the visitor ended the walk at once
};

// Called for each entry with CurrentHeader filled and the archive standing
// at its data (ArchivePos -1 when no seek reaches it); entryNumber is its
// position in the walk, from 0.
using EntryVisitor = AfterEntry (*)(void* context, const EntryName& name, uint32_t entryNumber);

// The walk itself, shared by both modes. It reports what stops it before
// any entry is handed over ("Archiv kann nicht gelesen werden .", "Filename
// fehlt .").
WalkEnd WalkEntries(EntryVisitor visit, void* context);

// List mode: the names of all entries into `entries` (emptied first). An
// archive that lists nothing is reported unreadable.
void ListArchive(EntryList& entries);

bool ReadLocalHeader();
