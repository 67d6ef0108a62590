// The copy of stored entries (method 0), and the one way decoded bytes
// reach an entry's output file: every byte written passes through
// RunningCrc.
#pragma once

#include <cstdint>

// Stored data moves in chunks of at most this many bytes.
constexpr uint32_t CopyChunkSize = 32768;

// Writes count bytes to OutputFile, counts them in OutputBytes and runs the
// bytes the file took through RunningCrc. A write that takes fewer bytes (a
// full disk, a failed write), or one that would go past the size the
// header states, sets OutputIncomplete: such an entry is never reported as
// extracted, whatever its CRC-32.
void WriteOutput(const uint8_t* data, uint32_t count);

// The entry's next data bytes from the archive, at most capacity of them and
// never past CompressedLeft, decrypted when the entry is encrypted. An
// archive that ends inside the entry's data sets OutputIncomplete; so
// nothing more is delivered once the entry is known not to be whole.
uint32_t ReadEntryData(uint8_t* buffer, uint32_t capacity);

// Copies CompressedLeft bytes from the archive's current position to
// OutputFile, decrypting them when the entry is encrypted.
void CopyStoredEntry();
