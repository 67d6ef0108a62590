#include "archive/inflate_entry.h"

#include "archive/stored_copy.h"
#include "inflate/inflate.h"
#include "startup/global_state.h"

static int32_t RefillFromEntry(void*, uint8_t* buffer, int32_t capacity) {
  return static_cast<int32_t>(ReadEntryData(buffer, static_cast<uint32_t>(capacity)));
}

static void FlushToOutput(void*, const uint8_t* data, int32_t count) {
  WriteOutput(data, static_cast<uint32_t>(count));
}

void InflateEntry() {
  static const InflateIo io = {RefillFromEntry, FlushToOutput, nullptr};
  if (InflateStream(io) != InflateOk) OutputIncomplete = 1;
}
