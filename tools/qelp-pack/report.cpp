/*
 * Writes notes and a one-line progress display to standard error and the summary to standard
 * output, all of it silenced by `quiet`. The progress line is redrawn in place with a carriage
 * return and an erase-line code, and only when standard error is a terminal. Note, Summary and
 * EndProgress clear that line first, so their text never lands on top of it.
 */
#include "report.h"

#include <cstdio>

#include "cp1252.h"
#include "system/console.h"

namespace qelp {

Reporter::Reporter(bool quiet) : quiet_(quiet), terminal_(ErrorsGoToTerminal()) {}

void Reporter::Note(const std::string& text) {
  if (quiet_) return;
  EndProgress();
  std::fprintf(stderr, "qelp-pack: %s\n", Printable(text).c_str());
}

void Reporter::Progress(size_t done, size_t total, uint64_t bytes, uint64_t totalBytes, const std::string& name) {
  if (quiet_ || !terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  // Redraws at most every 100 ms, except that the call with done == total always draws, so the
  // final count is shown.
  if (lineShown_ && now - last_ < std::chrono::milliseconds(100) && done != total) return;
  last_ = now;
  std::string shown = Printable(name);
  // Long names keep their end: 50 characters at most, the last 47 behind "...".
  if (shown.size() > 50) shown = "..." + shown.substr(shown.size() - 47);
  // By bytes: one large file takes as long as many small ones.
  const unsigned percent = totalBytes ? static_cast<unsigned>(bytes * 100 / totalBytes) : 100;
  std::fprintf(stderr, "\r\033[K%3u%% %zu/%zu files, %.1f of %.1f MB %s", percent, done, total, bytes / 1e6,
               totalBytes / 1e6, shown.c_str());
  std::fflush(stderr);
  lineShown_ = true;
}

void Reporter::EndProgress() {
  if (!lineShown_) return;
  // Carriage return and erase-line leave the cursor at the start of an empty line for the next
  // output.
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  lineShown_ = false;
}

void Reporter::Summary(const std::string& text) {
  if (quiet_) return;
  EndProgress();
  std::printf("%s\n", Printable(text).c_str());
}

}  // namespace qelp
