#include "startup/package_header.h"

#include "dialogs/resource_ids.h"
#include "platform/platform.h"

// Reads count bytes on from the current position. Whatever the file does not
// deliver (a header cut short by the end of the file) reads as zero bytes, so
// a short file gives zero flags, zero lengths and texts cut where it ends.
static void ReadOn(ArchiveReader& archive, void* into, uint32_t count) {
  FillBytes(into, 0, count);
  ReadArchive(archive, into, count);
}

static uint8_t ReadHeaderByte(ArchiveReader& archive) {
  uint8_t b;
  ReadOn(archive, &b, 1);
  return b;
}

static void SetPackageDefaults(PackageSettings& package) {
  package.HasCaption = 0;
  package.HasDefaultDir = 0;
  package.HasRunCommand = 0;
  package.ShowRunCheckbox = 1;
  package.OfferFileSelection = 1;
  package.HideOverwriteChoice = 0;
  package.InitialOverwriteButton = IDC_CONFIRMOVERWRITE;
}

static void ApplyFlags(PackageSettings& package, uint8_t flags) {
  if (!(flags & FlagShowRunCheckbox)) package.ShowRunCheckbox = 0;
  if (!(flags & FlagOfferFileSelection)) package.OfferFileSelection = 0;
  if (flags & FlagHideOverwriteChoice) package.HideOverwriteChoice = 1;
  switch (flags & FlagOverwriteMask) {
    case FlagOverwriteAlways: package.InitialOverwriteButton = IDC_OVERWRITE; break;
    case FlagOverwriteNever: package.InitialOverwriteButton = IDC_DONTOVERWRITE; break;
    default: break;  // neither or both bits: confirm
  }
}

// Texts are read as they stand, even when the lengths run past the 256-byte
// block into the archive: the archive still starts at StubSize + 256.
static void ReadHeaderText(ArchiveReader& archive, char* buffer, uint8_t length) {
  if (length > 0) ReadOn(archive, buffer, length);
  buffer[length] = 0;
}

static bool IsTempDirToken(const char* text) {
  return text[0] == TempDirToken[0] && text[1] == TempDirToken[1] && text[2] == 0;
}

static bool IsPackageMagic(const char* bytes) {
  return bytes[0] == PackageMagic[0] && bytes[1] == PackageMagic[1] && bytes[2] == PackageMagic[2];
}

void ReadPackageHeader(ArchiveReader& archive, PackageSettings& package) {
  SetPackageDefaults(package);
  archive.ArchiveBase = StubSize;
  SeekArchive(archive, StubSize);
  char magic[sizeof PackageMagic];
  if (ReadArchive(archive, magic, sizeof magic) < sizeof magic || !IsPackageMagic(magic)) return;
  archive.ArchiveBase = StubSize + PackageHeaderSize;

  ApplyFlags(package, ReadHeaderByte(archive));
  uint8_t capLen = ReadHeaderByte(archive);
  uint8_t dirLen = ReadHeaderByte(archive);
  uint8_t cmdLen = ReadHeaderByte(archive);
  package.HasCaption = capLen > 0;
  package.HasDefaultDir = dirLen > 0;
  package.HasRunCommand = cmdLen > 0;

  ReadHeaderText(archive, package.CaptionText, capLen);
  if (dirLen > 0) {
    ReadHeaderText(archive, package.DefaultDir, dirLen);
    if (IsTempDirToken(package.DefaultDir)) GetTempPathA(260, package.DefaultDir);
  }
  ReadHeaderText(archive, package.RunCommand, cmdLen);
}
