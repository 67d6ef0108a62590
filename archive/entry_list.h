// The entries the list walk found: their names, in the order of the walk,
// kept so that a list box can be filled (and filled again) without a second
// walk of the archive.
#pragma once

#include <cstdint>

#include "paths/text.h"

struct EntryList {
  char* names;        // each name with its NUL, back to back
  uint32_t* offsets;  // where each entry's name starts in names, by position in the walk
  uint32_t count;
  uint32_t capacity;  // of offsets
  uint32_t bytes;     // used in names
  uint32_t room;      // of names
};

void AddListedEntry(EntryList& entries, const Text& name);
const char* ListedName(const EntryList& entries, uint32_t entryNumber);

// The positions of the entries ordered by name without regard to case: an
// order close to a sorted list box's own, so that adding them in it puts
// nearly every new item at the list's end. The caller frees the array.
uint32_t* NameOrder(const EntryList& entries);

void ReleaseEntryList(EntryList& entries);
