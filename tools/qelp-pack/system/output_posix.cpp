// OutputFile's system half over POSIX calls: an unnamed file (O_TMPFILE)
// where the file system has them, else a temporary name removed on
// SIGINT, SIGTERM, SIGHUP and SIGPIPE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "output.h"
#include "source.h"
#include "system/files.h"

namespace qelp {
namespace {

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

int Fd(intptr_t file) { return static_cast<int>(file); }

// An unnamed file gets its name through /proc (linkat with AT_EMPTY_PATH
// needs a capability); without /proc it would never get one.
std::string ProcPath(intptr_t file) { return "/proc/self/fd/" + std::to_string(file); }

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

std::string LinkToFreeName(intptr_t file, const std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FreeName(path);
    if (linkat(AT_FDCWD, ProcPath(file).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) break;
  }
  throw Failure(SystemError(path, "cannot create a temporary file beside it"));
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool unnamed) : path_(path) {
  file_ = unnamed ? OpenUnnamed(path) : -1;
  if (file_ < 0) {
    std::string pattern = path + ".tmp-XXXXXX";
    file_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (file_ < 0) throw Failure(SystemError(path, "cannot create a temporary file beside it"));
    tempPath_ = pattern;
    Guard(0, tempPath_);
    fchmod(Fd(file_), CreationMode());
  }
}

OutputFile::~OutputFile() {
  if (file_ >= 0) close(Fd(file_));
  if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
  if (!scratchPath_.empty()) unlink(scratchPath_.c_str());
  ReleaseSignalGuard();
}

void OutputFile::WriteOut(uint64_t offset, const uint8_t* data, size_t count) {
  for (size_t done = 0; done < count;) {
    const ssize_t n = pwrite(Fd(file_), data + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(SystemError(path_, "cannot write"));
    done += static_cast<size_t>(n);
  }
}

void OutputFile::CutAt(uint64_t size) {
  if (ftruncate(Fd(file_), static_cast<off_t>(size)) != 0) throw Failure(SystemError(path_, "cannot write"));
}

void OutputFile::Sync() {
  Flush();
  if (fsync(Fd(file_)) != 0) throw Failure(SystemError(path_, "cannot write"));
}

const std::string& OutputFile::Close() {
  if (file_ < 0) return tempPath_;
  Sync();
  if (Unnamed()) {
    tempPath_ = LinkToFreeName(file_, path_);
    Guard(0, tempPath_);
  }
  const bool closed = close(Fd(file_)) == 0;
  file_ = -1;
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

void OutputFile::Commit(bool replace) {
  if (Unnamed() && file_ >= 0) {
    Sync();
    if (!replace) {
      // linkat refuses an existing name, as RENAME_NOREPLACE does.
      if (linkat(AT_FDCWD, ProcPath(file_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST) throw Failure(path_ + ": exists; use -f to replace it");
        throw Failure(SystemError(path_, "cannot create"));
      }
      committed_ = true;
      return;
    }
    // Replacing takes a name first, renamed over OUT in one step.
    tempPath_ = LinkToFreeName(file_, path_);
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
