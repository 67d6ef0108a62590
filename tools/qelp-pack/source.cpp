/*
 * Shared pieces of reading. It supplies the words for a file's kind and for a system error. It
 * gives every ByteSource two reading forms built on its ReadAt. It also supplies ReadAt for the
 * in-memory and slice sources. Read demands every byte and throws a Failure saying where the data
 * stopped; ReadSome returns whatever there is.
 */
#include "source.h"

#include <algorithm>

#include "system/files.h"

namespace qelp {

std::string KindInWords(FileKind kind) {
  switch (kind) {
    case FileKind::kFile: return "a file";
    case FileKind::kFolder: return "a folder";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kPipe: return "a pipe";
    case FileKind::kSocket: return "a socket";
    case FileKind::kDevice: return "a device";
    case FileKind::kOther: break;
  }
  return "something";
}

std::string SystemError(const std::string& path, const std::string& doing) {
  const std::string reason = LastErrorText();  // before anything else can change it
  return path + ": " + doing + ": " + reason;
}

Bytes ByteSource::Read(uint64_t offset, size_t count, const std::string& what) const {
  // The buffer is sized to the full count up front, so ReadAt can fill it in one call.
  Bytes out(count);
  const size_t got = ReadAt(offset, out.data(), count);
  // Where the reading stopped: a file that shrank since it was opened
  // ends before the size it had then.
  if (got != count) throw Failure(what + " ends at byte " + std::to_string(offset + got) + ", before its end");
  return out;
}

Bytes ByteSource::ReadSome(uint64_t offset, size_t count) const {
  Bytes out(count);
  // The buffer shrinks to what ReadAt returned: 0 bytes when offset is at or past the end.
  out.resize(ReadAt(offset, out.data(), count));
  return out;
}

size_t MemorySource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  if (offset >= bytes_.size()) return 0;
  // Clamped to what is left: with 10 bytes, a read of 5 at offset 8 copies 2.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
  std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), n, out);
  return n;
}

size_t SliceSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  if (offset >= size_) return 0;
  // The slice's own size is applied before offset_ is added, so a slice never reads into bytes of
  // the whole that lie past its end.
  return whole_->ReadAt(offset_ + offset, out, static_cast<size_t>(std::min<uint64_t>(count, size_ - offset)));
}

}  // namespace qelp
