#include "archive/walker.h"

#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

static void ReportError(const char* text) { MessageBoxA(nullptr, text, "Fehler :", MB_OK); }

// A read that delivers fewer than 30 bytes ends the walk like any other
// non-header: the rest of CurrentHeader would be left over from the entry
// before. Data descriptors (16 bytes with their signature) are stepped over;
// a run of them is a loop, not a recursion, so no archive can exhaust the
// stack.
bool ReadLocalHeader() {
  for (;;) {
    int32_t start = ArchivePos;
    CurrentHeader.Signature = 0;
    if (ReadArchive(&CurrentHeader, sizeof CurrentHeader) < sizeof CurrentHeader) CurrentHeader.Signature = 0;
    uint32_t signature = CurrentHeader.Signature;
    if (signature == HeaderSignature || signature == AlternateHeaderSignature) {
      CompressedLeft = static_cast<int32_t>(CurrentHeader.CompressedSize);
      return true;
    }
    CompressedLeft = 0;
    if (signature != DataDescriptorSignature || start == -1) return false;
    SeekArchive(static_cast<int32_t>(start + DataDescriptorSize), FILE_BEGIN);
    if (ArchivePos == -1) return false;
  }
}

// Offsets past what a signed 32-bit file position holds cannot be sought;
// such a seek counts as failed and ends the walk instead of reading on from
// wherever the file stands.
static void SeekEntryPart(int32_t headerPos, uint64_t skip) {
  int64_t target = static_cast<int64_t>(headerPos) + static_cast<int64_t>(skip);
  if (target > INT32_MAX) {
    ArchivePos = -1;
    return;
  }
  SeekArchive(static_cast<int32_t>(target), FILE_BEGIN);
}

// Reads the entry's name and extra field, which lie back to back, in one
// read. Only bytes actually delivered count, so a name cut by the end of the
// file is never filled from an earlier entry.
static EntryName ReadEntryName(uint8_t* buffer) {
  uint32_t length = uint32_t{CurrentHeader.NameLength} + CurrentHeader.ExtraLength;
  uint32_t got = ReadArchive(buffer, length);
  uint16_t name = got < CurrentHeader.NameLength ? static_cast<uint16_t>(got) : CurrentHeader.NameLength;
  uint16_t extra = static_cast<uint16_t>(got - name);
  return DecodeEntryName(reinterpret_cast<const char*>(buffer), name, buffer + name, extra, CurrentHeader.Flags);
}

static bool StartWalk() {
  ExtractionSucceeded = 0;
  // Stored one above and lowered here, so the image never holds the four
  // signature bytes as a constant.
  HeaderSignature = LocalHeaderSignature + 1;
  HeaderSignature = HeaderSignature - 1;
  SeekArchive(ArchiveBase, FILE_BEGIN);
  if (ArchivePos == -1) {
    ReportError("Archiv kann nicht gelesen werden .");
    return false;
  }
  return true;
}

WalkEnd WalkEntries(EntryVisitor visit, void* context) {
  if (!StartWalk()) return WalkEnd::Unreadable;
  uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(NameAndExtraBufferSize));
  WalkEnd end = WalkEnd::Finished;
  for (uint32_t entryNumber = 0; ReadLocalHeader(); ++entryNumber) {
    int32_t headerPos = ArchivePos - static_cast<int32_t>(LocalHeaderSize);
    uint64_t dataAt = LocalHeaderSize + uint64_t{CurrentHeader.NameLength} + CurrentHeader.ExtraLength;
    EntryName name = ReadEntryName(buffer);
    if (name.text.len == 0) {
      ReportError("Filename fehlt .");
      end = WalkEnd::NameMissing;
      break;
    }
    AfterEntry after = visit(context, name, entryNumber);
    if (after != AfterEntry::Next) {
      end = after == AfterEntry::Return ? WalkEnd::Returned : WalkEnd::Stopped;
      break;
    }
    SeekEntryPart(headerPos, dataAt + CurrentHeader.CompressedSize);
    if (ArchivePos == -1) break;
  }
  MemFree(buffer);
  return end;
}

static AfterEntry ListEntry(void* context, const EntryName& name, uint32_t) {
  AddListedEntry(*static_cast<EntryList*>(context), name.text);
  return AfterEntry::Next;
}

void ListArchive(EntryList& entries) {
  ReleaseEntryList(entries);
  if (WalkEntries(ListEntry, &entries) == WalkEnd::Finished && entries.count == 0) {
    ReportError("Archiv kann nicht gelesen werden .");
  }
}
