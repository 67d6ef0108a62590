/*
 * Compares the entries the stub walks, found through their local headers, with the central
 * directory that other ZIP tools read, and states each difference as a sentence. Disagreements
 * pairs the two lists by local header offset. It reports entries only one side has, field
 * differences for each pair, and the first place where the central order departs from the walk
 * order. CentralDirectoryProblems reads the directory first and returns a single line instead when
 * there is none or reading it throws.
 */
#include "agreement.h"

#include <map>

#include "cp1252.h"

namespace qelp {
namespace {

// Central names are shown through their UTF-8 form. Walked names go through EntryLabel, which
// converts from Windows-1252.
std::string CentralLabel(const CentralEntry& c) {
  return "'" + Printable(c.NameUtf8()) + "' at offset " + std::to_string(c.localOffset);
}

// The fields of the local header that differ from the central one.
std::string DifferingFields(const LocalHeader& h, const CentralEntry& c) {
  // The fields are joined in a fixed order; a differing CRC-32 and size give "CRC-32, size".
  std::string fields;
  const auto add = [&fields](bool differs, const char* name) {
    if (differs) fields += (fields.empty() ? "" : ", ") + std::string(name);
  };
  add(h.Crc32 != c.crc, "CRC-32");
  add(h.CompressedSize != c.compressedSize, "packed size");
  add(h.UncompressedSize != c.uncompressedSize, "size");
  return fields;
}

void CompareEntry(const WalkedEntry& w, const CentralEntry& c, std::vector<std::string>& out) {
  // Raw name bytes are compared, so the same text stored under different encodings counts as a
  // different name.
  if (w.rawName != c.rawName)
    out.push_back(EntryLabel(w) + " is named '" + Printable(c.NameUtf8()) +
                  "' in the central directory: other ZIP tools show that name");
  // A descriptor entry's sizes are not in its local header; `check` and
  // `test` say the stub cannot extract it.
  const std::string fields = DifferingFields(w.header, c);
  if (!fields.empty() && !SizesOnlyInDescriptor(w.header))
    out.push_back(EntryLabel(w) + ": its local header gives another " + fields +
                  " than the central directory; the stub goes by the local header");
}

}  // namespace

// Without a central directory to compare with, such an entry still shows
// by its zero CRC-32 and packed size.
bool SizesOnlyInDescriptor(const LocalHeader& h) {
  // The flag alone is not enough: a descriptor entry that also fills in its local CRC-32 and
  // packed size is judged by its header like any other.
  return (h.Flags & EntryHasDescriptor) && h.Crc32 == 0 && h.CompressedSize == 0;
}

std::string EntryLabel(const WalkedEntry& e) {
  return "entry '" + Printable(Cp1252ToUtf8(e.name)) + "' at offset " + std::to_string(e.offset);
}

std::vector<std::string> Disagreements(const std::vector<WalkedEntry>& walked,
                                       const std::vector<CentralEntry>& central) {
  std::vector<std::string> out;
  // The count mismatch comes first, and the entry-by-entry findings still follow it.
  if (walked.size() != central.size())
    out.push_back("the stub walks " + std::to_string(walked.size()) + " entries; the central directory lists " +
                  std::to_string(central.size()));
  std::map<uint64_t, size_t> byOffset;  // walked entries not yet met in the directory
  // emplace keeps the first walked entry for a repeated offset. Each match is erased, so a second
  // central entry at the same offset is reported as not walked.
  for (size_t i = 0; i < walked.size(); ++i) byOffset.emplace(walked[i].offset, i);
  // lastMatched is the walk index of the previous match. Matching walk indices 0, 2, 1 sets
  // inOrder false at index 1, and the entry at walk index 1 is named. Later departures are not
  // reported.
  size_t lastMatched = 0;
  bool inOrder = true;
  std::string firstOutOfOrder;
  for (const CentralEntry& c : central) {
    const auto found = byOffset.find(c.localOffset);
    if (found == byOffset.end()) {
      out.push_back("the central directory's entry " + CentralLabel(c) +
                    " is none the stub walks: the stub does not extract it");
      continue;
    }
    const WalkedEntry& w = walked[found->second];
    if (found->second < lastMatched && inOrder) {
      inOrder = false;
      firstOutOfOrder = EntryLabel(w);
    }
    lastMatched = found->second;
    CompareEntry(w, c, out);
    byOffset.erase(found);
  }
  // Whatever is left was never matched, and it comes out in offset order because the map is
  // ordered.
  for (const auto& [offset, index] : byOffset)
    out.push_back(EntryLabel(walked[index]) + " is missing from the central directory: other ZIP tools do not show it");
  if (!inOrder)
    out.push_back("the central directory lists the entries in another order than the stub walks them, first at " +
                  firstOutOfOrder);
  return out;
}

std::vector<std::string> CentralDirectoryProblems(const ByteSource& package, const Walk& walk, const std::string& path,
                                                  bool padded) {
  // Reading may throw a Failure, and its message becomes the only problem. `padded` only picks the
  // wording when no end record is found.
  try {
    const auto dir = ReadCentralDirectory(package, path, padded);
    if (dir) return Disagreements(walk.entries, dir->entries);
    return {padded ? "no end of central directory record right before the certificate table: other ZIP tools "
                     "cannot open the package"
                   : "no end of central directory record: other ZIP tools cannot open the package"};
  } catch (const Failure& f) {
    return {f.what()};
  }
}

}  // namespace qelp
