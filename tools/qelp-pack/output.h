// The package is written where no one sees it until it is complete: into
// an unnamed file in OUT's folder (O_TMPFILE), linked to OUT at the end, so
// that nothing is left behind whatever ends the process, even SIGKILL. A
// file system without unnamed files, and Windows, get a temporary file
// beside OUT, renamed to OUT at the end in one step (MoveFileExW with
// write-through on Windows) and removed on failure or interruption (a
// signal; Ctrl-C, Ctrl-Break or the console closed on Windows).
#pragma once

#include <string>

#include "sink.h"

namespace qelp {

class OutputFile : public Sink {
 public:
  // `unnamed`: try O_TMPFILE first (tests turn it off to reach the way
  // other file systems take; Windows has no unnamed files).
  explicit OutputFile(const std::string& path, bool unnamed = true);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  using Sink::Write;
  void Write(const uint8_t* data, size_t count) override;
  uint64_t Position() const override { return flushed_ + buffer_.size(); }
  void Overwrite(uint64_t offset, const uint8_t* data, size_t count) override;
  void Truncate(uint64_t offset) override;
  // Ends the writing and returns the path of the (then named) temporary
  // file, for a signer to work on before Commit.
  const std::string& Close();
  // A free name beside OUT for a signer's output, removed with the rest.
  const std::string& ScratchPath();
  // Moves the finished file to OUT; without `replace`, Failure when OUT
  // has appeared meanwhile.
  void Commit(bool replace);
  // Whether the file has no name yet (tests and notes).
  bool Unnamed() const { return tempPath_.empty(); }

 private:
  void Flush();
  // The system's half: system/output_posix.cpp, system/output_win32.cpp.
  void WriteOut(uint64_t offset, const uint8_t* data, size_t count);
  void CutAt(uint64_t size);
  void Sync();
  std::string path_;
  std::string tempPath_;  // empty while the file has no name
  std::string scratchPath_;
  intptr_t file_ = -1;  // a descriptor, or a HANDLE on Windows; -1 for none in both
  Bytes buffer_;
  uint64_t flushed_ = 0;
  bool committed_ = false;
};

}  // namespace qelp
