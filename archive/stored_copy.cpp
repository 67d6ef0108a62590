#include "archive/stored_copy.h"

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "archive/progress.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

// Bytes past the size the header states are never written: the entry has
// failed already, and a stream that would inflate to terabytes must not
// fill the disk first. A failed write may still have put some bytes into
// the file: the count it reports is what the file holds.
void WriteOutput(const uint8_t* data, uint32_t count) {
  if (OutputIncomplete) return;
  if (count > CurrentHeader.UncompressedSize - OutputBytes) {
    OutputIncomplete = 1;
    return;
  }
  DWORD written = 0;
  WriteFile(OutputFile, data, count, &written, nullptr);
  if (written > count) written = count;
  if (written < count) OutputIncomplete = 1;
  OutputBytes += written;
  CrcUpdateBuffer(data, static_cast<int32_t>(written), RunningCrc);
  Pulse();
}

uint32_t ReadEntryData(uint8_t* buffer, uint32_t capacity) {
  if (CompressedLeft <= 0 || OutputIncomplete) return 0;
  uint32_t want = static_cast<uint32_t>(CompressedLeft) < capacity ? static_cast<uint32_t>(CompressedLeft) : capacity;
  uint32_t got = ReadArchive(buffer, want);
  if (got < want) {
    OutputIncomplete = 1;
    CompressedLeft = 0;
  } else {
    CompressedLeft -= static_cast<int32_t>(got);
  }
  if (CurrentHeader.Flags & EntryEncrypted) DecryptBuffer(buffer, got);
  return got;
}

void CopyStoredEntry() {
  if (CompressedLeft <= 0) return;
  uint32_t chunk = static_cast<uint32_t>(CompressedLeft) < CopyChunkSize ? static_cast<uint32_t>(CompressedLeft)
                                                                          : CopyChunkSize;
  uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(chunk + 2));
  for (uint32_t got; (got = ReadEntryData(buffer, chunk)) > 0;) WriteOutput(buffer, got);
  MemFree(buffer);
}
