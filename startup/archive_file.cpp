#include "startup/archive_file.h"

#include "platform/platform.h"
#include "startup/global_state.h"

// A read-ahead block over ArchiveFile. Local headers, names and the data of
// small entries come out of it, so walking an archive of many small entries
// costs one read of the file per block instead of two calls per entry. It
// holds the bytes of the file from aheadStart on; aheadUsed of them are
// handed out already.
static uint8_t* ahead;
static HANDLE aheadFile;  // the file the block belongs to
static int32_t aheadStart;
static uint32_t aheadCount;
static uint32_t aheadUsed;

void SeekArchive(int32_t offset, uint16_t origin) {
  if (origin == FILE_BEGIN && aheadFile == ArchiveFile && ArchivePos != -1 && offset >= aheadStart &&
      static_cast<uint32_t>(offset - aheadStart) <= aheadCount) {
    aheadUsed = static_cast<uint32_t>(offset - aheadStart);
    ArchivePos = offset;
    return;
  }
  DWORD pos = SetFilePointer(ArchiveFile, offset, nullptr, origin);
  ArchivePos = pos == INVALID_SET_FILE_POINTER ? -1 : static_cast<int32_t>(pos);
  aheadFile = ArchiveFile;
  aheadStart = ArchivePos;
  aheadCount = aheadUsed = 0;
}

static uint32_t ReadFromFile(void* into, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(ArchiveFile, into, count, &got, nullptr)) got = 0;
  return got;
}

// Bytes the read-ahead block does not hold come from the file: a large rest
// straight into the caller's buffer, a small one through a new block.
static uint32_t ReadThroughBlock(uint8_t* into, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    if (aheadUsed < aheadCount) {
      uint32_t n = aheadCount - aheadUsed < count - done ? aheadCount - aheadUsed : count - done;
      CopyBytes(into + done, ahead + aheadUsed, n);
      aheadUsed += n;
      done += n;
      continue;
    }
    aheadStart += static_cast<int32_t>(aheadCount);
    aheadCount = aheadUsed = 0;
    if (count - done >= ArchiveReadAhead) {
      uint32_t got = ReadFromFile(into + done, count - done);
      aheadStart += static_cast<int32_t>(got);
      return done + got;
    }
    if (!ahead) ahead = static_cast<uint8_t*>(MemAlloc(ArchiveReadAhead));
    aheadCount = ReadFromFile(ahead, ArchiveReadAhead);
    if (aheadCount == 0) break;
  }
  return done;
}

// After a failed seek the position is unknown and stays -1 until the next
// seek sets it; reads then go to the file as it stands.
uint32_t ReadArchive(void* into, uint32_t count) {
  if (ArchivePos == -1) return ReadFromFile(into, count);
  uint32_t got = aheadFile == ArchiveFile ? ReadThroughBlock(static_cast<uint8_t*>(into), count)
                                          : ReadFromFile(into, count);
  // A position past what a signed 32-bit offset holds is as unknown as one
  // after a failed seek.
  ArchivePos = got > static_cast<uint32_t>(INT32_MAX - ArchivePos) ? -1 : ArchivePos + static_cast<int32_t>(got);
  return got;
}

void ReleaseArchiveReadAhead() {
  MemFree(ahead);
  ahead = nullptr;
  aheadFile = nullptr;
  aheadStart = 0;
  aheadCount = aheadUsed = 0;
}
