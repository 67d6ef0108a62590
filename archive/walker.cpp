#include "archive/walker.h"

#include "archive/extract.h"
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

// Reads the entry's name into the walk's buffer; a name longer than the
// buffer keeps its first MaxEntryName bytes. Only bytes actually delivered
// count, so a name cut by the end of the file is never filled from an
// earlier entry.
static Text ReadEntryName(char* nameBuffer, bool& cut) {
  uint16_t length = CurrentHeader.NameLength;
  cut = length > MaxEntryName;
  if (cut) length = MaxEntryName;
  uint32_t got = ReadArchive(nameBuffer, length);
  return TextFromBuffer(nameBuffer, static_cast<uint16_t>(got));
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

void WalkArchive(HWND dialog, int listId, uint8_t listOnly) {
  if (!StartWalk()) return;
  HWND list = GetDlgItem(dialog, listId);
  char* nameBuffer = static_cast<char*>(MemAlloc(NameBufferSize));
  ListCursor = -1;
  if (listOnly) SendMessageA(list, LB_RESETCONTENT, 0, 0);
  bool entryReady = false;

  while (ReadLocalHeader()) {
    int32_t headerPos = ArchivePos - static_cast<int32_t>(LocalHeaderSize);
    uint64_t headerAndName = LocalHeaderSize + uint64_t{CurrentHeader.NameLength};
    bool cut = false;
    Text name = ReadEntryName(nameBuffer, cut);
    if (name.len == 0) {
      ReportError("Filename fehlt .");
      MemFree(nameBuffer);
      return;
    }
    if (CurrentHeader.ExtraLength != 0 || cut) SeekEntryPart(headerPos, headerAndName + CurrentHeader.ExtraLength);
    if (listOnly) {
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.s));
    } else {
      if (ArchivePos == -1) break;  // the entry's data lies where no seek reaches
      AfterEntry after = ExtractEntry(dialog, list, name, cut, entryReady);
      if (after == AfterEntry::Return) {
        MemFree(nameBuffer);
        return;
      }
      if (after == AfterEntry::EndLoop) break;
    }
    SeekEntryPart(headerPos, headerAndName + CurrentHeader.ExtraLength + CurrentHeader.CompressedSize);
    if (ArchivePos == -1) break;
  }

  if (!listOnly) {
    ReportExtractionEnd(dialog, list, entryReady);
  } else if (SendMessageA(list, LB_GETCOUNT, 0, 0) == 0) {
    ReportError("Archiv kann nicht gelesen werden .");
  }
  MemFree(nameBuffer);
}
