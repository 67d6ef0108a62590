// The archive walk: ZIP local headers one after another from ArchiveBase,
// using the local headers alone (the central directory is never read; its
// first header ends the walk). List mode fills a list box with the names,
// each item carrying its entry's position in the walk.
#pragma once

#include <cstdint>

#include "archive/entry_name.h"
#include "platform/win32api.h"

// Room for the longest name field and extra field a local header can
// announce, read together in one read.
constexpr uint32_t NameAndExtraBufferSize = 2 * 0xFFFF;

void WalkArchive(HWND dialog, int listId, uint8_t listOnly);
bool ReadLocalHeader();
