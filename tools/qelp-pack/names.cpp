/*
 * Checks Windows-1252 entry names against Windows' file-name rules and finds names that would
 * clash once case is ignored. NameProblem first checks the whole name (empty, too long, NUL,
 * trailing or leading separator, drive, colon). It then splits the name at both '/' and '\\' and
 * checks each component with ComponentProblem, which in turn asks IsDeviceName. NameClashes keeps
 * two maps across calls, folded file names and folded directory prefixes, each holding the first
 * name that introduced it, so Add is called once per entry in packing order.
 */
#include "names.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "cp1252.h"

namespace qelp {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Empty parts are kept, so "a//b" gives "a", "", "b" and the empty one is rejected later. The loop
// runs to i == size so that the last part is added.
std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Windows opens a device, not a file, for these base names, whatever the
// extension and in any case; ¹ ² ³ count as digits there.
bool IsDeviceName(std::string_view component) {
  // The base runs to the first dot with trailing spaces dropped: "con .txt" gives "CON",
  // "lpt1.log" gives "LPT1".
  std::string base(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kPlain) {
    if (base == d) return true;
  }
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    const uint8_t n = static_cast<uint8_t>(base[3]);
    // 0xB9, 0xB2 and 0xB3 are those superscript digits as Windows-1252 bytes.
    return (n >= '1' && n <= '9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
  }
  return false;
}

std::string ComponentProblem(std::string_view c) {
  if (c.empty()) return "has an empty path component";
  if (c == "..") return "climbs out of the target folder with '..'";
  if (c == ".") return {};  // Windows takes "a\.\b" for "a\b"
  for (char ch : c) {
    const uint8_t b = static_cast<uint8_t>(ch);
    // Bytes below 0x20 are control characters.
    if (b < 0x20) return "holds a control character";
    if (std::string_view("<>\"|?*").find(ch) != std::string_view::npos)
      return std::string("holds '") + ch + "', which Windows does not allow in names";
  }
  // "a." or "a " would lose its last character on Windows.
  if (c.back() == '.' || c.back() == ' ') return "has a component ending in a dot or a space, which Windows drops";
  if (IsDeviceName(c)) return "names the Windows device " + Cp1252ToUtf8(c.substr(0, c.find('.')));
  return {};
}

}  // namespace

std::string NameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  // The length is counted in Windows-1252 bytes.
  if (name.size() > kMaxNameBytes)
    return "is " + std::to_string(name.size()) + " bytes long (at most " + std::to_string(kMaxNameBytes) + ")";
  if (name.find('\0') != std::string_view::npos) return "holds a NUL byte";
  // The trailing check comes first, so "/" reports a directory entry.
  if (IsSeparator(name.back())) return "is a directory entry";
  if (IsSeparator(name.front())) return "is an absolute path";
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return "starts with a drive";
  // Any colon left after the drive check is rejected, for example "a.txt:s".
  if (name.find(':') != std::string_view::npos) return "holds a colon";
  const std::vector<std::string_view> components = Components(name);
  for (std::string_view c : components) {
    std::string problem = ComponentProblem(c);
    if (!problem.empty()) return problem;
  }
  // Components always yields at least one part, so back() exists; a "." is allowed inside a name
  // but not at its end.
  if (components.back() == ".") return "ends in a '.' component";
  return {};
}

std::string NameClashes::Add(const std::string& name) {
  // The key is folded and has backslashes turned into slashes, so "A\\b" and "a/B" meet.
  std::string key = FoldCaseCp1252(name);
  for (char& c : key) c = c == '\\' ? '/' : c;
  if (auto f = files_.find(key); f != files_.end()) return f->second;
  if (auto d = dirs_.find(key); d != dirs_.end()) return d->second;
  // Every prefix before a '/' is a directory. Example: after "a", adding "a/b" finds "a" among the
  // files; after "a/b", adding "a" finds dirs_["a"] above and returns "a/b". emplace keeps the
  // first name given.
  for (size_t i = key.find('/'); i != std::string::npos; i = key.find('/', i + 1)) {
    const std::string dir = key.substr(0, i);
    if (auto f = files_.find(dir); f != files_.end()) return f->second;
    dirs_.emplace(dir, name);
  }
  // A name is recorded only when it clashes with nothing.
  files_.emplace(key, name);
  return {};
}

}  // namespace qelp
