// The archive walk: ZIP local headers one after another from ArchiveBase,
// using the local headers alone (the central directory is never read; its
// first header ends the walk). List mode fills a list box with the names.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

// The walk keeps at most this many name bytes; longer names are listed cut
// and the rest of the name is skipped.
constexpr int MaxEntryName = 255;
constexpr uint32_t NameBufferSize = 258;

void WalkArchive(HWND dialog, int listId, uint8_t listOnly);
bool ReadLocalHeader();
