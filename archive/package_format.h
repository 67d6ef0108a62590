// The package format, written down once for the stub that reads it and for
// qelp-pack that writes, lists and checks it. Header-only: constexpr values
// and plain structs, no Win32 and no C++ runtime, so the stub can include it.
//
// A package is three pieces back to back:
//
//   offset 0          the stub executable, exactly StubSize bytes
//   offset StubSize   the package header, PackageHeaderSize bytes (optional)
//   then              a plain ZIP archive (PKWARE's APPNOTE.TXT)
//
// The package header:
//   0  "ZXK"                       compared exactly; without it there is no
//                                  header and the archive starts at StubSize
//   3  flags                       see the Flag... bits below
//   4  caption length              0 to 255
//   5  default directory length    0 to 255; the text "><" alone means the
//                                  system's temporary directory
//   6  run command length          0 to 255
//   7  the three texts back to back, Windows-1252, no terminators; the rest
//      of the block is never read, and the archive starts behind the block
//      whatever the lengths say
//
// The archive is read from its first local header on, one entry after the
// other, each next position following from the sizes in the header just
// read; the central directory is never consulted. Each entry is
//
//   local header (30 bytes, little-endian, LocalHeader below)
//   name (NameLength bytes), extra field (ExtraLength bytes)
//   data (CompressedSize bytes; an encrypted entry's data starts with the
//        12-byte encryption header)
//   optionally a 16-byte data descriptor: its signature, CRC-32, sizes
//
// Data is stored (method 0) or deflated (method 8, RFC 1951), optionally
// with the traditional PKWARE encryption: three 32-bit keys, started at the
// CryptKey... values and advanced by every plaintext byte, one of them
// through the CRC-32 table step below.
//
// CRC-32 is the ZIP one: reflected polynomial 0xEDB88320, the register
// started at all ones and complemented at the end.
#pragma once

#include <stdint.h>

#ifndef QELP_STUB_SIZE
#error "QELP_STUB_SIZE comes from the build (CMakeLists.txt); it is the stub's exact byte length"
#endif

// ---- the package ------------------------------------------------------------

// Byte length of the stub executable; the package header is looked for at
// exactly this offset.
constexpr int32_t StubSize = QELP_STUB_SIZE;
constexpr int32_t PackageHeaderSize = 256;

constexpr char PackageMagic[3] = {'Z', 'X', 'K'};
constexpr int PackageFlagsAt = 3;
constexpr int CaptionLengthAt = 4;
constexpr int DirLengthAt = 5;
constexpr int CommandLengthAt = 6;
constexpr int PackageTextsAt = 7;

// Flags byte of the package header. Bits 3 and 4 together choose the
// overwrite button checked at start: neither or both mean "confirm".
constexpr uint8_t FlagShowRunCheckbox = 0x01;
constexpr uint8_t FlagOfferFileSelection = 0x02;
constexpr uint8_t FlagHideOverwriteChoice = 0x04;
constexpr uint8_t FlagOverwriteMask = 0x18;
constexpr uint8_t FlagOverwriteAlways = 0x08;
constexpr uint8_t FlagOverwriteNever = 0x10;

// The whole default directory text that stands for the temporary directory.
constexpr char TempDirToken[] = "><";

// ---- ZIP records --------------------------------------------------------------

// The stub must never hold these four bytes (50 4B 03 04) as a constant: then
// every occurrence of them in a package belongs to its archive. Stub code
// therefore only ever uses this value computed at run time (see the walk).
constexpr uint32_t LocalHeaderSignature = 0x04034B50;
// Four bytes 00 00 00 50 are taken for a local header too.
constexpr uint32_t AlternateHeaderSignature = 0x50000000;
constexpr uint32_t DataDescriptorSignature = 0x08074B50;
constexpr uint32_t CentralHeaderSignature = 0x02014B50;
constexpr uint32_t EndRecordSignature = 0x06054B50;

