// The copy of stored entries (method 0), and the one way decoded bytes
// reach an entry's output: every byte passes through RunningCrc and the
// count.
#pragma once

#include <cstdint>

#include "archive/entry_data.h"

// Stored data moves in chunks of at most this many bytes.
constexpr uint32_t CopyChunkSize = 32768;

// Writes count bytes to the entry's output (when the run writes files),
// counts them in OutputBytes and runs the bytes taken through RunningCrc.
// A write that takes fewer bytes (a full disk, a failed write), or one that
// would go past the size the header states, breaks the entry: it is never
// reported as extracted, whatever its CRC-32.
void WriteOutput(EntryExtraction& entry, const uint8_t* data, uint32_t count);

// The entry's next data bytes from the archive, at most capacity of them and
// never past CompressedLeft, decrypted when the entry is encrypted. An
// archive that ends inside the entry's data breaks it; nothing more is
// delivered once the entry is broken.
uint32_t ReadEntryData(EntryExtraction& entry, uint8_t* buffer, uint32_t capacity);

// Copies CompressedLeft bytes from the archive's position to the output.
void CopyStoredEntry(EntryExtraction& entry);
