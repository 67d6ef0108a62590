// files.h and FileSource over POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <memory>

#include "source.h"
#include "system/files.h"

namespace qelp {
namespace {

// stat follows links, so a symbolic link never reaches here as one and lands in the kind it points
// to.
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

}  // namespace

bool StatusOf(const std::string& path, FileStatus* status) {
  struct stat st;
  // On failure `status` is left untouched, and errno keeps the reason for LastErrorText.
  if (stat(path.c_str(), &st) != 0) return false;
  status->kind = KindOf(st.st_mode);
  // Device plus inode identifies the file itself, so two paths to it compare equal.
  status->id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  status->size = static_cast<uint64_t>(st.st_size);
  status->mtime = static_cast<int64_t>(st.st_mtime);
  return true;
}

bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::vector<std::string> FolderNames(const std::string& path) {
  // closedir runs through the deleter on every return and on the throw from the loop.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
  if (!dir) throw Failure(SystemError(path, "cannot read"));
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// rename replaces `to` in one step, but fails when the two paths are on different file systems.
bool ReplaceWith(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

// Whether unlink succeeded is not reported.
void RemoveFile(const std::string& path) { unlink(path.c_str()); }

bool IsPathSeparator(char c) { return c == '/'; }

// POSIX paths have no drive prefix.
size_t DriveLength(const std::string&) { return 0; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash at the root: "/" and "a" give "/a", and "/x" and "a" give "/x/a".
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ProgramFolder() {
  char self[PATH_MAX];
  // Uses /proc/self/exe. readlink does not terminate the text, so the returned length is used
  // instead.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string folder(self, static_cast<size_t>(length));
  // Keeps the trailing slash: "/usr/bin/qelp-pack" gives "/usr/bin/".
  folder.resize(folder.rfind('/') + 1);
  return folder;
}

bool FullPath(const std::string& path, std::string* full) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return false;
  *full = resolved;
  return true;
}

// Reads errno, so it must be called before any other call can change it.
std::string LastErrorText() { return std::strerror(errno); }

// Opened without blocking: opening a FIFO for reading would otherwise wait
// for a writer for ever, before fstat could tell it is no file. For a
// regular file O_NONBLOCK changes nothing.
FileSource::FileSource(const std::string& path) : path_(path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw Failure(SystemError(path, "cannot open"));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // The message is built before close, which may change errno.
    const std::string message = SystemError(path, "cannot read");
    close(fd);
    throw Failure(message);
  }
  // FIFOs, devices and folders are refused here, after the non-blocking open has already returned.
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw Failure(path + ": is " + KindInWords(KindOf(st.st_mode)) + ", not a regular file");
  }
  file_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
}

FileSource::~FileSource() { close(static_cast<int>(file_)); }

size_t FileSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  size_t done = 0;
  while (done < count) {
    // pread may return fewer bytes than asked and does not move a shared file position, so the
    // loop continues at offset + done.
    const ssize_t n = pread(static_cast<int>(file_), out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(SystemError(path_, "cannot read"));
    // End of file returns a short count: a 100-byte file read at 90 for 20 bytes gives 10.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace qelp
