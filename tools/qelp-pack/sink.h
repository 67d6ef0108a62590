// Where a package is written: the temporary output file, or memory in tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace qelp {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const uint8_t* data, size_t count) = 0;
  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
};

class MemorySink : public Sink {
 public:
  using Sink::Write;
  void Write(const uint8_t* data, size_t count) override { bytes.insert(bytes.end(), data, data + count); }
  Bytes bytes;
};

}  // namespace qelp
