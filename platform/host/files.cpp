// Files as handles over POSIX file descriptors, with Windows' sharing rules
// between the handles of this process, and directories created one level at
// a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/host/host_internal.h"

namespace host {
namespace {

std::map<uintptr_t, internal::HostHandle> handles;
uintptr_t nextHandle = 0x1000;
std::vector<std::string> failingCloses;  // upper-case Windows paths
int failingCreateDirectories = 0;
std::map<std::string, uint64_t> diskRoom;  // by upper-case Windows path: bytes writes may still add
std::vector<std::string> failingRenames;   // upper-case Windows paths a rename may not replace
DWORD lastError = 0;
int existenceQuestions = 0;
bool nameOpenFile = true;

const char* KindName(internal::HostHandle::Kind kind) {
  return kind == internal::HostHandle::Kind::File ? "file" : "search";
}

}  // namespace

HANDLE internal::AddHandle(HostHandle handle) {
  uintptr_t value = nextHandle;
  nextHandle += 4;
  handles.emplace(value, std::move(handle));
  return reinterpret_cast<HANDLE>(value);
}

internal::HostHandle* internal::OpenHandle(HANDLE handle, HostHandle::Kind kind, const char* operation) {
  auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles.end()) {
    RecordError(std::string(operation) + ": unknown handle");
    return nullptr;
  }
  HostHandle& h = it->second;
  if (!h.open) {
    RecordError(std::string(operation) + ": the " + KindName(h.kind) + " handle of " + h.windowsPath +
                " is closed already");
    return nullptr;
  }
  if (h.kind != kind) {
    RecordError(std::string(operation) + ": " + h.windowsPath + " is a " + KindName(h.kind) + " handle");
    return nullptr;
  }
  return &h;
}

void internal::ResetFiles() {
  for (auto& [value, h] : handles) {
    if (h.open && h.fd >= 0) close(h.fd);
  }
  handles.clear();
  failingCloses.clear();
  failingCreateDirectories = 0;
  diskRoom.clear();
  failingRenames.clear();
  lastError = 0;
  existenceQuestions = 0;
  nameOpenFile = true;
}

int ExistenceQuestions() { return existenceQuestions; }
void internal::CountExistenceQuestion() { ++existenceQuestions; }

// The key a fault is kept under: the path as the layer formats it, in upper
// case. Empty, with an error recorded, for a text that is no Windows path.
static std::string FaultKey(const std::string& windowsPath, const char* fault) {
  internal::WindowsPath path;
  if (!internal::ParseWindowsPath(windowsPath.c_str(), &path)) {
    internal::RecordError(std::string(fault) + ": not a Windows path: " + windowsPath);
    return {};
  }
  return internal::UpperCase(internal::FormatWindowsPath(path));
}

void FailCloseOf(const std::string& windowsPath) {
  std::string key = FaultKey(windowsPath, "FailCloseOf");
  if (!key.empty()) failingCloses.push_back(key);
}

void FailNextCreateDirectory(int count) { failingCreateDirectories += count; }

void DiskFullAfter(const std::string& windowsPath, uint64_t bytes) {
  std::string key = FaultKey(windowsPath, "DiskFullAfter");
  if (!key.empty()) diskRoom[key] = bytes;
}

void FailRenameTo(const std::string& windowsPath) {
  std::string key = FaultKey(windowsPath, "FailRenameTo");
  if (!key.empty()) failingRenames.push_back(key);
}

void SetNameOpenFile(bool available) { nameOpenFile = available; }

