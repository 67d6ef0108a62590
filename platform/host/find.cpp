// FindFirstFileA for one name and for a pattern in a directory. Entries come
// in upper-case name order, as NTFS lists them; every directory but a drive
// root starts with "." and "..". A path that ends in a backslash finds
// nothing, as on Windows.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/host/host_internal.h"

namespace {

using namespace host::internal;

constexpr DWORD kFileAttributeArchive = 0x20;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Converts a POSIX time to FILETIME ticks and splits them into halves. For example, tv_sec 1 and
// tv_nsec 500 give kUnixEpochAsFileTime + 10000000 + 5, with the low 32 bits in the first field
// and the high 32 bits in the second.
FILETIME FileTimeOf(const struct timespec& t) {
  uint64_t ticks = kUnixEpochAsFileTime + static_cast<uint64_t>(t.tv_sec) * 10000000ull +
                   static_cast<uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Directories report size 0 and the directory attribute, and every other entry reports only the
// archive attribute. Creation time repeats the modification time. A short name is copied only when
// it fits with its terminator; otherwise cAlternateFileName stays zeroed.
WIN32_FIND_DATAA Record(const std::string& name, const struct stat& st, const std::string& shortName) {
  WIN32_FIND_DATAA data;
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : kFileAttributeArchive;
  data.ftCreationTime = FileTimeOf(st.st_mtim);
  data.ftLastAccessTime = FileTimeOf(st.st_atim);
  data.ftLastWriteTime = FileTimeOf(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  std::strncpy(data.cFileName, name.c_str(), sizeof data.cFileName - 1);
  if (shortName.size() < sizeof data.cAlternateFileName) {
    std::strncpy(data.cAlternateFileName, shortName.c_str(), sizeof data.cAlternateFileName - 1);
  }
  return data;
}

// A directory that cannot be opened yields an empty list. "." and ".." are dropped here so the
// caller can put them first, ahead of the case-insensitive sort by upper-case form.
std::vector<std::string> EntriesInListingOrder(const std::string& hostDir) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(hostDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return UpperCase(a) < UpperCase(b); });
  return names;
}

// The last component is the pattern and the rest must resolve to an existing directory. A pattern
// without * or ? is a single case-insensitive lookup that reports the name as stored on the host.
std::vector<WIN32_FIND_DATAA> Search(const WindowsPath& path) {
  std::vector<WIN32_FIND_DATAA> found;
  WindowsPath dirPath = path;
  std::string pattern = dirPath.parts.back();
  dirPath.parts.pop_back();
  ResolvedPath dir = Resolve(dirPath);
  if (!dir.exists || !S_ISDIR(dir.info.st_mode)) return found;

  struct stat st;
  if (pattern.find_first_of("*?") == std::string::npos) {
    std::string name = FindEntry(dir.host, pattern);
    if (!name.empty() && stat((dir.host + "/" + name).c_str(), &st) == 0) {
      found.push_back(Record(name, st, RegisteredShortName(path)));
    }
    return found;
  }
  std::vector<std::string> names = EntriesInListingOrder(dir.host);
  // The dot entries still go through MatchesPattern and stat below, and they get no short name.
  if (!IsDriveRoot(dirPath)) names.insert(names.begin(), {".", ".."});
  for (const std::string& name : names) {
    if (!MatchesPattern(name, pattern) || stat((dir.host + "/" + name).c_str(), &st) != 0) continue;
    WindowsPath entry = dirPath;
    entry.parts.push_back(name);
    found.push_back(Record(name, st, name[0] == '.' ? std::string() : RegisteredShortName(entry)));
  }
  return found;
}

}  // namespace

// The existence question is counted before parsing, so rejected paths count too.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  host::internal::CountExistenceQuestion();
  WindowsPath path;
  if (!ParseWindowsPath(pattern, &path, true) || path.trailingSeparator || IsDriveRoot(path)) {
    return INVALID_HANDLE_VALUE;
  }
  HostHandle h;
  h.kind = HostHandle::Kind::Search;
  h.windowsPath = FormatWindowsPath(path);
  h.found = Search(path);
  // With no match, no handle is added to the table.
  if (h.found.empty()) return INVALID_HANDLE_VALUE;
  *found = h.found[0];
  // Entry 0 is already handed back, so the next call starts at 1.
  h.next = 1;
  return AddHandle(std::move(h));
}

// The record stays in the table with open cleared, so a second FindClose on this handle makes
// OpenHandle report an error.
BOOL FindClose(HANDLE search) {
  HostHandle* h = OpenHandle(search, HostHandle::Kind::Search, "FindClose");
  if (!h) return FALSE;
  h->open = false;
  return TRUE;
}
