#include "archive/stored_copy.h"

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

// A failed write may still have put some bytes into the file: the count it
// reports is what the file holds.
void WriteOutput(const uint8_t* data, uint32_t count) {
  DWORD written = 0;
  WriteFile(OutputFile, data, count, &written, nullptr);
  if (written > count) written = count;
  if (written < count) OutputIncomplete = 1;
  CrcUpdateBuffer(data, static_cast<int32_t>(written), RunningCrc);
}

void CopyStoredEntry() {
  if (CompressedLeft <= 0) return;
  uint32_t chunk = static_cast<uint32_t>(CompressedLeft) < CopyChunkSize ? static_cast<uint32_t>(CompressedLeft)
                                                                          : CopyChunkSize;
  uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(chunk + 2));
  bool encrypted = CurrentHeader.Flags & EntryEncrypted;
  while (CompressedLeft > 0) {
    uint32_t want = static_cast<uint32_t>(CompressedLeft) < chunk ? static_cast<uint32_t>(CompressedLeft) : chunk;
    uint32_t got = ReadArchive(buffer, want);
    if (got == 0) {
      CompressedLeft = 0;
      break;
    }
    CompressedLeft -= static_cast<int32_t>(got);
    if (encrypted) DecryptBuffer(buffer, got);
    WriteOutput(buffer, got);
  }
  MemFree(buffer);
}
