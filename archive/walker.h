// The archive walk: ZIP local headers one after another from ArchiveBase,
// using the local headers alone (the central directory is never read; its
// first header ends the walk). Each next position follows from the sizes in
// the header just read; nothing is looked up. The stub lists and extracts
// through it, and qelp-pack lists, checks and tests packages through it, so
// both see the same entries.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "archive/entry_list.h"
#include "archive/entry_name.h"
#include "archive/package_format.h"

// Room for the longest name field and extra field a local header can
// announce, read together in one read.
constexpr uint32_t NameAndExtraBufferSize = 2 * 0xFFFF;

// One walk over the archive: the reader, the tables the names' CRC-32s
// take, and the header last read.
struct ArchiveWalk {
  ArchiveReader* Archive;
  const CrcTables* Crc;
  LocalHeader CurrentHeader;
  uint32_t HeaderSignature;  // the local header's, computed so the image never holds it
};

// An entry as the walk hands it on, with the archive standing at its data
// (ArchivePos -1 when no position reaches that).
struct WalkedEntry {
  uint32_t Number;          // its position in the walk, from 0
  int32_t HeaderPos;        // where its local header starts
  const LocalHeader* Header;
  EntryName Name;           // as listed and created
  const uint8_t* RawName;   // the name field's bytes as far as the file holds them
  uint16_t RawNameLength;
  const uint8_t* Extra;     // the extra field's, likewise
  uint16_t ExtraLength;
};

// What the walk does after an entry.
enum class AfterEntry : uint8_t {
  Next,     // go on with the next entry
  EndLoop,  // stop the walk, as the end of the archive would
  Return,   // stop the walk at once
};

using EntryVisitor = AfterEntry (*)(void* context, const WalkedEntry& entry);

// Why and where the walk ended.
enum class WalkEnd : uint8_t {
  NoHeader,     // a place that holds no local header (see Signature and BytesRead)
  Unreachable,  // the next header or an entry's data lies where no position reaches
  NameMissing,  // an entry without a name: the stub says "Filename fehlt ."
  Stopped,      // the visitor ended the loop
  Returned,     // the visitor ended the walk at once
};

struct WalkStop {
  WalkEnd End;
  int32_t Offset;      // where the walk stopped: the place read, or the entry's header
  uint32_t Signature;  // the four bytes found there (NoHeader)
  uint32_t BytesRead;  // how many of the 30 a header takes the file held there (NoHeader)
  uint32_t Entries;    // entries handed on
};

WalkStop WalkEntries(ArchiveReader& archive, const CrcTables& crc, EntryVisitor visit, void* context);

// List mode: the names of all entries into `entries`, emptied first.
WalkStop ListArchive(ArchiveReader& archive, const CrcTables& crc, EntryList& entries);
