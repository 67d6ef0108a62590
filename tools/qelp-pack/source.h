// Random-access reading of a package or archive, from a file or, in tests,
// from memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bytes.h"

namespace qelp {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads up to `count` bytes at `offset`; fewer only at the end.
  virtual size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const = 0;

  // Exactly `count` bytes, or Failure naming `what`.
  Bytes Read(uint64_t offset, size_t count, const std::string& what) const;
  // As many as there are, up to `count`.
  Bytes ReadSome(uint64_t offset, size_t count) const;
};

// A regular file, opened without blocking (a FIFO, a pipe or a device is
// refused, never waited on); system/files_*.cpp supply it.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  intptr_t file_ = -1;  // a descriptor, or a HANDLE on Windows
  uint64_t size_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(Bytes bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override;

 private:
  Bytes bytes_;
};

// `size` bytes of another source from `offset` on: a copied entry's data.
class SliceSource : public ByteSource {
 public:
  SliceSource(std::shared_ptr<const ByteSource> whole, uint64_t offset, uint64_t size)
      : whole_(std::move(whole)), offset_(offset), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override;

 private:
  std::shared_ptr<const ByteSource> whole_;
  uint64_t offset_;
  uint64_t size_;
};

// "path: reason" from the system's last error, the form every file error of the tool takes.
std::string SystemError(const std::string& path, const std::string& doing);

}  // namespace qelp