namespace {

bool RenameFails(const std::string& key) {
  for (const std::string& path : failingRenames) {
    if (path == key) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> OpenHandles() {
  std::vector<std::string> open;
  for (const auto& [value, h] : handles) {
    if (h.open) open.push_back(h.windowsPath);
  }
  return open;
}

namespace {

// A new handle is refused when an open one does not share what the new one
// wants, or wants what the new one does not share.
bool SharingConflict(const struct stat& file, DWORD access, DWORD share) {
  for (const auto& [value, h] : handles) {
    if (!h.open || h.kind != internal::HostHandle::Kind::File) continue;
    if (h.device != file.st_dev || h.inode != file.st_ino) continue;
    if ((access & GENERIC_READ) && !(h.share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(h.share & FILE_SHARE_WRITE)) return true;
    if ((h.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((h.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

// Windows keeps the image of a running program open: it cannot be written.
bool IsRunningModule(const struct stat& file) {
  internal::ResolvedPath module = internal::ResolveText(internal::ModuleFileName().c_str());
  return module.exists && module.info.st_dev == file.st_dev && module.info.st_ino == file.st_ino;
}

constexpr DWORD kTruncateExisting = 5;

// Open flags for a disposition, or -1 when the file's existence rules it
// out.
int OpenFlags(DWORD access, DWORD disposition, bool exists) {
  int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: return exists ? -1 : flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return exists ? flags : -1;
    case OPEN_ALWAYS: return flags | O_CREAT;
    case kTruncateExisting: return exists && (access & GENERIC_WRITE) ? flags | O_TRUNC : -1;
    default:
      internal::RecordError("CreateFileA: unknown disposition " + std::to_string(disposition));
      return -1;
  }
}

}  // namespace
}  // namespace host

using namespace host::internal;

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                   HANDLE) {
  host::lastError = ERROR_ACCESS_DENIED;
  WindowsPath p;
  if (!ParseWindowsPath(path, &p) || p.trailingSeparator || IsDriveRoot(p)) return INVALID_HANDLE_VALUE;
  ResolvedPath r = Resolve(p);
  if (!r.valid || !r.parentIsDirectory) {  // a drive that is not there, or a folder on the way
    host::lastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  if (r.exists) {
    if (S_ISDIR(r.info.st_mode)) return INVALID_HANDLE_VALUE;
    if (host::SharingConflict(r.info, access, share)) return INVALID_HANDLE_VALUE;
    if ((access & GENERIC_WRITE) && host::IsRunningModule(r.info)) return INVALID_HANDLE_VALUE;
  }
  int flags = host::OpenFlags(access, disposition, r.exists);
  if (flags < 0) {
    host::lastError = r.exists ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(r.host.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st;
  fstat(fd, &st);
  HostHandle h;
  h.windowsPath = FormatWindowsPath(p);
  WindowsPath folder = p;
  folder.parts.pop_back();
  h.folder = FormatWindowsPath(folder);
  h.fd = fd;
  h.access = access;
  h.share = share;
  h.device = st.st_dev;
  h.inode = st.st_ino;
  return AddHandle(std::move(h));
}

namespace {

// The file handle of a read or a write, whose count starts at 0.
HostHandle* TransferHandle(HANDLE file, LPDWORD count, LPOVERLAPPED overlapped, const char* operation) {
  if (count) *count = 0;
  HostHandle* h = OpenHandle(file, HostHandle::Kind::File, operation);
  if (h && !count && !overlapped) RecordError(std::string(operation) + ": no count for " + h->windowsPath);
  return h;
}

// Moves up to count bytes, going on where POSIX stops short; false on an
// error, a short count at the end of the file.
template <typename Io, typename Byte>
bool Transfer(Io io, int fd, Byte* bytes, DWORD count, LPDWORD done) {
  DWORD total = 0;
  while (total < count) {
    ssize_t n = io(fd, bytes + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return true;
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
  HostHandle* h = TransferHandle(file, read, overlapped, "ReadFile");
  return h && Transfer(::read, h->fd, static_cast<char*>(buffer), count, read);
}

// A file whose disk is full takes what still fits and fails the write.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  HostHandle* h = TransferHandle(file, written, overlapped, "WriteFile");
  if (!h) return FALSE;
  auto room = host::diskRoom.find(UpperCase(h->windowsPath));
  if (room == host::diskRoom.end()) room = host::diskRoom.find(UpperCase(h->folder));
  if (room == host::diskRoom.end()) return Transfer(::write, h->fd, static_cast<const char*>(buffer), count, written);
  DWORD fits = room->second < count ? static_cast<DWORD>(room->second) : count;
  BOOL ok = Transfer(::write, h->fd, static_cast<const char*>(buffer), fits, written);
  room->second -= *written;
  return ok && fits == count;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  HostHandle* h = OpenHandle(file, HostHandle::Kind::File, "SetFilePointer");
  if (!h) return INVALID_SET_FILE_POINTER;
  int64_t offset = distanceHigh
                       ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                              static_cast<uint32_t>(distance))
                       : distance;
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(h->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    fstat(h->fd, &st);
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + offset;
  if (target < 0 || lseek(h->fd, target, SEEK_SET) < 0) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(target >> 32);
  return static_cast<DWORD>(target);
}

// A close that the test made fail still releases the descriptor: the
// program sees the failure, the host does not leak.
BOOL CloseHandle(HANDLE handle) {
  HostHandle* h = OpenHandle(handle, HostHandle::Kind::File, "CloseHandle");
  if (!h) return FALSE;
  close(h->fd);
  h->open = false;
  std::string key = UpperCase(h->windowsPath);
  std::string folder = UpperCase(h->folder);
  for (auto it = host::failingCloses.begin(); it != host::failingCloses.end(); ++it) {
    if (*it == key || *it == folder) {
      host::failingCloses.erase(it);
      return FALSE;
    }
  }
  return TRUE;
}

// One level: the parent must exist and the name must be free.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (host::failingCreateDirectories > 0) {
    --host::failingCreateDirectories;
    return FALSE;
  }
  WindowsPath p;
  if (!ParseWindowsPath(path, &p, false, kMaxDirectoryPath) || IsDriveRoot(p)) return FALSE;
  ResolvedPath r = Resolve(p);
  if (!r.valid || r.exists || !r.parentIsDirectory) return FALSE;
  return mkdir(r.host.c_str(), 0777) == 0;
}

namespace {

// A name whose every level exists, or the reason it does not.
ResolvedPath ResolveExisting(LPCSTR path, WindowsPath* parsed) {
  ResolvedPath r;
  if (!ParseWindowsPath(path, parsed) || parsed->trailingSeparator || IsDriveRoot(*parsed)) return r;
  return Resolve(*parsed);
}

bool OpenByAnyHandle(const struct stat& file) {
  for (const auto& [value, h] : host::handles) {
    if (h.open && h.kind == HostHandle::Kind::File && h.device == file.st_dev && h.inode == file.st_ino) return true;
  }
  return false;
}

}  // namespace

// Only what the program asks for: directory or not. A pattern is no name.
DWORD GetFileAttributesA(LPCSTR path) {
  host::internal::CountExistenceQuestion();
  WindowsPath p;
  ResolvedPath r;
  if (!ParseWindowsPath(path, &p) || (r = Resolve(p), !r.exists)) {
    host::lastError = r.valid && !r.parentIsDirectory ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  return S_ISDIR(r.info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// A rename replaces a file only with MOVEFILE_REPLACE_EXISTING, never a
// directory, and never a file that a handle holds open (Windows refuses to
// replace a file in use); the test can make any replacement fail as a
// read-only or locked file would.
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  host::lastError = ERROR_ACCESS_DENIED;
  WindowsPath from, to;
  ResolvedPath source = ResolveExisting(existing, &from);
  ResolvedPath target = ResolveExisting(replacement, &to);
  if (!source.exists || !target.valid || !target.parentIsDirectory || OpenByAnyHandle(source.info)) return FALSE;
  if (target.exists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) host::lastError = ERROR_ALREADY_EXISTS;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(target.info.st_mode) || OpenByAnyHandle(target.info)) {
      return FALSE;
    }
  }
  std::string key = UpperCase(FormatWindowsPath(to));
  for (auto it = host::failingRenames.begin(); it != host::failingRenames.end(); ++it) {
    if (*it == key) {
      host::failingRenames.erase(it);
      return FALSE;
    }
  }
  return rename(source.host.c_str(), target.host.c_str()) == 0;
}

BOOL DeleteFileA(LPCSTR path) {
  host::lastError = ERROR_ACCESS_DENIED;
  WindowsPath p;
  ResolvedPath r = ResolveExisting(path, &p);
  if (!r.exists || S_ISDIR(r.info.st_mode) || OpenByAnyHandle(r.info)) return FALSE;
  return unlink(r.host.c_str()) == 0;
}

DWORD GetLastError() { return host::lastError; }

// The handle goes on under its new name: a fault set for that name or its
// folder, and a later DeleteFileA of it, find it there.
bool NameOpenFile(HANDLE file, const char* path) {
  HostHandle* h = OpenHandle(file, HostHandle::Kind::File, "NameOpenFile");
  if (!h || !host::nameOpenFile) return false;
  if (!(h->access & DELETE)) {
    RecordError("NameOpenFile: " + h->windowsPath + " is not open for DELETE");
    return false;
  }
  WindowsPath from, to;
  ResolvedPath source = ResolveExisting(h->windowsPath.c_str(), &from);
  ResolvedPath target = ResolveExisting(path, &to);
  if (!source.exists || !target.valid || !target.parentIsDirectory || target.exists) return false;
  if (host::RenameFails(UpperCase(FormatWindowsPath(to)))) return false;
  if (rename(source.host.c_str(), target.host.c_str()) != 0) return false;
  h->windowsPath = FormatWindowsPath(to);
  to.parts.pop_back();
  h->folder = FormatWindowsPath(to);
  return true;
}
