#include "archive/stored_copy.h"

#include "platform/platform.h"

// Bytes past the size the header states are never written: the entry has
// failed already, and a stream that would inflate to terabytes must not
// fill the disk first. A failed write may still have put some bytes into
// the file: the count it reports is what the file holds.
void WriteOutput(EntryExtraction& entry, const uint8_t* data, uint32_t count) {
  if (entry.Broken != EntryOutcome::Extracted) return;
  if (count > entry.CurrentHeader->UncompressedSize - entry.OutputBytes) {
    entry.Broken = EntryOutcome::TooLong;
    return;
  }
  const EntryOutput* output = entry.Run->Output;
  uint32_t written = output ? output->Write(entry, data, count) : count;
  if (written > count) written = count;
  if (written < count) entry.Broken = EntryOutcome::WriteFailed;
  entry.OutputBytes += written;
  CrcUpdateBuffer(*entry.Run->Crc, data, static_cast<int32_t>(written), entry.RunningCrc);
  const ExtractionHost& host = entry.Run->Host;
  host.Progress(host.context, nullptr);
}

uint32_t ReadEntryData(EntryExtraction& entry, uint8_t* buffer, uint32_t capacity) {
  if (entry.CompressedLeft <= 0 || entry.Broken != EntryOutcome::Extracted) return 0;
  uint32_t left = static_cast<uint32_t>(entry.CompressedLeft);
  uint32_t want = left < capacity ? left : capacity;
  uint32_t got = ReadArchive(*entry.Run->Archive, buffer, want);
  if (got < want) {
    entry.Broken = EntryOutcome::DataCut;
    entry.CompressedLeft = 0;
  } else {
    entry.CompressedLeft -= static_cast<int32_t>(got);
  }
  if (entry.CurrentHeader->Flags & EntryEncrypted) DecryptBuffer(entry.Keys, buffer, got);
  return got;
}

void CopyStoredEntry(EntryExtraction& entry) {
  if (entry.CompressedLeft <= 0) return;
  uint32_t left = static_cast<uint32_t>(entry.CompressedLeft);
  uint32_t chunk = left < CopyChunkSize ? left : CopyChunkSize;
  uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(chunk + 2));
  for (uint32_t got; (got = ReadEntryData(entry, buffer, chunk)) > 0;) WriteOutput(entry, buffer, got);
  MemFree(buffer);
}
