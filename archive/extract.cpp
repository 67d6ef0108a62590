#include "archive/extract.h"

#include "archive/inflate_entry.h"
#include "archive/stored_copy.h"
#include "paths/entry_names.h"
#include "platform/platform.h"

// The entry being looked at, with the run it belongs to.
struct EntryStep {
  ExtractionRun& run;
  const WalkedEntry& walked;
  const LocalHeader& header;
};

static bool AllZero(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

// A streaming writer leaves an entry's sizes and CRC-32 to the data
// descriptor behind its data, and its local header says 0 for both: such an
// entry cannot be read from its local header. Only a descriptor right behind
// the name that says "empty" (with or without its signature) shows that the
// entry really holds nothing.
static bool SizesOnlyInDescriptor(const EntryStep& step) {
  if (!(step.header.Flags & EntryHasDescriptor) || step.header.CompressedSize != 0) return false;
  ArchiveReader& archive = *step.run.Archive;
  int32_t data = archive.ArchivePos;
  uint8_t descriptor[DataDescriptorSize];
  FillBytes(descriptor, 0xFF, sizeof descriptor);
  uint32_t got = ReadArchive(archive, descriptor, sizeof descriptor);
  SeekArchive(archive, data);
  uint32_t signature = 0;
  CopyBytes(&signature, descriptor, sizeof signature);
  bool emptyWithSignature = got == DataDescriptorSize && signature == DataDescriptorSignature && AllZero(descriptor + 4, 12);
  bool emptyWithout = got >= 12 && AllZero(descriptor, 12);
  return !emptyWithSignature && !emptyWithout;
}

// Why an entry's data cannot be read as its header describes it: sizes a
// signed 32-bit position cannot reach or that only Zip64 records hold, an
// encryption header that does not fit, sizes left to a data descriptor.
static EntryOutcome SizesRefusal(const EntryStep& step) {
  const LocalHeader& h = step.header;
  if (h.CompressedSize > MaxEntryDataSize || h.UncompressedSize == Zip64SizeMarker) return EntryOutcome::TooLarge;
  if ((h.Flags & EntryEncrypted) && h.CompressedSize < EncryptionHeaderSize) return EntryOutcome::EncryptionHeaderCut;
  if (SizesOnlyInDescriptor(step)) return EntryOutcome::SizesInDescriptor;
  return EntryOutcome::Extracted;
}

// ZIP writers store folders as entries whose names end in a separator and
// that hold nothing.
static bool IsFolderEntry(const EntryStep& step) {
  const Text& name = step.walked.Name.text;
  char last = name.s[name.len - 1];
  return (last == '/' || last == '\\') && step.header.UncompressedSize == 0;
}

// A password typed on a system whose code page is not the writer's: zip
// on Linux encrypts with the UTF-8 bytes of what was typed there.
static bool PasswordFits(const EntryStep& step, Decryption& keys, uint8_t* block, const Text& password) {
  uint32_t timeAndDate = step.header.ModTime | static_cast<uint32_t>(step.header.ModDate) << 16;
  auto fits = [&](const Text& form) {
    return CheckEncryptionHeader(keys, block, EncryptionHeaderSize, step.header.Flags, form, timeAndDate,
                                 step.header.Crc32);
  };
  if (fits(password)) return true;
  Text utf8 = AnsiToUtf8(password);
  return utf8.len != password.len && fits(utf8);
}

// The block is zeroed first: an archive that ends inside the encryption
// header must not have its password tested on bytes never read. The keys
// stand at the first data byte once a password is taken.
static EntryOutcome SettlePassword(const EntryStep& step, Decryption& keys) {
  uint8_t block[HeaderBlockSize];
  FillBytes(block, 0, HeaderBlockSize);
  if (ReadArchive(*step.run.Archive, block + EncryptionHeaderSize, EncryptionHeaderSize) != EncryptionHeaderSize) {
    return EntryOutcome::EncryptionHeaderCut;
  }
  Text& password = step.run.Settings->ActivePassword;
  bool taken = password.len > 0 && PasswordFits(step, keys, block, password);
  const ExtractionHost& host = step.run.Host;
  for (int asked = 0; !taken && asked < 3; ++asked) {
    host.AskPassword(host.context, password);
    taken = PasswordFits(step, keys, block, password);
  }
  return taken ? EntryOutcome::Extracted : EntryOutcome::PasswordRefused;
}

// Decodes the entry's data into its output and says whether it is whole:
// all its data read, as many bytes as its header states, and their CRC-32
// the header's.
static EntryOutcome DecodeEntryData(EntryExtraction& entry) {
  const LocalHeader& header = *entry.CurrentHeader;
  entry.CompressedLeft = static_cast<int32_t>(header.CompressedSize);
  if (header.Flags & EntryEncrypted) entry.CompressedLeft -= static_cast<int32_t>(EncryptionHeaderSize);
  entry.RunningCrc = 0xFFFFFFFF;
  entry.OutputBytes = 0;
  entry.Broken = EntryOutcome::Extracted;
  if (header.Method == MethodStored) {
    CopyStoredEntry(entry);
  } else {
    InflateEntry(entry);
  }
  entry.Run->EntryBytes = entry.OutputBytes;
  entry.Run->EntryCrc = entry.RunningCrc ^ 0xFFFFFFFF;
  if (entry.Broken != EntryOutcome::Extracted) return entry.Broken;
  if (entry.OutputBytes != header.UncompressedSize) return EntryOutcome::TooShort;
  if ((entry.RunningCrc ^ 0xFFFFFFFF) != header.Crc32) return EntryOutcome::CrcMismatch;
  return EntryOutcome::Extracted;
}

// The data goes to the run's output, which settles an existing file first
// and keeps the result only when the entry is whole.
static EntryOutcome WriteEntry(const EntryStep& step, EntryExtraction& entry, Text& subject) {
  ExtractionRun& run = step.run;
  const EntryOutput* output = run.Output;
  if (!output) return DecodeEntryData(entry);
  EntryOutcome opened = output->Open(run, step.walked.Name.text, entry, subject);
  if (opened != EntryOutcome::Extracted) return opened;
  run.Host.Progress(run.Host.context, &subject);
  return output->Close(run, entry, subject, DecodeEntryData(entry));
}

static EntryOutcome ExtractSelectedEntry(const EntryStep& step, Text& subject) {
  ExtractionRun& run = step.run;
  if (run.Archive->ArchivePos == -1) return EntryOutcome::Unreachable;
  const EntryName& name = step.walked.Name;
  if (name.refused || EntryNameProblem(name.text) != NameProblem::None) return EntryOutcome::NameRefused;
  if (IsFolderEntry(step)) {
    return run.Output ? run.Output->MakeFolder(run, name.text, subject) : EntryOutcome::FolderMade;
  }
  // Before any password is asked for or any file made: an unknown method
  // (AES, say, which also sets the encryption bit), or encryption other
  // than the traditional one, touches nothing.
  bool strong = step.header.Flags & EntryStrongEncryption;
  if ((step.header.Method != MethodStored && step.header.Method != MethodDeflated) || strong) {
    return EntryOutcome::UnknownMethod;
  }
  EntryOutcome refused = SizesRefusal(step);
  if (refused != EntryOutcome::Extracted) return refused;
  EntryExtraction entry{};
  entry.Run = &run;
  entry.CurrentHeader = &step.header;
  entry.Keys.Crc = run.Crc;
  if (step.header.Flags & EntryEncrypted) {
    EntryOutcome password = SettlePassword(step, entry.Keys);
    if (password != EntryOutcome::Extracted) return password;
  }
  return WriteEntry(step, entry, subject);
}

// The walk's visitor in extract mode: the host hears how each selected
// entry ended and says whether the walk goes on.
static AfterEntry ExtractEntry(void* context, const WalkedEntry& walked) {
  ExtractionRun& run = *static_cast<ExtractionRun*>(context);
  if (!run.Host.IsSelected(run.Host.context, walked.Number)) return AfterEntry::Next;
  EntryStep step{run, walked, *walked.Header};
  Text subject = walked.Name.text;
  EntryOutcome outcome = ExtractSelectedEntry(step, subject);
  return run.Host.Finished(run.Host.context, walked, outcome, subject);
}

WalkStop ExtractArchive(ExtractionRun& run) {
  WalkStop stop = WalkEntries(*run.Archive, *run.Crc, ExtractEntry, &run);
  if (run.HasWorkspace) FreeInflateWorkspace(run.Workspace);
  run.HasWorkspace = false;
  return stop;
}