constexpr uint32_t DataDescriptorSize = 16;
constexpr uint32_t CentralHeaderSize = 46;
constexpr uint32_t EndRecordSize = 22;

// The 30-byte local file header, read with one read on little-endian
// machines (every machine the stub and qelp-pack run on). Packed, so the
// 32-bit fields from Crc32 on sit unaligned: read them by value (a
// reference to one, as a template taking const T& makes, is undefined).
#pragma pack(push, 1)
struct LocalHeader {
  uint32_t Signature;
  uint16_t VersionNeeded;
  uint16_t Flags;
  uint16_t Method;
  uint16_t ModTime;
  uint16_t ModDate;
  uint32_t Crc32;
  uint32_t CompressedSize;
  uint32_t UncompressedSize;
  uint16_t NameLength;
  uint16_t ExtraLength;
};
#pragma pack(pop)
constexpr uint32_t LocalHeaderSize = 30;
static_assert(sizeof(LocalHeader) == LocalHeaderSize, "LocalHeader is the 30-byte ZIP local file header");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "LocalHeader is read as little-endian memory");

constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;

// General purpose flag bits of an entry.
constexpr uint16_t EntryEncrypted = 0x0001;
// Sizes and CRC-32 may follow the data in a descriptor; for an encrypted
// entry the password check byte then comes from the modification time.
constexpr uint16_t EntryHasDescriptor = 0x0008;
// Encrypted with PKWARE's strong encryption, which only its header's method
// field leaves looking like a known method.
constexpr uint16_t EntryStrongEncryption = 0x0040;
// The name (and comment) are UTF-8, not the code page of the writer.
constexpr uint16_t EntryNameIsUtf8 = 0x0800;

// The Info-ZIP Unicode path extra field: version 1, the CRC-32 of the
// header's name field, then the name in UTF-8. Writers that store an ANSI
// name add it so that readers on other code pages can show the real one;
// a CRC that does not match the name says the name was changed by a tool
// that knew nothing of the field, which is then stale.
constexpr uint16_t UnicodePathExtraId = 0x7075;
constexpr uint8_t UnicodePathVersion = 1;
constexpr uint32_t UnicodePathHeaderSize = 5;  // version and name CRC-32

// The sizes of a local header are 32-bit; the stub's file positions are
// signed 32-bit, so no entry's data can be longer than this.
constexpr uint32_t MaxEntryDataSize = 0x7FFFFFFF;
// A size field holding this says the real size is in a Zip64 extra field.
constexpr uint32_t Zip64SizeMarker = 0xFFFFFFFF;

// ---- traditional PKWARE encryption ----------------------------------------------

constexpr uint32_t EncryptionHeaderSize = 12;
constexpr uint32_t CryptKey0Start = 0x12345678;
constexpr uint32_t CryptKey1Start = 0x23456789;
constexpr uint32_t CryptKey2Start = 0x34567890;
constexpr uint32_t CryptKey1Multiplier = 0x08088405;

// ---- CRC-32 -------------------------------------------------------------------

constexpr uint32_t CrcPolynomial = 0xEDB88320;

// Entry n of the byte-wise table: n through eight steps of "shift right,
// XOR the polynomial when the bit shifted out was set".
constexpr uint32_t CrcTableEntry(uint32_t n) {
  for (int k = 0; k < 8; ++k) n = (n & 1) ? (n >> 1) ^ CrcPolynomial : n >> 1;
  return n;
}

// ---- names --------------------------------------------------------------------

// Windows-1252 letters folded to upper case, the way Windows file names and
// list-box searches ignore case: a-z, the accented letters of 0xE0..0xFE
// (not the division sign 0xF7), and the four letters whose capitals sit in
// 0x80..0x9F.
constexpr unsigned char FoldUpperCp1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // s with caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z with caron
    case 0xFF: return 0x9F;  // y with diaeresis
    default: return c;
  }
}
