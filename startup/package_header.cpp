#include "startup/package_header.h"

#include "dialogs/resource_ids.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

// Reads count bytes on from the current position. Whatever the file does not
// deliver (a header cut short by the end of the file) reads as zero bytes, so
// a short file gives zero flags, zero lengths and texts cut where it ends.
static void ReadOn(void* into, uint32_t count) {
  FillBytes(into, 0, count);
  ReadArchive(into, count);
}

static uint8_t ReadHeaderByte() {
  uint8_t b;
  ReadOn(&b, 1);
  return b;
}

static void SetPackageDefaults() {
  ArchiveBase = StubSize;
  HasCaption = 0;
  HasDefaultDir = 0;
  HasRunCommand = 0;
  ShowRunCheckbox = 1;
  OfferFileSelection = 1;
  HideOverwriteChoice = 0;
  InitialOverwriteButton = IDC_CONFIRMOVERWRITE;
}

static void ApplyFlags(uint8_t flags) {
  if (!(flags & FlagShowRunCheckbox)) ShowRunCheckbox = 0;
  if (!(flags & FlagOfferFileSelection)) OfferFileSelection = 0;
  if (flags & FlagHideOverwriteChoice) HideOverwriteChoice = 1;
  switch (flags & FlagOverwriteMask) {
    case FlagOverwriteAlways: InitialOverwriteButton = IDC_OVERWRITE; break;
    case FlagOverwriteNever: InitialOverwriteButton = IDC_DONTOVERWRITE; break;
    default: break;  // neither or both bits: confirm
  }
}

// Texts are read as they stand, even when the lengths run past the 256-byte
// block into the archive: the archive still starts at StubSize + 256.
static void ReadHeaderText(char* buffer, uint8_t length) {
  if (length > 0) ReadOn(buffer, length);
  buffer[length] = 0;
}

static bool IsTempDirToken(const char* text) {
  return text[0] == TempDirToken[0] && text[1] == TempDirToken[1] && text[2] == 0;
}

static bool IsPackageMagic(const char* bytes) {
  return bytes[0] == PackageMagic[0] && bytes[1] == PackageMagic[1] && bytes[2] == PackageMagic[2];
}

void ReadPackageHeader() {
  SetPackageDefaults();
  SeekArchive(ArchiveBase, FILE_BEGIN);
  if (ArchivePos == -1) return;
  char magic[sizeof PackageMagic];
  if (ReadArchive(magic, sizeof magic) < sizeof magic || !IsPackageMagic(magic)) return;
  ArchiveBase = StubSize + PackageHeaderSize;

  ApplyFlags(ReadHeaderByte());
  uint8_t capLen = ReadHeaderByte();
  uint8_t dirLen = ReadHeaderByte();
  uint8_t cmdLen = ReadHeaderByte();
  HasCaption = capLen > 0;
  HasDefaultDir = dirLen > 0;
  HasRunCommand = cmdLen > 0;

  ReadHeaderText(CaptionText, capLen);
  if (dirLen > 0) {
    ReadHeaderText(DefaultDir, dirLen);
    if (IsTempDirToken(DefaultDir)) GetTempPathA(260, DefaultDir);
  }
  ReadHeaderText(RunCommand, cmdLen);
}
