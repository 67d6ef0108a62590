// The one way to the package's bytes. Every read and seek of ArchiveFile
// goes through these two calls, so ArchivePos always says where the file
// stands: the walk, the extraction and the decoder read the same handle one
// after the other and none can leave the position stale for the next.
#pragma once

#include <cstdint>

// Positions ArchiveFile and records the result in ArchivePos: the new
// position, or -1 when the seek failed. Callers test ArchivePos themselves.
void SeekArchive(int32_t offset, uint16_t origin);

// Reads up to count bytes from the current position and returns how many
// arrived (0 at the end of the file or when the read fails); ArchivePos
// moves past them.
uint32_t ReadArchive(void* into, uint32_t count);

// Reads go through a block of this many bytes read ahead; reads at least
// this large go straight to the file.
constexpr uint32_t ArchiveReadAhead = 32768;

// Frees the read-ahead block; the next read makes a new one.
void ReleaseArchiveReadAhead();
