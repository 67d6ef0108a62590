// Windows path text on host directories: drive letters mapped by the test,
// backslashes or slashes, paths relative to the current directory or to the
// current drive's root, and names matched without regard to case. Also the
// process-wide path settings: current directory, temporary directory, short
// names and the module file name.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/host/host_internal.h"

namespace host {
namespace {

struct Settings {
  std::map<char, std::string> drives;
  internal::WindowsPath currentDirectory;  // C:\ until set
  std::string tempPath = "C:\\TEMP\\";
  std::string moduleFileName = "C:\\qelp32.exe";
  std::map<std::string, std::string> shortNames;  // upper-case long path -> short path
  bool currentDirectoryFails = false;
};
Settings settings;

bool ValidComponentChar(unsigned char c, bool allowWildcards) {
  if (c < 0x20) return false;
  if (std::strchr("<>:\"|", c)) return false;
  return allowWildcards || (c != '*' && c != '?');
}

// Copies text into a caller's buffer the way the "get a path" calls do: the
// length when it fits, otherwise the size needed with the terminator and
// the buffer untouched.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (size <= text.size() || !buffer) return static_cast<DWORD>(text.size() + 1);
  std::memmove(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

void internal::ResetPaths() { settings = Settings{}; }

bool internal::ParseWindowsPath(const char* text, WindowsPath* path, bool allowWildcards, size_t maxLength) {
  if (!text || !*text) return false;
  std::string s(text);
  std::replace(s.begin(), s.end(), '/', '\\');
  if (s.compare(0, 2, "\\\\") == 0) return false;  // network paths are not modelled

  WindowsPath p;
  size_t pos = 0;
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
    p.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    pos = 2;
    if (pos < s.size() && s[pos] == '\\') {
      ++pos;
    } else if (p.drive == settings.currentDirectory.drive) {
      p.parts = settings.currentDirectory.parts;  // "C:name" is relative to C:'s current directory
    }
  } else if (s[0] == '\\') {
    p.drive = settings.currentDirectory.drive;
    pos = 1;
  } else {
    p = settings.currentDirectory;
  }

  std::vector<std::string> components;
  for (size_t start = pos; start <= s.size();) {
    size_t end = s.find('\\', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) components.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& c = components[i];
    if (c == ".") continue;
    if (c == "..") {
      if (!p.parts.empty()) p.parts.pop_back();
      continue;
    }
    bool last = i + 1 == components.size();
    for (char ch : c) {
      if (!ValidComponentChar(static_cast<unsigned char>(ch), allowWildcards && last)) return false;
    }
    p.parts.push_back(c);
  }
  p.trailingSeparator = s.back() == '\\' && !p.parts.empty();
  if (FormatWindowsPath(p).size() + 1 > maxLength) return false;
  *path = p;
  return true;
}

std::string internal::FormatWindowsPath(const WindowsPath& path) {
  std::string text{path.drive, ':', '\\'};
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (i) text += '\\';
    text += path.parts[i];
  }
  return text;
}

const std::string& internal::ModuleFileName() { return settings.moduleFileName; }

std::string internal::MappedDrives() {
  std::string letters;
  for (const auto& drive : settings.drives) letters += drive.first;
  return letters;
}

bool internal::IsDriveRoot(const WindowsPath& path) { return path.parts.empty(); }

std::string internal::FindEntry(const std::string& hostDir, const std::string& name) {
  struct stat st;
  if (lstat((hostDir + "/" + name).c_str(), &st) == 0) return name;
  DIR* dir = opendir(hostDir.c_str());
  if (!dir) return std::string();
  std::string found;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    // Two host names that differ only in case cannot both exist on Windows;
    // taking the smallest keeps the choice stable.
    if (EqualIgnoringCase(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  closedir(dir);
  return found;
}

internal::ResolvedPath internal::Resolve(const WindowsPath& path) {
  ResolvedPath r;
  auto drive = settings.drives.find(path.drive);
  if (drive == settings.drives.end()) return r;
  r.valid = true;
  r.host = drive->second;
  struct stat st;
  bool inDirectory = stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (path.parts.empty()) {
    r.exists = inDirectory;
    r.info = st;
    return r;
  }
  for (size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    std::string name;
    if (inDirectory) {
      r.parentIsDirectory = last;
      name = FindEntry(r.host, path.parts[i]);
    }
    if (name.empty()) {
      inDirectory = false;
      r.host += "/" + path.parts[i];
      continue;
    }
    r.host += "/" + name;
    bool found = stat(r.host.c_str(), &st) == 0;
    if (last) {
      r.exists = found;
      if (found) r.info = st;
    }
    inDirectory = found && S_ISDIR(st.st_mode);
  }
  return r;
}

internal::ResolvedPath internal::ResolveText(const char* text, size_t maxLength) {
  WindowsPath path;
  if (!ParseWindowsPath(text, &path, false, maxLength)) return ResolvedPath{};
  return Resolve(path);
}

std::string internal::RegisteredShortName(const WindowsPath& path) {
  auto it = settings.shortNames.find(UpperCase(FormatWindowsPath(path)));
  if (it == settings.shortNames.end()) return std::string();
  size_t cut = it->second.find_last_of("\\/");
  return cut == std::string::npos ? it->second : it->second.substr(cut + 1);
}

// ---- what tests set ------------------------------------------------------

void MapDrive(char letter, const std::string& hostDir) {
  std::string dir = hostDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  settings.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = dir;
}

std::string HostPath(const std::string& windowsPath) {
  internal::ResolvedPath r = internal::ResolveText(windowsPath.c_str());
  return r.valid ? r.host : std::string();
}

void SetModuleFileName(const std::string& windowsPath) { settings.moduleFileName = windowsPath; }
void FailGetCurrentDirectory(bool fails) { settings.currentDirectoryFails = fails; }

void SetTempPath(const std::string& windowsPath) { settings.tempPath = windowsPath; }

void SetShortName(const std::string& longPath, const std::string& shortPath) {
  internal::WindowsPath path;
  if (!internal::ParseWindowsPath(longPath.c_str(), &path)) {
    internal::RecordError("SetShortName: not a Windows path: " + longPath);
    return;
  }
  settings.shortNames[internal::UpperCase(internal::FormatWindowsPath(path))] = shortPath;
}

}  // namespace host

// ---- Win32 -----------------------------------------------------------------
using namespace host::internal;

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (!size) return 0;
  const std::string& name = host::settings.moduleFileName;
  DWORD n = static_cast<DWORD>(std::min<size_t>(name.size(), size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return name.size() >= size ? size : n;  // a cut name reports the buffer size
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) { return host::CopyOut(host::settings.tempPath, buffer, size); }

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  if (host::settings.currentDirectoryFails) return 0;
  return host::CopyOut(FormatWindowsPath(host::settings.currentDirectory), buffer, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  WindowsPath p;
  if (!ParseWindowsPath(path, &p)) return FALSE;
  ResolvedPath r = Resolve(p);
  if (!r.exists || !S_ISDIR(r.info.st_mode)) return FALSE;
  p.trailingSeparator = false;
  host::settings.currentDirectory = p;  // kept as written, as Windows keeps it
  return TRUE;
}

// An existing path becomes its registered short form (the longest registered
// leading part is replaced); without one it stays as written. A path that
// does not exist fails and leaves the buffer alone, which may be the input.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  WindowsPath p;
  if (!ParseWindowsPath(longPath, &p) || !Resolve(p).exists) return 0;
  std::string result = longPath;
  std::string full = FormatWindowsPath(p);
  std::string upper = UpperCase(full);
  size_t best = 0;
  for (const auto& [key, value] : host::settings.shortNames) {
    bool prefix = upper.compare(0, key.size(), key) == 0 && (upper.size() == key.size() || upper[key.size()] == '\\');
    if (prefix && key.size() > best) {
      best = key.size();
      result = value + full.substr(key.size()) + (p.trailingSeparator ? "\\" : "");
    }
  }
  return host::CopyOut(result, shortPath, size);
}
