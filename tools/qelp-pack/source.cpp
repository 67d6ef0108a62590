#include "source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qelp {
namespace {

std::string KindInWords(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something";
}

}  // namespace

std::string SystemError(const std::string& path, const std::string& doing) {
  return path + ": " + doing + ": " + std::strerror(errno);
}

Bytes ByteSource::Read(uint64_t offset, size_t count, const std::string& what) const {
  Bytes out(count);
  const size_t got = ReadAt(offset, out.data(), count);
  // Where the reading stopped: a file that shrank since it was opened
  // ends before the size it had then.
  if (got != count) throw Failure(what + " ends at byte " + std::to_string(offset + got) + ", before its end");
  return out;
}

Bytes ByteSource::ReadSome(uint64_t offset, size_t count) const {
  Bytes out(count);
  out.resize(ReadAt(offset, out.data(), count));
  return out;
}

// Opened without blocking: opening a FIFO for reading would otherwise wait
// for a writer for ever, before fstat could tell it is no file. For a
// regular file O_NONBLOCK changes nothing.
FileSource::FileSource(const std::string& path) : path_(path) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw Failure(SystemError(path, "cannot open"));
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    const std::string message = SystemError(path, "cannot read");
    close(fd_);
    throw Failure(message);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd_);
    throw Failure(path + ": is " + KindInWords(st.st_mode) + ", not a regular file");
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() { close(fd_); }

size_t FileSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(SystemError(path_, "cannot read"));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t MemorySource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  if (offset >= bytes_.size()) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
  std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), n, out);
  return n;
}

size_t SliceSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  if (offset >= size_) return 0;
  return whole_->ReadAt(offset_ + offset, out, static_cast<size_t>(std::min<uint64_t>(count, size_ - offset)));
}

}  // namespace qelp
