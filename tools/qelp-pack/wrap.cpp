// --zip: an existing archive becomes the package's archive. Entry data is
// copied as it is; what the stub cannot walk is rewritten (data
// descriptors behind plain entries, directory entries); what it cannot
// extract is refused with the reason.
#include <memory>

#include "cp1252.h"
#include "pack.h"
#include "verify.h"
#include "stub_walk.h"
#include "zipreader.h"

namespace qelp {
namespace {

// Why the stub could not extract `e` whatever the packer did, or empty.
std::string Unconvertible(const CentralEntry& e, bool encrypting) {
  if (e.zip64) return "has Zip64 sizes; the stub reads 32-bit sizes only";
  if (e.method == kAesMethod || (e.flags & kFlagStrongEncryption))
    return "is AES or strongly encrypted; the stub knows the traditional encryption only";
  if (e.method != MethodStored && e.method != MethodDeflated)
    return "is compressed with " + MethodName(e.method) + "; the stub extracts stored and deflated entries only";
  if ((e.flags & EntryEncrypted) && encrypting) return "is encrypted already; --password cannot encrypt it again";
  return {};
}

// "./a/./b" as "a/b": tar-like writers put "./" in front of every name.
std::string WithoutDotComponents(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part != "." || end == name.size()) out += name.substr(start, end + 1 - start);
    start = end + 1;
  }
  return out;
}

uint64_t DataOffset(const ByteSource& archive, const CentralEntry& e, const std::string& label) {
  const Bytes h = archive.Read(e.localOffset, LocalHeaderSize, label + ": its local header");
  if (Get32(h.data()) != LocalHeaderSignature)
    throw Failure(label + ": no local header at offset " + std::to_string(e.localOffset));
  const LocalHeader local = ParseLocalHeader(h.data());
  return e.localOffset + LocalHeaderSize + local.NameLength + local.ExtraLength;
}

// The entry's stored form as it goes in: its data copied, verified first
// unless encrypted (without its password it cannot be).
PlannedEntry CopiedEntry(const std::shared_ptr<const FileSource>& archive, const CentralEntry& e, uint64_t dataOffset,
                         const std::string& label) {
  PlannedEntry p;
  p.copy = true;
  p.label = label;
  p.size = e.compressedSize;
  p.entry.method = e.method;
  p.entry.dosTime = e.modTime;
  p.entry.dosDate = e.modDate;
  p.entry.crc = e.crc;
  p.entry.uncompressedSize = e.uncompressedSize;
  // The check byte was made for this flag word: with bit 3 it is the
  // time's high byte, and the entry keeps its data descriptor.
  if (e.flags & EntryEncrypted) p.entry.flags = e.flags & (EntryEncrypted | EntryHasDescriptor);
  const EntryData data{dataOffset, e.compressedSize, e.method, e.uncompressedSize, e.crc};
  p.open = [archive, data, label, encrypted = (e.flags & EntryEncrypted) != 0] {
    if (!encrypted) {
      const std::string problem = DataProblem(*archive, data);
      if (!problem.empty()) throw Failure(label + ": " + problem);
    }
    return std::make_unique<SliceSource>(archive, data.offset, data.compressedSize);
  };
  return p;
}

}  // namespace

std::vector<PlannedEntry> PlanWrap(const std::string& path, bool encrypting, Reporter& reporter,
                                   std::optional<int64_t> latest, std::optional<CodePage> codePage,
                                   std::set<CodePage>* pagesUsed) {
  const auto archive = std::make_shared<const FileSource>(path);
  const auto dir = ReadCentralDirectory(*archive, path);
  if (!dir) throw Failure(path + ": no ZIP archive (no end of central directory record)");
  std::vector<PlannedEntry> plan;
  for (const CentralEntry& e : dir->entries) {
    const std::string utf8 = WithoutDotComponents(e.NameUtf8(codePage));
    if (const auto page = e.NameCodePage(codePage); page && pagesUsed) pagesUsed->insert(*page);
    const std::string label = path + ": " + Printable(utf8);
    if (e.IsDirectory()) {
      reporter.Note("leaving out the folder entry " + label + " (folders are made as their files need them)");
      continue;
    }
    const std::string why = Unconvertible(e, encrypting);
    if (!why.empty()) throw Failure(label + " " + why);
    PlannedEntry p = CopiedEntry(archive, e, DataOffset(*archive, e, label), label);
    p.entry.name = CheckedName(utf8, path);
    p.utf8Name = utf8;
    if (latest) ClampDosTime(*latest, &p.entry.dosTime, &p.entry.dosDate);
    plan.push_back(std::move(p));
  }
  return plan;
}

}  // namespace qelp
