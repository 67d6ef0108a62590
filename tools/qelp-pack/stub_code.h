// The stub's own archive core (archive/ and inflate/), built for this
// machine and run with a host of qelp-pack's own: the walk that `list`,
// `check` and `test` read packages with (stub_walk.h), and the extraction
// that `test` decodes every entry with, writing nothing. So what they say
// is what the stub will do. stub_code.cpp is the only file of qelp-pack
// that includes the stub's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "source.h"
#include "stub_walk.h"

namespace qelp::stub {

// The running CRC-32 register over `data`; the caller starts it at
// 0xFFFFFFFF and complements it at the end, as the stub does.
uint32_t CrcUpdate(uint32_t running, const uint8_t* data, size_t count);

// How one entry came out of the stub's extraction.
struct Verdict {
  std::string problem;  // why the stub would not extract it, in words; empty when it would
  uint64_t bytes = 0;   // bytes it decoded to
};

// Every entry of the walk extracted the way the stub extracts it, with the
// password typed (Windows-1252; empty when none was given), the data going
// only through the decryption, the decoder, the counts and the CRC-32.
// Verdicts are in the walk's order, one per entry; `threads` workers share
// the entries, each with its own reader and decoder. Throws what reading
// the package throws.
std::vector<Verdict> ExtractEveryEntry(const ByteSource& package, const Walk& walk, uint64_t archiveBase,
                                       const std::string& password, unsigned threads);

}  // namespace qelp::stub
