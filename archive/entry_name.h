// An entry's name as the walk lists it and the extraction creates it: the
// name field of the local header, cut at its first NUL, in the ANSI code
// page. Writers that store names in UTF-8 say so with flag bit 11; others
// store an ANSI name and add its UTF-8 form in the Unicode path extra field
// (UnicodePathExtraId). A UTF-8 name is converted with no best-fit mapping,
// so no character can turn into a separator, a dot or a wildcard on the
// way; a name the code page cannot hold is refused, and so is one longer
// than the program's paths can take.
#pragma once

#include <cstdint>

#include "archive/crc32.h"
#include "paths/text.h"

// The walk keeps names of at most this many characters; longer ones are
// listed cut and refused.
constexpr int MaxEntryName = 255;

struct EntryName {
  Text text;     // what the list shows and what is created
  bool refused;  // cut, or not representable in the ANSI code page
};

// field: the NameLength bytes of the name field; extra: the ExtraLength
// bytes of the extra field; flags: the header's general purpose flags.
EntryName DecodeEntryName(const CrcTables& crc, const char* field, uint16_t fieldLength, const uint8_t* extra, uint16_t extraLength,
                          uint16_t flags);

// UTF-8 text in the ANSI code page, into `out` (at most MaxEntryName
// characters). False when it is not valid UTF-8, too long, or holds a
// character the code page lacks; `out` then holds what the conversion made
// of it, with the code page's default character for what it lacks.
bool Utf8ToAnsi(const char* utf8, int length, Text& out);

// ANSI text (a typed password) in UTF-8, the way writers on systems whose
// code page is UTF-8 store it.
Text AnsiToUtf8(const Text& ansi);
