// What the tool says besides errors: notes, a progress line while it works
// on a terminal, and a summary; -q silences all of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qelp {

class Reporter {
 public:
  explicit Reporter(bool quiet);
  void Note(const std::string& text);
  // Entries and bytes done of their totals; `name` is at work.
  void Progress(size_t done, size_t total, uint64_t bytes, uint64_t totalBytes, const std::string& name);
  void EndProgress();
  void Summary(const std::string& text);

 private:
  bool quiet_;
  bool terminal_;
  bool lineShown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace qelp
