// `test`: every entry of a package decoded the way the stub extracts it,
// with the stub's own decoder, CRC-32 and decryption (stub_code.h), from
// the archive as the stub walks it. Memory stays fixed whatever the size
// of an entry: the decoder's input buffer and window, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source.h"

namespace qelp {

struct TestResult {
  size_t entries = 0;                 // entries the walk meets
  uint64_t bytes = 0;                 // bytes decoded from all of them
  std::vector<std::string> failures;  // one per failing entry: "entry 'a' at offset N: why"
  std::vector<std::string> problems;  // of the package as a whole, and where
                                      // the walk and the central directory disagree
  bool Passed() const { return failures.empty() && problems.empty(); }
};

// `password`: Windows-1252, as the stub's password dialog would pass it;
// empty when none was given. A file that cannot be read is a Failure.
TestResult TestPackage(const ByteSource& package, const std::string& password);

// "12 entries, 34567 bytes: all decode to their sizes and CRC-32s", or
// "12 entries: 2 failed" (and the package's problems counted).
std::string SummaryInWords(const TestResult& result);

}  // namespace qelp
