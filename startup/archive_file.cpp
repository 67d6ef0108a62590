#include "startup/archive_file.h"

#include "platform/platform.h"
#include "startup/global_state.h"

void SeekArchive(int32_t offset, uint16_t origin) {
  DWORD pos = SetFilePointer(ArchiveFile, offset, nullptr, origin);
  ArchivePos = pos == INVALID_SET_FILE_POINTER ? -1 : static_cast<int32_t>(pos);
}

// After a failed seek the position is unknown and stays -1 until the next
// seek sets it.
uint32_t ReadArchive(void* into, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(ArchiveFile, into, count, &got, nullptr)) got = 0;
  if (ArchivePos == -1) return got;
  // A position past what a signed 32-bit offset holds is as unknown as one
  // after a failed seek.
  ArchivePos = got > static_cast<uint32_t>(INT32_MAX - ArchivePos) ? -1 : ArchivePos + static_cast<int32_t>(got);
  return got;
}
