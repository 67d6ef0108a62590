/*
 * Decodes a deflated entry with InflateStream, whose callbacks RefillFromEntry and FlushToOutput
 * hand off to ReadEntryData and WriteOutput on the entry; the decoder workspace is created on the
 * run's first deflated entry and reused by later ones.
 */
#include "archive/inflate_entry.h"

#include "archive/stored_copy.h"

static int32_t RefillFromEntry(void* context, uint8_t* buffer, int32_t capacity) {
  return static_cast<int32_t>(ReadEntryData(*static_cast<EntryExtraction*>(context), buffer,
                                            static_cast<uint32_t>(capacity)));
}

static void FlushToOutput(void* context, const uint8_t* data, int32_t count) {
  WriteOutput(*static_cast<EntryExtraction*>(context), data, static_cast<uint32_t>(count));
}

void InflateEntry(EntryExtraction& entry) {
  ExtractionRun& run = *entry.Run;
  if (!run.HasWorkspace) {
    CreateInflateWorkspace(run.Workspace);
    run.HasWorkspace = true;
  }
  InflateIo io = {RefillFromEntry, FlushToOutput, &entry};
  InflateFailure failure = InflateFailure::None;
  // A refused stream marks damage only while the entry is still unbroken, so an earlier cause such
  // as cut data or a failed write is kept.
  if (InflateStream(io, run.Workspace, &failure) == InflateOk || entry.Broken != EntryOutcome::Extracted) return;
  entry.Broken = EntryOutcome::DataDamaged;
  entry.Run->DamageReason = failure;
}
