// Everything that keeps the stub from extracting an entry, found the way
// the stub meets it, and where the walk and the central directory (which
// other ZIP tools read) disagree.
#include "agreement.h"
#include "cp1252.h"
#include "elevation.h"
#include "header.h"
#include "inspect.h"
#include "names.h"
#include "signature.h"
#include "stub_resources.h"
#include "verify.h"
#include "stub_walk.h"

namespace qelp {
namespace {

// Nothing to check when the package has no header. Texts over the block's limit and a file that
// ends inside the header are reported separately and can both appear.
void CheckHeader(const PackageStart& start, std::vector<std::string>& problems) {
  if (!start.hasHeader) return;
  if (start.textBytes > kMaxAllTextBytes)
    problems.push_back("the header's texts take " + std::to_string(start.textBytes) + " bytes; the block holds " +
                       std::to_string(kMaxAllTextBytes) + ", so the stub reads the rest from the archive");
  if (start.textsCutShort) problems.push_back("the file ends inside the header");
}

// Why the stub could not extract the entry as the walk met it; the data
// is verified only where the stub would get as far as decoding it.
std::vector<std::string> EntryProblems(const ByteSource& package, const WalkedEntry& e) {
  const LocalHeader& h = e.header;
  std::vector<std::string> problems;
  // The name is cut at its first NUL, as the stub cuts it. A length difference means a NUL was
  // inside.
  const std::string raw = e.rawName.substr(0, e.rawName.find('\0'));
  if (raw.size() != e.rawName.size()) problems.push_back("its name holds a NUL byte, where the stub cuts it");
  // A folder entry makes its folder; a name the stub cut is judged as stored.
  const bool folder = !raw.empty() && (raw.back() == '/' || raw.back() == '\\') && h.UncompressedSize == 0;
  // A refused name of at least kMaxNameBytes is judged by its stored bytes up to the NUL. Other
  // names are judged by the converted name.
  const bool cut = e.nameRefused && e.name.size() >= kMaxNameBytes;
  const std::string nameProblem = folder ? "" : NameProblem(cut ? raw : e.name);
  if (!nameProblem.empty()) {
    problems.push_back("the name " + nameProblem);
  } else if (e.nameRefused) {
    problems.push_back("the name is UTF-8 that Windows-1252 cannot spell: the stub refuses it");
  }
  // Marks where the method and size problems start, so they can be told apart from name problems
  // when deciding whether to look at the data.
  const size_t before = problems.size();
  if (h.Method == kAesMethod || (h.Flags & kFlagStrongEncryption))
    problems.push_back("is AES or strongly encrypted; the stub knows the traditional encryption only");
  else if (h.Method != MethodStored && h.Method != MethodDeflated)
    problems.push_back("is compressed with " + MethodName(h.Method) + "; the stub extracts stored and deflated entries only");
  if (h.CompressedSize == 0xFFFFFFFF || h.UncompressedSize == 0xFFFFFFFF)
    problems.push_back("has Zip64 sizes; the stub reads 32-bit sizes only");
  if (SizesOnlyInDescriptor(h))
    problems.push_back("leaves its CRC-32 and sizes to a data descriptor; the stub needs them in the local header");
  // Any method or size problem, or encryption, ends the check here and the data is not decoded.
  if (problems.size() > before || (h.Flags & EntryEncrypted)) return problems;
  // Example: data at 1000 with packed size 500 in a 1400-byte file runs past the end. The data is
  // only decoded when it fits.
  if (e.dataOffset + h.CompressedSize > package.Size()) {
    problems.push_back("its data runs past the end of the file");
    return problems;
  }
  // DataProblem decodes the span with the given method and checks the size and CRC-32; an empty
  // result means the data is fine.
  const std::string dataProblem =
      DataProblem(package, {e.dataOffset, h.CompressedSize, h.Method, h.UncompressedSize, h.Crc32});
  if (!dataProblem.empty()) problems.push_back(dataProblem);
  return problems;
}

}  // namespace

// Problems accumulate in the order the stub meets them. A file shorter than the stub stops at
// once, since nothing after it can be located; every later step still runs when an earlier one
// found a problem.
std::vector<std::string> CheckPackage(const ByteSource& file, const std::string& path) {
  std::vector<std::string> problems;
  if (file.Size() < StubSize) {
    problems.push_back("the file is " + std::to_string(file.Size()) + " bytes, shorter than the " +
                       std::to_string(StubSize) + "-byte stub");
    return problems;
  }
  // An oversize file is reported but still checked.
  if (file.Size() > kMaxPackageSize)
    problems.push_back("the file is " + std::to_string(file.Size()) + " bytes; the stub reads packages below 2 GiB only");
  const Signature signature = FindSignature(file);
  problems.insert(problems.end(), signature.problems.begin(), signature.problems.end());
  // A signed package's archive ends where the certificate table starts.
  const PrefixSource package(file, signature.archiveEnd);
  const PackageStart start = ReadPackageStart(package);
  CheckHeader(start, problems);
  const Walk walk = WalkArchive(package, start.archiveBase);
  // A walk that stopped at an empty name is left out of this message even with no entries.
  if (walk.entries.empty() && walk.end != WalkEnd::kEmptyName)
    problems.push_back("no entry at the archive's start (offset " + std::to_string(start.archiveBase) +
                       "): the stub reports \"Archiv kann nicht gelesen werden .\"");
  NameClashes clashes;
  for (const WalkedEntry& e : walk.entries) {
    for (const std::string& problem : EntryProblems(package, e)) problems.push_back(EntryLabel(e) + ": " + problem);
    // Add returns the earlier name that maps to the same Windows path, or an empty string for the
    // first of its kind.
    const std::string earlier = clashes.Add(e.name);
    if (!earlier.empty())
      problems.push_back(EntryLabel(e) + ": the same file or folder on Windows as '" + Printable(Cp1252ToUtf8(earlier)) + "'");
  }
  // A walk that ended somewhere other than a clean end is reported once, after the entry problems.
  if (!walk.EndsCleanly()) problems.push_back("the walk stops at " + walk.EndInWords());
  // `signature.present` tells the reader to look for the end record right before the certificate
  // table.
  const std::vector<std::string> central = CentralDirectoryProblems(package, walk, path, signature.present);
  problems.insert(problems.end(), central.begin(), central.end());
  return problems;
}

}  // namespace qelp
