#include "archive/inflate_entry.h"

#include "archive/crypt.h"
#include "archive/stored_copy.h"
#include "inflate/inflate.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

// The entry's next compressed bytes. CompressedLeft counts what is still
// in the archive, so a refill never reads past the entry's data.
static int32_t RefillFromEntry(void*, uint8_t* buffer, int32_t capacity) {
  if (CompressedLeft <= 0) return 0;
  uint32_t want = static_cast<uint32_t>(CompressedLeft < capacity ? CompressedLeft : capacity);
  uint32_t got = ReadArchive(buffer, want);
  if (got == 0) {
    CompressedLeft = 0;
    return 0;
  }
  CompressedLeft -= static_cast<int32_t>(got);
  if (CurrentHeader.Flags & EntryEncrypted) DecryptBuffer(buffer, got);
  return static_cast<int32_t>(got);
}

static void FlushToOutput(void*, const uint8_t* data, int32_t count) {
  WriteOutput(data, static_cast<uint32_t>(count));
}

void InflateEntry() {
  InflateIo io = {RefillFromEntry, FlushToOutput, nullptr};
  if (InflateStream(io) != InflateOk) OutputIncomplete = 1;
}
