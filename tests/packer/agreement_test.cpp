// The stub's walk against the central directory: one row per way they can
// disagree, with the words of each line the comparison must give.
#include "agreement.h"

#include <gtest/gtest.h>

namespace qelp {
namespace {

// Fills only what the comparison reads: offset, name (raw and shown alike), CRC-32 and the two
// sizes, with 20 unpacked bytes fixed, so Walked(n, o) and Listed(n, o) with the same arguments
// describe one entry alike.
WalkedEntry Walked(const std::string& name, uint64_t offset, uint32_t packed = 10, uint32_t crc = 0xABCD) {
  WalkedEntry w;
  w.offset = offset;
  w.rawName = w.name = name;
  w.header.Crc32 = crc;
  w.header.CompressedSize = packed;
  w.header.UncompressedSize = 20;
  return w;
}

// The central directory's record of an entry, with the same defaults as Walked.
CentralEntry Listed(const std::string& name, uint64_t offset, uint32_t packed = 10, uint32_t crc = 0xABCD) {
  CentralEntry c;
  c.rawName = name;
  c.localOffset = offset;
  c.crc = crc;
  c.compressedSize = packed;
  c.uncompressedSize = 20;
  return c;
}

struct Case {
  const char* name;
  std::vector<WalkedEntry> walked;
  std::vector<CentralEntry> central;
  std::vector<std::string> lines;  // a part of each expected line, in order
};

TEST(Disagreements, OneLinePerDisagreement) {
  // Packed size and CRC-32 are 0 and the descriptor flag is set, as in a streamed local header;
  // the last row pairs it with Listed's 10 and 0xABCD and still expects no line.
  WalkedEntry streamed = Walked("s", 100, 0, 0);
  streamed.header.Flags = EntryHasDescriptor;
  // Lines come in a fixed order: the count line first when the counts differ, then one line per
  // entry. Row three traces the hidden header: setup.exe's local packed size 0 sends the walk to
  // offset 139, inside the 80 bytes from 100 that the directory gives setup.exe.
  const Case cases[] = {
      {"the same entries alike", {Walked("a", 100), Walked("b", 200)}, {Listed("a", 100), Listed("b", 200)}, {}},
      {"two packages joined: the stub walks the first, the directory lists the second",
       {Walked("a", 100), Walked("b", 200)},
       {Listed("x", 5000), Listed("y", 5100)},
       {"entry 'x' at offset 5000 is none the stub walks", "entry 'y' at offset 5100 is none the stub walks",
        "entry 'a' at offset 100 is missing from the central directory",
        "entry 'b' at offset 200 is missing from the central directory"}},
      {"a local header hidden in the data of an entry whose local sizes are 0",
       {Walked("setup.exe", 100, 0), Walked("hidden.exe", 139)},
       {Listed("setup.exe", 100, 80)},
       {"the stub walks 2 entries; the central directory lists 1",
        "entry 'setup.exe' at offset 100: its local header gives another packed size than the central directory",
        "entry 'hidden.exe' at offset 139 is missing from the central directory"}},
      {"another name",
       {Walked("a.txt", 100)},
       {Listed("b.txt", 100)},
       {"entry 'a.txt' at offset 100 is named 'b.txt' in the central directory"}},
      {"another CRC-32 and packed size",
       {Walked("a", 100, 10, 1)},
       {Listed("a", 100, 11, 2)},
       {"another CRC-32, packed size than"}},
      {"another order",
       {Walked("a", 100), Walked("b", 200), Walked("c", 300)},
       {Listed("a", 100), Listed("c", 300), Listed("b", 200)},
       {"in another order than the stub walks them, first at entry 'b' at offset 200"}},
      {"an entry at an offset the walk does not reach",
       {Walked("a", 100)},
       {Listed("a", 100), Listed("b", 150)},
       {"the stub walks 1 entries; the central directory lists 2", "entry 'b' at offset 150 is none the stub walks"}},
      {"a streamed entry's sizes, left to its descriptor, are no disagreement", {streamed}, {Listed("s", 100)}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = Disagreements(c.walked, c.central);
    std::string all;
    for (const std::string& line : got) all += "\n  " + line;
    // The count is checked apart from the texts, so an extra or missing line fails even when every
    // expected part is found; all lines are printed under the row's name.
    EXPECT_EQ(got.size(), c.lines.size()) << c.name << ":" << all;
    // Goes only as far as the shorter list, and each expected text need only be a part of its
    // line.
    for (size_t i = 0; i < got.size() && i < c.lines.size(); ++i)
      EXPECT_NE(got[i].find(c.lines[i]), std::string::npos) << c.name << ":" << all;
  }
}

}  // namespace
}  // namespace qelp
