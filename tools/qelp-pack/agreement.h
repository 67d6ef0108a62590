// Where the stub's walk and the central directory disagree. The stub
// extracts what it walks; every other ZIP tool shows and extracts what the
// central directory lists. Two packages joined into one file, or an entry
// whose local sizes hide another local header inside its data, give a
// package whose listing elsewhere is not what the stub extracts.
#pragma once

#include <string>
#include <vector>

#include "stub_walk.h"
#include "zipreader.h"

namespace qelp {

// One line per disagreement, in words: the counts, an entry only one side
// has (by its local header's offset), a name, CRC-32 or size that differs,
// and the order. Empty when both list the same entries alike.
std::vector<std::string> Disagreements(const std::vector<WalkedEntry>& walked,
                                       const std::vector<CentralEntry>& central);

// The package's central directory read and compared with `walk`: the
// disagreements, or why there is no directory to compare with. `padded`:
// the archive is followed by a certificate table.
std::vector<std::string> CentralDirectoryProblems(const ByteSource& package, const Walk& walk, const std::string& path,
                                                  bool padded);

// A descriptor entry whose local header holds no CRC-32 and sizes, as a
// streaming writer leaves it; the stub cannot extract it.
bool SizesOnlyInDescriptor(const LocalHeader& h);

// "entry 'a.txt' at offset 38656", for messages about walked entries.
std::string EntryLabel(const WalkedEntry& e);

}  // namespace qelp
