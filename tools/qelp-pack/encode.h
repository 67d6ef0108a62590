// Entries on their way into the package: each file (or copied entry of
// another archive) is read in pieces, deflated on every core, encrypted
// when a password is set, and written to the archive as it comes, so that
// memory stays the same however large a file or the package is: a few
// pieces in flight, and the central directory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "source.h"
#include "zipwriter.h"

namespace qelp {

// The piece a file is read and deflated in: a file up to this size is one
// deflate stream, as one call of the compressor makes it. Larger pieces
// find more matches and take more memory: on 100 MB of C headers, 2 MiB
// pieces came out 0.08% larger than 4 MiB ones (1 MiB: 0.26%), and
// packing peaked at 26 MB resident (4 MiB: 40 MB).
constexpr size_t kPieceSize = 2 << 20;

// An entry decided on before anything is written.
struct PlannedEntry {
  // Its name (Windows-1252), time, and for a copy its stored form's
  // method, flags, CRC-32 and size; no data.
  ZipEntry entry;
  std::string utf8Name;
  std::string label;  // names the entry's source in messages
  uint64_t size = 0;  // the bytes that go in, as planned (for progress)
  // A copy's data is stored already: it goes in as it is, only encrypted
  // when the package is.
  bool copy = false;
  // Opens what goes in when the entry's turn comes (so that no more files
  // are open than are being read): a file, or a copy's stored data.
  std::function<std::unique_ptr<ByteSource>()> open;
};

struct EncodeOptions {
  int level = 9;         // 0 stores, 1 to 12 libdeflate, 13 zopfli too
  std::string password;  // Windows-1252; empty: no encryption
  unsigned threads = 1;  // that compress; 0: as many as there are cores
  size_t pieceSize = kPieceSize;
};

// Called after each piece: entries done, and bytes of what goes in.
using EntryProgress = std::function<void(size_t entries, uint64_t bytes)>;

// Writes every planned entry into `zip`, in order, the same bytes whatever
// the number of threads; returns the bytes that went in. Failure for a
// file that cannot be read, is 4 GiB or larger, or changes while it is read.
uint64_t WriteEntries(const std::vector<PlannedEntry>& plan, const EncodeOptions& options, ZipWriter& zip,
                      const EntryProgress& progress = nullptr);

}  // namespace qelp
