#include "archive/archive_reader.h"

#include "platform/platform.h"

ArchiveReader NewArchiveReader(ArchiveSource source) {
  ArchiveReader archive{};
  archive.Source = source;
  return archive;
}

void SeekArchive(ArchiveReader& archive, int64_t offset) {
  archive.ArchivePos = offset < 0 || offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
}

static uint32_t ReadSource(ArchiveReader& archive, int32_t offset, void* into, uint32_t count) {
  return archive.Source.Read(archive.Source.context, static_cast<uint32_t>(offset), into, count);
}

// Serves what the block holds of [ArchivePos, ArchivePos + count), reading a
// new block, or a large rest straight from the source, for the remainder.
uint32_t ReadArchive(ArchiveReader& archive, void* into, uint32_t count) {
  if (archive.ArchivePos == -1) return 0;
  uint8_t* to = static_cast<uint8_t*>(into);
  uint32_t done = 0;
  while (done < count) {
    int32_t at = archive.ArchivePos + static_cast<int32_t>(done);
    if (at >= archive.AheadStart && static_cast<uint32_t>(at - archive.AheadStart) < archive.AheadCount) {
      uint32_t from = static_cast<uint32_t>(at - archive.AheadStart);
      uint32_t n = archive.AheadCount - from < count - done ? archive.AheadCount - from : count - done;
      CopyBytes(to + done, archive.Ahead + from, n);
      done += n;
      continue;
    }
    if (count - done >= ArchiveReadAhead) {
      done += ReadSource(archive, at, to + done, count - done);
      break;
    }
    if (!archive.Ahead) archive.Ahead = static_cast<uint8_t*>(MemAlloc(ArchiveReadAhead));
    archive.AheadStart = at;
    archive.AheadCount = ReadSource(archive, at, archive.Ahead, ArchiveReadAhead);
    if (archive.AheadCount == 0) break;
  }
  // A position past what a signed 32-bit offset holds is as unknown as one
  // no seek reaches.
  archive.ArchivePos =
      done > static_cast<uint32_t>(INT32_MAX - archive.ArchivePos) ? -1 : archive.ArchivePos + static_cast<int32_t>(done);
  return done;
}

void ReleaseArchiveReader(ArchiveReader& archive) {
  MemFree(archive.Ahead);
  archive.Ahead = nullptr;
  archive.AheadCount = 0;
}
