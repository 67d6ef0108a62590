// The copy of stored entries (method 0), and the one way decoded bytes
// reach an entry's output file: every byte written passes through
// RunningCrc.
#pragma once

#include <cstdint>

// Stored data moves in chunks of at most this many bytes.
constexpr uint32_t CopyChunkSize = 32768;

// Writes count bytes to OutputFile and runs the bytes the file took through
// RunningCrc. A write that takes fewer bytes (a full disk, a failed write)
// sets OutputIncomplete, which fails the entry's CRC-32 comparison whatever
// the register says: a short file is never reported as extracted.
void WriteOutput(const uint8_t* data, uint32_t count);

// Copies CompressedLeft bytes from the archive's current position to
// OutputFile, decrypting them when the entry is encrypted. A read that
// delivers nothing (the archive ends early) ends the copy; the output is
// then short and its CRC-32 differs.
void CopyStoredEntry();
