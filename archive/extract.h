// Extract mode of the archive walk: each entry its host selects is settled
// (password, existing file), decoded, checked against its sizes and CRC-32
// and put where the run's output says: the stub writes files below
// TargetDir, each under a name of its own that it takes only once it is
// whole; qelp-pack's `test` writes nothing. The host (the stub's main
// dialog, or qelp-pack's `test`) answers the questions and hears how each
// entry ended, with a reason for every failure.
#pragma once

#include <cstdint>

#include "archive/walker.h"
#include "inflate/inflate.h"
#include "paths/text.h"

// How an entry ended.
enum class EntryOutcome : uint8_t {
  Extracted,           // decoded whole (and, writing files, named)
  Kept,                // an existing file kept by the overwrite choice
  FolderMade,          // a folder entry's folder is there
  NameRefused,         // its name would leave the target, names a device, or is cut or not in the code page
  TooLarge,            // its compressed size is past 2 GiB
  SizesInDescriptor,   // its sizes are left to a data descriptor behind the data
  EncryptionHeaderCut, // the archive ends inside its encryption header
  PasswordRefused,     // three passwords did not open it: the run stops
  UnknownMethod,       // neither stored nor deflated: the run stops at once
  Unreachable,         // its data lies where no position reaches: the run stops
  DataCut,             // the archive ends inside its data
  DataDamaged,         // the decoder refused its deflate data (DamageReason says why)
  TooLong,             // it decodes to more bytes than its header states
  TooShort,            // to fewer
  CrcMismatch,         // its CRC-32 is not the header's
  WriteFailed,         // a write took fewer bytes (a full disk)
  CannotCreate,        // no file could be made for it (subject: the path)
  FolderInTheWay,      // a folder has its name
  CannotClose,         // its file could not be closed: it may not be whole
  CannotReplace,       // the finished file could not take its name (locked, read-only)
  FolderFailed,        // its folder could not be made (subject: the folder): the run stops
};

// The settings a run reads, and what it keeps for the next: the host's.
struct RunSettings {
  char TargetDir[256];
  uint8_t OverwriteMode;  // 0 overwrite, 1 don't overwrite, 2 confirm; changes during a run
  Text ActivePassword;    // tried first on every encrypted entry, kept across runs
};

struct ExtractionHost {
  // Whether the entry at this position in the walk is to be extracted.
  bool (*IsSelected)(void* context, uint32_t entry);
  // How a selected entry ended, and what the walk does then; subject is the
  // path or folder concerned (the name where the run writes nothing).
  AfterEntry (*Finished)(void* context, const WalkedEntry& entry, EntryOutcome outcome, const Text& subject);
  // A password for an encrypted entry the active one does not open; asked
  // at most three times for one entry.
  void (*AskPassword)(void* context, Text& password);
  // Whether the existing file at path may be replaced (OverwriteMode 2).
  bool (*AskOverwrite)(void* context, const Text& path);
  // A new entry to be written to path, or (path null) a moment inside one:
  // what lets a window answer during a long entry.
  void (*Progress)(void* context, const Text* path);
  void* context;
};

struct ExtractionRun;
struct EntryExtraction;

// Where a run puts what it extracts: files below TargetDir (FileOutput, in
// output_file.h), or nowhere, when the data is only to pass the checks.
struct EntryOutput {
  // A folder entry: its folder made; subject receives it.
  EntryOutcome (*MakeFolder)(ExtractionRun& run, const Text& name, Text& subject);
  // Before the data: an existing file settled and the output made ready;
  // subject receives the path. Extracted means go on.
  EntryOutcome (*Open)(ExtractionRun& run, const Text& name, EntryExtraction& entry, Text& subject);
  // Takes count bytes and says how many it took.
  uint32_t (*Write)(EntryExtraction& entry, const uint8_t* data, uint32_t count);
  // After the data: a whole entry (decoded Extracted) keeps its output,
  // anything else loses it. Returns how the entry ended.
  EntryOutcome (*Close)(ExtractionRun& run, EntryExtraction& entry, const Text& subject, EntryOutcome decoded);
};

struct ExtractionRun {
  ArchiveReader* Archive;
  const CrcTables* Crc;
  RunSettings* Settings;
  ExtractionHost Host;
  const EntryOutput* Output;    // null: the data goes only through the checks, as qelp-pack's test wants
  InflateFailure DamageReason;  // of the last DataDamaged
  uint32_t EntryBytes;          // of the last entry decoded: its bytes and CRC-32
  uint32_t EntryCrc;
  uint16_t TemporaryNumber;     // counted on from one output file to the next
  // The folder the output made last: a file in it can only be one this
  // run wrote, so whether one is there is asked only when the finished
  // file cannot take its name.
  Text MadeFolder;
  // The decoder's buffers and fixed tables, made at the run's first
  // deflated entry and kept for the rest.
  InflateWorkspace Workspace;
  bool HasWorkspace;
};

// Walks the archive and extracts what the host selects; says where and why
// the walk ended.
WalkStop ExtractArchive(ExtractionRun& run);
