// The entry being extracted: what its data passes through on the way from
// the archive to its output (the decryption, the CRC-32, the counts), for
// the stored copy, the decoder's two ends and the output file.
#pragma once

#include <cstdint>

#include "archive/crypt.h"
#include "archive/extract.h"
#include "platform/win32api.h"

struct EntryExtraction {
  ExtractionRun* Run;
  const LocalHeader* CurrentHeader;
  int32_t CompressedLeft;  // data bytes still to be read from the archive
  uint32_t RunningCrc;
  Decryption Keys;         // advanced with every byte read, for an encrypted entry
  HANDLE OutputFile;       // the file of a run that writes files
  Text Temporary;          // its name until the entry is whole
  bool ExistingUnasked;    // whether a file of its name is there was not asked before the data
  uint32_t OutputBytes;    // bytes written (or, writing nothing, decoded)
  // Extracted while the entry may still be whole; otherwise why it is not.
  // Nothing more is read or written for it once it is known.
  EntryOutcome Broken;
};
