// Entry names as the list shows them and the extraction creates them: the
// stored bytes, a UTF-8 name converted to the ANSI code page, or the UTF-8
// form of the Unicode path extra field where it belongs to the name.
#include "archive/entry_name.h"

#include <zlib.h>

#include "archive/crc32.h"
#include "crc_tables.h"
#include "stub_test_support.h"

namespace {

// The Unicode path extra field for `utf8`, stating the CRC-32 of `field`.
std::string UnicodePath(const std::string& field, const std::string& utf8) {
  uint32_t crc =
      static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(field.data()), static_cast<uInt>(field.size())));
  ByteWriter w;
  w.u16(UnicodePathExtraId).u16(static_cast<uint16_t>(UnicodePathHeaderSize + utf8.size()));
  w.u8(UnicodePathVersion).u32(crc).raw(utf8);
  return std::string(w.bytes.begin(), w.bytes.end());
}

// An extra field that other writers put first: Info-ZIP's timestamps.
const std::string kTimestamps("UT\x05\x00\x03\x00\x00\x00\x00", 9);

struct NameCase {
  const char* name;
  std::string field;
  std::string extra;
  uint16_t flags;
  int codePage;
  std::string listed;
  bool refused;
};

const NameCase kNames[] = {
    {"an unflagged name is the code page's bytes",
     "\xDC"
     "bersicht.txt",
     "", 0, 1252,
     "\xDC"
     "bersicht.txt",
     false},
    {"a UTF-8 name in Windows-1252",
     "\xC3\x9C"
     "bersicht.txt",
     "", EntryNameIsUtf8, 1252,
     "\xDC"
     "bersicht.txt",
     false},
    {"a UTF-8 name in Windows-1251", "\xD0\x9F\xD1\x80\xD0\xB8.txt", "", EntryNameIsUtf8, 1251, "\xCF\xF0\xE8.txt",
     false},
    {"a UTF-8 name the code page cannot hold is refused", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "", EntryNameIsUtf8, 1252,
     "??.txt", true},
    {"a fullwidth solidus never becomes a separator",
     "a\xEF\xBC\x8F"
     "b.txt",
     "", EntryNameIsUtf8, 1252, "a?b.txt", true},
    {"a fullwidth full stop never becomes a dot", "\xEF\xBC\x8E\xEF\xBC\x8E/x", "", EntryNameIsUtf8, 1252, "??/x",
     true},
    {"malformed UTF-8 is refused", "bad\xC3(.txt", "", EntryNameIsUtf8, 1252, "bad\xC3(.txt", true},
    {"an overlong UTF-8 encoding of a slash is refused",
     "a\xC0\xAF"
     "b",
     "", EntryNameIsUtf8, 1252,
     "a\xC0\xAF"
     "b",
     true},
    {"the Unicode path shows a 1252 name right on 1251", "5\x80.txt", UnicodePath("5\x80.txt", "5\xE2\x82\xAC.txt"), 0,
     1251, "5\x88.txt", false},
    {"the Unicode path is found behind other extra blocks", "5\x80.txt",
     kTimestamps + UnicodePath("5\x80.txt", "5\xE2\x82\xAC.txt"), 0, 1251, "5\x88.txt", false},
    {"a Unicode path the code page lacks leaves the stored name", "\xDC.txt", UnicodePath("\xDC.txt", "\xC3\x9C.txt"),
     0, 1251, "\xDC.txt", false},
    {"a stale Unicode path (another name's CRC) is ignored", "new.txt", UnicodePath("old.txt", "old.txt"), 0, 1252,
     "new.txt", false},
    {"a Unicode path block cut by the field's end is ignored", "a.txt", UnicodePath("a.txt", "b.txt").substr(0, 12), 0,
     1252, "a.txt", false},
    {"a name longer than 255 characters is cut and refused", std::string(300, 'n'), "", 0, 1252, std::string(255, 'n'),
     true},
    {"300 UTF-8 bytes of 150 letters fit",
     [] {
       std::string s;
       for (int i = 0; i < 150; ++i) s += "\xC3\xA9";
       return s;
     }(),
     "", EntryNameIsUtf8, 1252, std::string(150, '\xE9'), false},
};

class EntryNameTest : public StubTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(EntryNameTest, DecodesToWhatTheListShows) {
  const NameCase& c = GetParam();
  host::SetAnsiCodePage(c.codePage);
  EntryName name =
      DecodeEntryName(TestCrcTables(), c.field.data(), static_cast<uint16_t>(c.field.size()),
                      reinterpret_cast<const uint8_t*>(c.extra.data()), static_cast<uint16_t>(c.extra.size()), c.flags);
  EXPECT_EQ(std::string(name.text.s, name.text.len), c.listed);
  EXPECT_EQ(name.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(Names, EntryNameTest, ::testing::ValuesIn(kNames), CaseName());

}  // namespace
