// The package is written to a temporary file beside OUT and renamed to OUT
// only when it is complete; on any failure, or when the process is
// interrupted, the temporary file is removed and OUT stays as it was.
#pragma once

#include <string>

#include "sink.h"

namespace qelp {

class OutputFile : public Sink {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  using Sink::Write;
  void Write(const uint8_t* data, size_t count) override;
  // Ends the writing and returns the temporary file's path, for a signer
  // to work on before Commit.
  const std::string& Close();
  // A free name beside OUT for a signer's output, removed with the rest.
  const std::string& ScratchPath();
  // Moves the finished file to OUT; without `replace`, Failure when OUT
  // has appeared meanwhile.
  void Commit(bool replace);

 private:
  void Flush();
  std::string path_;
  std::string tempPath_;
  std::string scratchPath_;
  int fd_ = -1;
  Bytes buffer_;
  bool committed_ = false;
};

}  // namespace qelp
