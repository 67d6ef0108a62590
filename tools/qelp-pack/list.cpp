/*
 * Builds the text that `list` prints: the package size, the signature and its problems, the stub's
 * properties, the header's settings in words, one line per entry in the stub's walk order with
 * totals, and where the walk ends. ListPackage first requires at least StubSize bytes and finds
 * the signature. It then reads the header and walks the archive through a PrefixSource that stops
 * at the signature's archiveEnd, starting the walk at the header's archiveBase. Each helper above
 * it turns one part into words.
 */
#include <cstdio>

#include "agreement.h"
#include "cp1252.h"
#include "header.h"
#include "inspect.h"
#include "signature.h"
#include "stub_resources.h"
#include "stub_walk.h"

namespace qelp {
namespace {

// Names are stored in Windows-1252, so they are converted to UTF-8 and passed through Printable
// before quoting.
std::string Quoted(const std::string& cp1252) { return "\"" + Printable(Cp1252ToUtf8(cp1252)) + "\""; }

std::string Line(const char* label, const std::string& value) {
  char text[64];
  // The label is padded to 18 columns after two spaces so that the values line up; "Caption:" (8
  // characters) gets 10 spaces.
  std::snprintf(text, sizeof text, "  %-18s", label);
  return text + value + "\n";
}

std::string DirInWords(const HeaderSettings& s) {
  if (s.dir.empty()) return "none (the current folder)";
  // The folder setting TempDirToken stands for the temporary folder and is shown as such rather
  // than quoted.
  if (s.dir == TempDirToken) return "the temporary folder (\"><\")";
  return Quoted(s.dir);
}

std::string RunInWords(const HeaderSettings& s) {
  if (s.run.empty()) return "none";
  // The program and its parameters share one string and are split at the first '|'; "setup.exe|/q"
  // lists as "setup.exe" with parameters "/q".
  const size_t bar = s.run.find('|');
  if (bar == std::string::npos) return Quoted(s.run);
  return Quoted(s.run.substr(0, bar)) + " with parameters " + Quoted(s.run.substr(bar + 1));
}

const char* OverwriteInWords(Overwrite o) {
  // Any value other than Always or Never reads as "ask".
  return o == Overwrite::Always ? "always" : o == Overwrite::Never ? "never" : "ask";
}

std::string HeaderInWords(const PackageStart& start) {
  // Without a header, no setting lines are printed.
  if (!start.hasHeader)
    return "Header: none; the archive begins at " + std::to_string(start.archiveBase) +
           " and every setting has its default\n";
  const HeaderSettings& s = start.settings;
  char flags[8];
  // Two hex digits, so flags 5 prints as "0x05".
  std::snprintf(flags, sizeof flags, "0x%02X", start.flags);
  std::string out = std::string("Header: flags ") + flags + ", archive at " + std::to_string(start.archiveBase) + "\n";
  out += Line("Caption:", s.caption.empty() ? "none" : Quoted(s.caption));
  out += Line("Folder:", DirInWords(s));
  out += Line("Run command:", RunInWords(s));
  out += Line("Run check box:", s.showRunCheckbox ? "shown" : "hidden");
  out += Line("File selection:", s.offerSelection ? "offered" : "not offered");
  out += Line("Overwrite choice:", std::string(s.hideOverwrite ? "hidden" : "shown") + ", starting at " +
                                       OverwriteInWords(s.overwrite));
  return out;
}

std::string EntryLine(const WalkedEntry& e) {
  char text[96];
  // Method, then the sizes right-aligned in 10 columns, then "yes" when the entry's EntryEncrypted
  // flag bit is set.
  std::snprintf(text, sizeof text, "  %-9s %10u %10u  %-9s  ", MethodName(e.header.Method).c_str(),
                e.header.UncompressedSize, e.header.CompressedSize, e.header.Flags & EntryEncrypted ? "yes" : "no");
  return text + Printable(Cp1252ToUtf8(e.name)) + "\n";
}

}  // namespace

std::string ListPackage(const ByteSource& file, const std::string& path, std::vector<std::string>* problems) {
  if (file.Size() < StubSize)
    throw Failure(path + ": " + std::to_string(file.Size()) + " bytes, shorter than the " +
                  std::to_string(StubSize) + "-byte stub: no package");
  std::string out = "Package: " + std::to_string(file.Size()) + " bytes\n";
  const Signature signature = FindSignature(file);
  out += "Signature: " + SignatureInWords(signature) + "\n";
  for (const std::string& problem : signature.problems) out += "  problem: " + problem + "\n";
  out += "Stub:\n";
  for (const auto& [label, value] : StubProperties(file)) out += Line(label.c_str(), value);
  // Header reading and the walk see only the first archiveEnd bytes, so bytes past that point are
  // not treated as part of the archive.
  const PrefixSource package(file, signature.archiveEnd);
  const PackageStart start = ReadPackageStart(package);
  out += HeaderInWords(start);
  const Walk walk = WalkArchive(package, start.archiveBase);
  out += "Entries, in the order the stub walks them:\n";
  out += "  Method          Size     Packed  Encrypted  Name\n";
  // The totals are kept in 64 bits, so summing many 32-bit entry sizes does not wrap.
  uint64_t size = 0, packed = 0;
  for (const WalkedEntry& e : walk.entries) {
    out += EntryLine(e);
    size += e.header.UncompressedSize;
    packed += e.header.CompressedSize;
  }
  out += std::to_string(walk.entries.size()) + " entries, " + std::to_string(size) + " bytes, packed " +
         std::to_string(packed) + "\n";
  out += "The walk ends at " + walk.EndInWords() + ".\n";
  // The central-directory comparison runs only when the caller asks for it, and it is told whether
  // a signature is present.
  if (problems) *problems = CentralDirectoryProblems(package, walk, path, signature.present);
  return out;
}

}  // namespace qelp
