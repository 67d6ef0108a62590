// files.h and FileSource over the wide-character Win32 calls. Paths are
// UTF-8 in qelp-pack and UTF-16 here; '/' and '\' both separate, and a
// drive letter may lead.
#include <algorithm>
#include <cstring>

#include "source.h"
#include "system/files.h"
#include "system/wide.h"

namespace qelp {
namespace {

// Seconds between 1601 and 1970, and FILETIME's ticks per second.
constexpr int64_t kEpochDifference = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

// Joins the two 32-bit halves into one count of 100-ns ticks since 1601, drops the fraction of a
// second by integer division, then moves the origin to 1970; for example, 116444736000000000 ticks
// gives 11644473600 seconds, which gives 0.
int64_t UnixTime(const FILETIME& t) {
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  return ticks / kTicksPerSecond - kEpochDifference;
}

// Opened to be looked at, not read: no access asked for, so that nothing
// is taken from anyone (a pipe's instance is, so a pipe is connected to
// and let go at once); folders need backup semantics to be opened at all.
HANDLE OpenToLookAt(const std::string& path, DWORD access) {
  // StatusOf passes no access, and Readable and FileSource pass GENERIC_READ; all three sharing
  // modes are granted, so opening here does not stop others from reading, writing, renaming or
  // deleting the file while the handle is open.
  return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What an open handle is; a disk file's identity, size and time too.
bool Describe(HANDLE h, FileStatus* status) {
  // Only disk handles go on to GetFileInformationByHandle; for character devices, pipes and
  // unknown types only kind is set, and id, size and mtime keep whatever the caller had in them.
  switch (GetFileType(h)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: status->kind = FileKind::kDevice; return true;
    case FILE_TYPE_PIPE: status->kind = FileKind::kPipe; return true;
    default: status->kind = FileKind::kOther; return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  status->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kFile;
  // The volume serial and the 64-bit file index together identify the file itself, so two paths to
  // one file, such as hard links, give equal ids.
  status->id = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  status->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  status->mtime = UnixTime(info.ftLastWriteTime);
  return true;
}

}  // namespace

// Makes two passes: the first, with no buffer, returns the UTF-16 length, and the second fills a
// string of exactly that size; an empty input returns at once, so a zero length never reaches the
// API.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// Takes an explicit length, so the result holds no terminating null; it sizes the output with the
// same two passes as Wide.
std::string Utf8(const wchar_t* wide, size_t length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// The common codes get short fixed phrases, and a sharing or lock violation reads "in use by
// another program"; any other code is looked up in the system's message table.
std::string ErrorInWords(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return "No such file or directory";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "No space left on device";
    case ERROR_DIRECTORY: return "Not a directory";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "in use by another program";
  }
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text, which is why the buffer argument is the
  // address of the pointer and LocalFree follows; n counts wide characters and excludes the
  // terminator, and 0 means failure, which gives "error N".
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = n ? Utf8(text, n) : "error " + std::to_string(code);
  LocalFree(text);
  // Strips the ".\r\n" that system messages end with, and any spaces, so that "The pipe has been
  // ended.\r\n" becomes "The pipe has been ended".
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' || words.back() == ' '))
    words.pop_back();
  return words;
}

std::string LastErrorText() { return ErrorInWords(GetLastError()); }

// Needs no read permission, since the handle asks for no access; returns false when the open fails
// or the handle cannot be described.
bool StatusOf(const std::string& path, FileStatus* status) {
  const Handle h(OpenToLookAt(path, 0));
  return h.ok() && Describe(h.get(), status);
}

bool Readable(const std::string& path) {
  const Handle h(OpenToLookAt(path, GENERIC_READ));
  return h.ok();
}

// Lists path\* and drops "." and "..", keeping the order the file system gives; any failure other
// than an empty search throws.
std::vector<std::string> FolderNames(const std::string& path) {
  const std::string pattern = JoinPath(path, "*");
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};  // not even "." (a drive's root)
    throw Failure(SystemError(path, "cannot read"));
  }
  std::vector<std::string> names;
  do {
    const std::string name = Utf8(found.cFileName, wcslen(found.cFileName));
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  // The error that ended the loop is taken before FindClose can overwrite it, then set again
  // before the Failure is built.
  const DWORD ended = GetLastError();
  FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) {
    SetLastError(ended);
    throw Failure(SystemError(path, "cannot read"));
  }
  return names;
}

// Write-through makes the call return only after the move has been flushed to the disk; returns
// true on success.
bool ReplaceWith(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Ignores failure, including a file that is already gone.
void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

size_t DriveLength(const std::string& path) {
  // ORing with 0x20 folds ASCII upper case to lower, so "C:" and "c:x" give 2, while "1:" and "C"
  // give 0.
  const bool letter = path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
  return letter ? 2 : 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // No separator is added after an empty folder, after a trailing separator, or after a bare
  // drive: JoinPath("C:", "*") gives "C:*", which names the drive's current folder.
  if (folder.empty() || IsPathSeparator(folder.back()) || folder.size() == DriveLength(folder)) return folder + name;
  // A folder written with '/' goes on with it; else Windows' own '\'.
  const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
  return folder + (slashes ? "/" : "\\") + name;
}

std::string ProgramFolder() {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  // A result of n equal to the buffer size means the name was cut short, so it is treated as
  // failure and returns empty.
  if (n == 0 || n >= self.size()) return {};
  std::string folder = Utf8(self.data(), n);
  // Cuts after the last separator and keeps it, so "C:\\x\\p.exe" gives "C:\\x\\".
  size_t end = folder.size();
  while (end > 0 && !IsPathSeparator(folder[end - 1])) --end;
  folder.resize(end);
  return folder;
}

bool FullPath(const std::string& path, std::string* full) {
  const std::wstring wide = Wide(path);
  // Only existing paths are resolved; GetFullPathNameW itself only rewrites the string against the
  // current folder and folds "." and "..".
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  std::wstring out(32768, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
  // A return as large as the buffer is the size needed, not a path.
  if (n == 0 || n >= out.size()) return false;
  *full = Utf8(out.data(), n);
  return true;
}

// Opening asks for nothing that blocks: a pipe's client end connects or
// fails at once, and a device opens without being read.
FileSource::FileSource(const std::string& path) : path_(path) {
  Handle h(OpenToLookAt(path, GENERIC_READ));
  if (!h.ok()) throw Failure(SystemError(path, "cannot open"));
  FileStatus status;
  if (!Describe(h.get(), &status)) throw Failure(SystemError(path, "cannot read"));
  // Folders, devices and pipes are refused with a message naming their kind; the size is taken
  // once, here.
  if (status.kind != FileKind::kFile) throw Failure(path + ": is " + KindInWords(status.kind) + ", not a regular file");
  size_ = status.size;
  // Ownership passes to file_, which the destructor closes; any throw before this point lets the
  // Handle close the handle instead.
  file_ = reinterpret_cast<intptr_t>(h.Release());
}

FileSource::~FileSource() { CloseHandle(reinterpret_cast<HANDLE>(file_)); }

// Each read names its own 64-bit offset in OVERLAPPED and asks for at most 2^30 bytes, since
// ReadFile counts in a DWORD; it returns fewer than count bytes only at end of file.
size_t FileSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) const {
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(file_), out + done, want, &got, &at)) {
      // A read at or past the end fails with ERROR_HANDLE_EOF rather than returning zero bytes;
      // both cases end the loop normally.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw Failure(SystemError(path_, "cannot read"));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace qelp
