#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "source.h"

namespace qelp {
namespace {

constexpr size_t kBufferSize = 1 << 20;

// What the signal handler removes: the named temporary file and the
// signer's scratch file; only async-signal-safe calls touch them.
char g_tempPaths[2][4096];

void RemoveTempAndDie(int signal) {
  for (const char* path : g_tempPaths) {
    if (path[0] != '\0') unlink(path);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Guard(int slot, const std::string& path) {
  std::snprintf(g_tempPaths[slot], sizeof g_tempPaths[slot], "%s", path.c_str());
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, RemoveTempAndDie);
}

void ReleaseSignalGuard() {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
  g_tempPaths[0][0] = g_tempPaths[1][0] = '\0';
}

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An unnamed file gets its name through /proc (linkat with AT_EMPTY_PATH
// needs a capability); without /proc it would never get one.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int OpenUnnamed(const std::string& path) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// A free name beside `path`, made and removed again; the caller creates it.
std::string FreeName(const std::string& path) {
  std::string pattern = path + ".tmp-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw Failure(SystemError(path, "cannot create a temporary file beside it"));
  close(fd);
  unlink(pattern.c_str());
  return pattern;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool unnamed) : path_(path) {
  fd_ = unnamed ? OpenUnnamed(path) : -1;
  if (fd_ < 0) {
    std::string pattern = path + ".tmp-XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw Failure(SystemError(path, "cannot create a temporary file beside it"));
    tempPath_ = pattern;
    Guard(0, tempPath_);
    fchmod(fd_, CreationMode());
  }
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
  if (!scratchPath_.empty()) unlink(scratchPath_.c_str());
  ReleaseSignalGuard();
}

std::string OutputFile::LinkToFreeName() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FreeName(path_);
    if (linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) break;
  }
  throw Failure(SystemError(path_, "cannot create a temporary file beside it"));
}

void OutputFile::Sync() {
  Flush();
  if (fsync(fd_) != 0) throw Failure(SystemError(path_, "cannot write"));
}

const std::string& OutputFile::Close() {
  if (fd_ < 0) return tempPath_;
  Sync();
  if (Unnamed()) {
    tempPath_ = LinkToFreeName();
    Guard(0, tempPath_);
  }
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!closed) throw Failure(SystemError(path_, "cannot write"));
  return tempPath_;
}

const std::string& OutputFile::ScratchPath() {
  if (!scratchPath_.empty()) return scratchPath_;
  // A free name that the signer creates itself (osslsigncode will not
  // write over an existing file); removed on every way out.
  scratchPath_ = FreeName(path_);
  Guard(1, scratchPath_);
  return scratchPath_;
}

void OutputFile::Write(const uint8_t* data, size_t count) {
  if (buffer_.size() + count > kBufferSize) Flush();
  if (count >= kBufferSize) {
    buffer_.assign(data, data + count);
    Flush();
    return;
  }
  buffer_.insert(buffer_.end(), data, data + count);
}

void OutputFile::Overwrite(uint64_t offset, const uint8_t* data, size_t count) {
  if (offset < flushed_) Flush();
  if (offset >= flushed_) {
    std::memcpy(buffer_.data() + (offset - flushed_), data, count);
    return;
  }
  for (size_t done = 0; done < count;) {
    const ssize_t n = pwrite(fd_, data + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(SystemError(path_, "cannot write"));
    done += static_cast<size_t>(n);
  }
}

void OutputFile::Truncate(uint64_t offset) {
  if (offset >= flushed_) {
    buffer_.resize(static_cast<size_t>(offset - flushed_));
    return;
  }
  buffer_.clear();
  if (ftruncate(fd_, static_cast<off_t>(offset)) != 0) throw Failure(SystemError(path_, "cannot write"));
  flushed_ = offset;
}

void OutputFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(flushed_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(SystemError(path_, "cannot write"));
    done += static_cast<size_t>(n);
  }
  flushed_ += done;
  buffer_.clear();
}

void OutputFile::Commit(bool replace) {
  if (Unnamed() && fd_ >= 0) {
    Sync();
    if (!replace) {
      // linkat refuses an existing name, as RENAME_NOREPLACE does.
      if (linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) throw Failure(path_ + ": exists; use -f to replace it");
        throw Failure(SystemError(path_, "cannot create"));
      }
      committed_ = true;
      return;
    }
    // Replacing takes a name first, renamed over OUT in one step.
    tempPath_ = LinkToFreeName();
    Guard(0, tempPath_);
  }
  Close();
  const int flags = replace ? 0 : RENAME_NOREPLACE;
  int moved = renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path_.c_str(), flags);
  if (moved != 0 && errno == EINVAL && !replace) {
    // A file system without RENAME_NOREPLACE: link() refuses an existing name too.
    moved = link(tempPath_.c_str(), path_.c_str());
    if (moved == 0) unlink(tempPath_.c_str());
  }
  if (moved != 0) {
    if (errno == EEXIST) throw Failure(path_ + ": exists; use -f to replace it");
    throw Failure(SystemError(path_, "cannot create"));
  }
  committed_ = true;
}

}  // namespace qelp
