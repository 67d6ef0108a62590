/*
 * Reads and rewrites the execution level in a manifest's requestedExecutionLevel element, and
 * judges whether a folder takes administrator rights to write in. FindLevel locates the level
 * attribute's quoted value and the spaces behind it. ExecutionLevel reads that value, and
 * WithExecutionLevel splices a new one in, using those spaces to keep the length.
 * FolderNeedsAdministrator reduces a drive path to upper-level folders through AbsoluteFolders,
 * and ElevationWarning pairs it with the level a package asks for.
 */
#include "elevation.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "cp1252.h"

namespace qelp {
namespace {

constexpr char kElement[] = "<requestedExecutionLevel";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the level attribute's value is in the manifest, and the blanks
// behind its closing quote.
struct LevelAttribute {
  size_t valueAt = 0;
  size_t valueEnd = 0;  // the closing quote
  size_t blanksEnd = 0;
};

std::optional<LevelAttribute> FindLevel(const std::string& m) {
  const size_t element = m.find(kElement);
  if (element == std::string::npos) return std::nullopt;
  const size_t close = m.find('>', element);
  // Only "level" inside this element counts: the search starts past its name and stops at its
  // first '>'. With no '>' at all, close is npos and the search runs to the end of the manifest.
  for (size_t at = m.find("level", element + sizeof kElement - 1); at < close; at = m.find("level", at + 1)) {
    // A blank must come before "level", so names that merely end in "level" are passed over. at -
    // 1 stays inside the element, since at lies past the element's name.
    if (!Blank(m[at - 1])) continue;
    size_t p = at + 5;
    while (p < close && Blank(m[p])) ++p;
    if (p >= close || m[p] != '=') continue;
    for (++p; p < close && Blank(m[p]);) ++p;
    if (p >= close || (m[p] != '"' && m[p] != '\'')) continue;
    LevelAttribute a;
    a.valueAt = p + 1;
    a.valueEnd = m.find(m[p], a.valueAt);
    if (a.valueEnd >= close) return std::nullopt;
    // Only spaces count as room for a longer level; a tab or a newline behind the quote ends the
    // run.
    for (a.blanksEnd = a.valueEnd + 1; a.blanksEnd < close && m[a.blanksEnd] == ' ';) ++a.blanksEnd;
    return a;
  }
  return std::nullopt;
}

// The folders of an absolute path ("C:\a\b" gives a, b), with "." and
// ".." resolved as Windows does; empty for a drive's root; nothing for
// a relative path.
std::optional<std::vector<std::string>> AbsoluteFolders(const std::string& dir) {
  // `| 0x20` lowers an ASCII letter, so "C:" and "c:" both pass as a drive.
  const bool drive = dir.size() >= 3 && ((dir[0] | 0x20) >= 'a' && (dir[0] | 0x20) <= 'z') && dir[1] == ':';
  if (!drive || (dir[2] != '\\' && dir[2] != '/')) return std::nullopt;
  std::vector<std::string> folders;
  std::string part;
  // The loop runs one past the end, so the last part is also flushed. For "C:\a\b" the parts are a
  // and b.
  for (size_t i = 3; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '\\' && dir[i] != '/') {
      part += dir[i];
      continue;
    }
    if (part == "..") {
      // A ".." at the drive's root stays at the root, so "C:\..\Windows" gives WINDOWS.
      if (!folders.empty()) folders.pop_back();
    } else if (!part.empty() && part != ".") {
      // Folding the case lets FolderNeedsAdministrator compare with one spelling of each name.
      folders.push_back(FoldCaseCp1252(part));
    }
    part.clear();
  }
  return folders;
}

}  // namespace

std::string ExecutionLevel(const Bytes& manifest) {
  const std::string m(manifest.begin(), manifest.end());
  const auto a = FindLevel(m);
  // Empty also when the element is there but carries no quoted level.
  return a ? m.substr(a->valueAt, a->valueEnd - a->valueAt) : "";
}

Bytes WithExecutionLevel(const Bytes& manifest, const std::string& level) {
  const std::string m(manifest.begin(), manifest.end());
  const auto a = FindLevel(m);
  if (!a) throw Failure("the stub's manifest asks for no execution level that could be replaced");
  const size_t blanks = a->blanksEnd - a->valueEnd - 1;
  const size_t room = a->valueEnd - a->valueAt + blanks;
  // A blank stays between the level and the attribute behind it.
  const size_t kept = std::max(blanks > 0 ? size_t{1} : 0, room > level.size() ? room - level.size() : 0);
  const std::string out =
      m.substr(0, a->valueAt) + level + m[a->valueEnd] + std::string(kept, ' ') + m.substr(a->blanksEnd);
  return Bytes(out.begin(), out.end());
}

bool FolderNeedsAdministrator(const std::string& dir) {
  const auto folders = AbsoluteFolders(dir);
  if (!folders) return false;
  // A drive's root, such as "D:\" or "D:\a\..", takes administrator rights on any drive.
  if (folders->empty()) return true;
  // Beyond the root, only drive C is checked. "D:\Program Files\x" does not count.
  if ((dir[0] | 0x20) != 'c') return false;
  const std::string& top = folders->front();
  return top == "PROGRAM FILES" || top == "PROGRAM FILES (X86)" || top == "WINDOWS";
}

std::string ElevationWarning(const std::string& dir, const std::string& level) {
  // Only requireAdministrator silences the warning; a package asking for highestAvailable is still
  // warned about.
  if (level == kRequireAdministrator || !FolderNeedsAdministrator(dir)) return "";
  return "the folder offered, \"" + Printable(Cp1252ToUtf8(dir)) +
         "\", takes administrator rights to write in, and the package asks for none: extracting there fails "
         "unless the user starts it as administrator (pack it with --elevate)";
}

}  // namespace qelp
