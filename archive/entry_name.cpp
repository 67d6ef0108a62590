#include "archive/entry_name.h"

#include "archive/crc32.h"
#include "platform/platform.h"
#include "archive/package_format.h"

static uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The body of the first extra block with this id, or null. Blocks are an id
// and a size (16 bits each) and that many bytes; a block that runs past the
// field ends the search.
static const uint8_t* FindExtraBlock(const uint8_t* extra, uint32_t length, uint16_t id, uint16_t& size) {
  for (uint32_t at = 0; at + 4 <= length;) {
    uint16_t blockSize = Little16(extra + at + 2);
    if (at + 4 + blockSize > length) return nullptr;
    if (Little16(extra + at) == id) {
      size = blockSize;
      return extra + at + 4;
    }
    at += 4 + blockSize;
  }
  return nullptr;
}

// On a system whose code page is UTF-8 (a Windows 10 option) the ANSI calls
// take UTF-8 as it is, and the conversion flags below would be refused.
bool Utf8ToAnsi(const char* utf8, int length, Text& out) {
  out = EmptyText();
  if (length == 0) return true;
  WCHAR wide[MaxEntryName];
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length, wide, MaxEntryName);
  if (units == 0) return false;
  if (GetACP() == CP_UTF8) {
    if (length > MaxEntryName) return false;
    out = TextFromBuffer(utf8, static_cast<uint16_t>(length));
    return out.len == length;
  }
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, out.s, MaxEntryName, nullptr, &lossy);
  out.len = n;
  out.s[n] = 0;
  return n > 0 && !lossy && TextLength(out.s) == n;
}

Text AnsiToUtf8(const Text& ansi) {
  Text utf8 = EmptyText();
  WCHAR wide[TextCapacity];
  int units = MultiByteToWideChar(CP_ACP, 0, ansi.s, ansi.len, wide, TextCapacity);
  utf8.len = WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8.s, TextCapacity, nullptr, nullptr);
  utf8.s[utf8.len] = 0;
  return utf8;
}

// The UTF-8 name of the Unicode path field when the field belongs to this
// name field (its CRC-32 matches) and converts exactly.
static bool UnicodePathName(const CrcTables& crc, const char* field, uint16_t fieldLength, const uint8_t* extra, uint16_t extraLength,
                            Text& name) {
  uint16_t size = 0;
  const uint8_t* block = FindExtraBlock(extra, extraLength, UnicodePathExtraId, size);
  if (!block || size <= UnicodePathHeaderSize || block[0] != UnicodePathVersion) return false;
  uint32_t running = 0xFFFFFFFF;
  CrcUpdateBuffer(crc, reinterpret_cast<const uint8_t*>(field), fieldLength, running);
  uint32_t stated = Little16(block + 1) | static_cast<uint32_t>(Little16(block + 3)) << 16;
  if ((running ^ 0xFFFFFFFF) != stated) return false;
  return Utf8ToAnsi(reinterpret_cast<const char*>(block + UnicodePathHeaderSize),
                    static_cast<int>(size - UnicodePathHeaderSize), name);
}

EntryName DecodeEntryName(const CrcTables& crc, const char* field, uint16_t fieldLength, const uint8_t* extra, uint16_t extraLength,
                          uint16_t flags) {
  EntryName name;
  name.text = TextFromBuffer(field, fieldLength);
  name.refused = false;
  Text converted;
  if (UnicodePathName(crc, field, fieldLength, extra, extraLength, converted)) {
    name.text = converted;
  } else if (flags & EntryNameIsUtf8) {
    name.refused = !Utf8ToAnsi(name.text.s, name.text.len, converted);
    if (converted.len > 0) name.text = converted;
  }
  if (name.text.len > MaxEntryName) {
    name.text.len = MaxEntryName;
    name.text.s[MaxEntryName] = 0;
    name.refused = true;
  }
  return name;
}
