// The one way to the package's bytes. The walk, the extraction and the
// decoder read one after the other through the same reader, so ArchivePos
// always says where the archive stands and none can leave it stale for the
// next. The bytes themselves come from a source that reads at an offset:
// the stub's own file, or whatever qelp-pack reads a package from.
#pragma once

#include <cstdint>

// Reads up to count bytes at offset and returns how many arrived (0 at the
// end or when the read fails).
struct ArchiveSource {
  uint32_t (*Read)(void* context, uint32_t offset, void* into, uint32_t count);
  void* context;
};

// Reads go through a block of this many bytes read ahead, so that walking an
// archive of many small entries costs one read of the source per block
// instead of two per entry; reads at least this large go straight to the
// source.
constexpr uint32_t ArchiveReadAhead = 32768;

struct ArchiveReader {
  ArchiveSource Source;
  int32_t ArchiveBase;  // the first byte of the archive
  int32_t ArchivePos;   // where the next read starts; -1 when no offset holds it
  uint8_t* Ahead;       // the read-ahead block, made at the first read
  int32_t AheadStart;   // the offset of its first byte
  uint32_t AheadCount;  // bytes it holds
};

ArchiveReader NewArchiveReader(ArchiveSource source);

// Positions the reader; an offset past what a signed 32-bit position holds
// leaves ArchivePos -1, which callers test.
void SeekArchive(ArchiveReader& archive, int64_t offset);

// Reads up to count bytes from ArchivePos on and returns how many arrived;
// ArchivePos moves past them. Nothing is read at ArchivePos -1.
uint32_t ReadArchive(ArchiveReader& archive, void* into, uint32_t count);

// Frees the read-ahead block.
void ReleaseArchiveReader(ArchiveReader& archive);
