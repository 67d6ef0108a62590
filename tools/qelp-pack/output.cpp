// OutputFile's buffer, the same on every system; the file itself is the
// system's half.
#include "output.h"

#include <cstring>

namespace qelp {
namespace {

constexpr size_t kBufferSize = 1 << 20;

}  // namespace

// Writes are gathered in a 1 MiB buffer. Data that would overflow the buffer flushes it first, and
// data of at least 1 MiB is copied into the emptied buffer and flushed at once.
void OutputFile::Write(const uint8_t* data, size_t count) {
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  if (buffer_.size() + count > kBufferSize) Flush();
  if (count >= kBufferSize) {
    buffer_.assign(data, data + count);
    Flush();
    return;
  }
  buffer_.insert(buffer_.end(), data, data + count);
}

// An offset at or past flushed_ is patched in the buffer; an earlier one flushes the buffer first
// and then writes straight to the file.
void OutputFile::Overwrite(uint64_t offset, const uint8_t* data, size_t count) {
  if (offset < flushed_) Flush();
  if (offset >= flushed_) {
    std::memcpy(buffer_.data() + (offset - flushed_), data, count);
    return;
  }
  WriteOut(offset, data, count);
}

// A cut inside the buffer only shrinks the buffer; an earlier one drops the buffer and cuts the
// file.
void OutputFile::Truncate(uint64_t offset) {
  if (offset >= flushed_) {
    buffer_.resize(static_cast<size_t>(offset - flushed_));
    return;
  }
  buffer_.clear();
  CutAt(offset);
  flushed_ = offset;
}

void OutputFile::Flush() {
  WriteOut(flushed_, buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
}

}  // namespace qelp
