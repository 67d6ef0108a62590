// Where a package is written: the temporary output file, or memory in tests.
// Entries are written before their sizes are known, so a sink can go back:
// overwrite what it holds (the local header, once the data is written) and
// drop its end (an entry that is stored after all, written again).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace qelp {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const uint8_t* data, size_t count) = 0;
  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
  // How many bytes the sink holds.
  virtual uint64_t Position() const = 0;
  // Replaces `count` bytes at `offset`, all of them written before.
  virtual void Overwrite(uint64_t offset, const uint8_t* data, size_t count) = 0;
  // Drops every byte from `offset` on; writing goes on from there.
  virtual void Truncate(uint64_t offset) = 0;
};

class MemorySink : public Sink {
 public:
  using Sink::Write;
  void Write(const uint8_t* data, size_t count) override { bytes.insert(bytes.end(), data, data + count); }
  uint64_t Position() const override { return bytes.size(); }
  void Overwrite(uint64_t offset, const uint8_t* data, size_t count) override {
    std::copy(data, data + count, bytes.begin() + static_cast<ptrdiff_t>(offset));
  }
  void Truncate(uint64_t offset) override { bytes.resize(static_cast<size_t>(offset)); }
  Bytes bytes;
};

}  // namespace qelp
