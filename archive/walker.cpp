#include "archive/walker.h"

#include "platform/platform.h"

// A read that delivers fewer than 30 bytes ends the walk like any other
// non-header: the rest of CurrentHeader would be left over from the entry
// before. Data descriptors (16 bytes with their signature) are stepped over;
// a run of them is a loop, not a recursion, so no archive can exhaust the
// stack.
static bool ReadLocalHeader(ArchiveWalk& walk, WalkStop& stop) {
  ArchiveReader& archive = *walk.Archive;
  for (;;) {
    stop.Offset = archive.ArchivePos;
    walk.CurrentHeader.Signature = 0;
    stop.BytesRead = ReadArchive(archive, &walk.CurrentHeader, sizeof walk.CurrentHeader);
    if (stop.BytesRead < sizeof walk.CurrentHeader && stop.BytesRead < 4) walk.CurrentHeader.Signature = 0;
    uint32_t signature = walk.CurrentHeader.Signature;
    stop.Signature = signature;
    bool header = signature == walk.HeaderSignature || signature == AlternateHeaderSignature;
    if (header && stop.BytesRead == sizeof walk.CurrentHeader) return true;
    if (header || signature != DataDescriptorSignature || stop.Offset == -1) return false;
    SeekArchive(archive, int64_t{stop.Offset} + DataDescriptorSize);
    if (archive.ArchivePos == -1) return false;
  }
}

// The entry's name and extra field lie back to back and are read in one
// read. Only bytes actually delivered count, so a name cut by the end of the
// file is never filled from an earlier entry.
static void ReadNameAndExtra(ArchiveWalk& walk, uint8_t* buffer, WalkedEntry& entry) {
  const LocalHeader& h = walk.CurrentHeader;
  uint32_t got = ReadArchive(*walk.Archive, buffer, uint32_t{h.NameLength} + h.ExtraLength);
  entry.RawName = buffer;
  entry.RawNameLength = got < h.NameLength ? static_cast<uint16_t>(got) : h.NameLength;
  entry.Extra = buffer + entry.RawNameLength;
  entry.ExtraLength = static_cast<uint16_t>(got - entry.RawNameLength);
  entry.Name = DecodeEntryName(*walk.Crc, reinterpret_cast<const char*>(entry.RawName), entry.RawNameLength,
                               entry.Extra, entry.ExtraLength, h.Flags);
  // A name the end of the file cuts is not the entry's name.
  if (entry.RawNameLength < h.NameLength) entry.Name.refused = true;
}

static WalkStop Stop(WalkEnd end, const WalkStop& at, uint32_t entries) {
  WalkStop stop = at;
  stop.End = end;
  stop.Entries = entries;
  return stop;
}

WalkStop WalkEntries(ArchiveReader& archive, const CrcTables& crc, EntryVisitor visit, void* context) {
  ArchiveWalk walk{&archive, &crc, {}, 0};
  // Stored one above and lowered here, so the image never holds the four
  // signature bytes as a constant.
  volatile uint32_t signature = LocalHeaderSignature + 1;
  walk.HeaderSignature = signature - 1;
  SeekArchive(archive, archive.ArchiveBase);
  uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(NameAndExtraBufferSize));
  WalkStop at{};
  WalkEnd end = WalkEnd::NoHeader;
  uint32_t number = 0;
  for (; ReadLocalHeader(walk, at); ++number) {
    WalkedEntry entry;
    entry.Number = number;
    entry.HeaderPos = at.Offset;
    entry.Header = &walk.CurrentHeader;
    ReadNameAndExtra(walk, buffer, entry);
    if (entry.Name.text.len == 0) {
      end = WalkEnd::NameMissing;
      break;
    }
    int64_t dataAt = int64_t{at.Offset} + LocalHeaderSize + walk.CurrentHeader.NameLength +
                     walk.CurrentHeader.ExtraLength;
    SeekArchive(archive, dataAt);
    AfterEntry after = visit(context, entry);
    if (after != AfterEntry::Next) {
      end = after == AfterEntry::Return ? WalkEnd::Returned : WalkEnd::Stopped;
      ++number;
      break;
    }
    SeekArchive(archive, dataAt + walk.CurrentHeader.CompressedSize);
    if (archive.ArchivePos == -1) {
      end = WalkEnd::Unreachable;
      ++number;
      break;
    }
  }
  MemFree(buffer);
  return Stop(end, at, number);
}

static AfterEntry ListEntry(void* context, const WalkedEntry& entry) {
  AddListedEntry(*static_cast<EntryList*>(context), entry.Name.text);
  return AfterEntry::Next;
}

WalkStop ListArchive(ArchiveReader& archive, const CrcTables& crc, EntryList& entries) {
  ReleaseEntryList(entries);
  return WalkEntries(archive, crc, ListEntry, &entries);
}
