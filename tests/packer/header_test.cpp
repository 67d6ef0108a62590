/*
 * Tests BuildHeader and ReadPackageStart, which builds and reads back a package's 256-byte
 * settings block. The block starts with the magic "ZXK", a flags byte, and three length bytes for
 * caption, directory and run command. Those texts follow back to back, with zero padding after
 * them. The tests check each option's flag bit, where the texts go and their limits, round trips,
 * and how reading treats odd flags, a wrong magic and texts that run past the block.
 */
#include <gtest/gtest.h>

#include "header.h"
#include "zip_builder.h"

namespace qelp {
namespace {

// One table row: a label for failure messages, the settings, and the flags byte those settings
// must give.
struct HeaderCase {
  const char* name;
  HeaderSettings settings;
  uint8_t flags;
};

HeaderSettings With(void (*change)(HeaderSettings&)) {
  HeaderSettings s;
  change(s);
  return s;
}

// One row per option: the flags byte it gives, from the defaults (run check
// box shown, selection offered, overwrite choice shown, ask).
const HeaderCase kHeaderCases[] = {
    {"defaults", HeaderSettings{}, 0x03},
    {"hide-run-checkbox", With([](HeaderSettings& s) { s.showRunCheckbox = false; }), 0x02},
    {"no-selection", With([](HeaderSettings& s) { s.offerSelection = false; }), 0x01},
    {"hide-overwrite", With([](HeaderSettings& s) { s.hideOverwrite = true; }), 0x07},
    {"overwrite always", With([](HeaderSettings& s) { s.overwrite = Overwrite::Always; }), 0x0B},
    {"overwrite never", With([](HeaderSettings& s) { s.overwrite = Overwrite::Never; }), 0x13},
    {"everything off", With([](HeaderSettings& s) {
       // This clears bits 0x01 and 0x02, sets 0x04 for hiding and sets 0x10 for never, giving
       // 0x14.
       s.showRunCheckbox = s.offerSelection = false;
       s.hideOverwrite = true;
       s.overwrite = Overwrite::Never;
     }), 0x14},
};

TEST(Header, FlagsPerOption) {
  for (const HeaderCase& c : kHeaderCases) {
    const auto block = BuildHeader(c.settings);
    // The flags byte sits right after the three magic bytes.
    EXPECT_EQ(block[3], c.flags) << c.name;
    EXPECT_EQ(std::string(block.begin(), block.begin() + 3), "ZXK") << c.name;
  }
}

TEST(Header, TextsFollowEachOtherAfterTheLengths) {
  HeaderSettings s;
  s.caption = "Cap";
  s.dir = TempDirToken;
  s.run = "><setup.exe|/s";
  const auto block = BuildHeader(s);
  // The lengths are caption 3, directory token 2 and run command 14; the 19 text bytes then follow
  // from byte 7 with no separator between them.
  EXPECT_EQ(block[4], 3);
  EXPECT_EQ(block[5], 2);
  EXPECT_EQ(block[6], 14);
  EXPECT_EQ(std::string(block.begin() + 7, block.begin() + 7 + 19), "Cap><><setup.exe|/s");
  // Everything after the texts, up to the end of the block, is zero.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 7 + 19, block.end()), std::vector<uint8_t>(block.size() - 7 - 19, 0));
}

TEST(Header, TextsThatFitTheBlockExactly) {
  HeaderSettings s;
  s.caption = std::string(200, 'c');
  s.run = std::string(49, 'r');  // 7 + 200 + 49 = 256
  const auto block = BuildHeader(s);
  // Byte 255, the block's last, holds the run command's last character, so exactly 256 bytes fit
  // with nothing cut.
  EXPECT_EQ(block[255], 'r');
}

// Each length must fit its byte (at most 255), and all three texts together must fit the 249 bytes
// behind the 7-byte start; 200 + 50 = 250 is one too many.
TEST(Header, RefusesTextsThatDoNotFit) {
  struct Case {
    const char* name;
    size_t caption, dir, run;
    const char* message;
  } cases[] = {
      {"caption over 255", 256, 0, 0, "the caption is 256 bytes"},
      {"directory over 255", 0, 256, 0, "the directory is 256 bytes"},
      {"run command over 255", 0, 0, 256, "the run command is 256 bytes"},
      {"together past the block", 200, 0, 50, "take 250 bytes together"},
      {"three of 100", 100, 100, 100, "take 300 bytes together"},
  };
  for (const Case& c : cases) {
    HeaderSettings s;
    s.caption.assign(c.caption, 'c');
    s.dir.assign(c.dir, 'd');
    s.run.assign(c.run, 'r');
    try {
      BuildHeader(s);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const Failure& f) {
      EXPECT_NE(std::string(f.what()).find(c.message), std::string::npos) << c.name << ": " << f.what();
    }
  }
}

TEST(Header, ReadBackAsTheStubReadsIt) {
  for (const HeaderCase& c : kHeaderCases) {
    HeaderSettings s = c.settings;
    s.caption = "Caption";
    s.dir = "C:\\Ziel";
    const auto block = BuildHeader(s);
    const Bytes header(block.begin(), block.end());
    // The block is put behind the stub, so the archive is expected to begin after both, at
    // StubSize + PackageHeaderSize.
    const PackageStart start = ReadPackageStart(MemorySource(test::Package(&header, {})));
    EXPECT_TRUE(start.hasHeader) << c.name;
    EXPECT_EQ(start.archiveBase, StubSize + PackageHeaderSize) << c.name;
    EXPECT_EQ(start.flags, c.flags) << c.name;
    EXPECT_EQ(start.settings.caption, "Caption") << c.name;
    EXPECT_EQ(start.settings.dir, "C:\\Ziel") << c.name;
    EXPECT_EQ(start.settings.overwrite, s.overwrite) << c.name;
    EXPECT_EQ(start.settings.hideOverwrite, s.hideOverwrite) << c.name;
  }
}

TEST(Header, ReadingFollowsTheStub) {
  // Flags 0x18 ask, as 0x00 does; lower-case magic is no header; texts
  // that overrun the block are read on from the archive.
  Bytes both = test::DefaultHeader();
  // 0x18 sets both the always bit and the never bit.
  both[3] = 0x18;
  EXPECT_EQ(ReadPackageStart(MemorySource(test::Package(&both, {}))).settings.overwrite, Overwrite::Ask);

  Bytes lower = test::DefaultHeader();
  lower[0] = 'z';
  const PackageStart none = ReadPackageStart(MemorySource(test::Package(&lower, {})));
  EXPECT_FALSE(none.hasHeader);
  EXPECT_EQ(none.archiveBase, StubSize);

  Bytes overrun = test::DefaultHeader();
  overrun[6] = 255;
  overrun[4] = 10;
  const PackageStart start = ReadPackageStart(MemorySource(test::Package(&overrun, Bytes(100, 'A'))));
  // Caption 10 and run 255, with the default header's empty directory, give 265 text bytes. The
  // block holds 249 of them, so run bytes 239 to 254 come from the archive's first 16 'A's.
  EXPECT_EQ(start.textBytes, 265u);
  EXPECT_EQ(start.settings.run.substr(239), std::string(16, 'A'));
  // The 100 archive bytes cover the 16 that are needed, so nothing is cut short.
  EXPECT_FALSE(start.textsCutShort);
}

}  // namespace
}  // namespace qelp
