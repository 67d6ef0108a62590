#include "startup/package_header.h"

#include <cstring>

#include "startup/qelp.h"

#include "stub_test_support.h"

namespace {

struct Settings {
  int32_t archiveBase;
  uint8_t showRun, offerSelection, hideOverwrite;
  int32_t initialButton;
  uint8_t hasCaption, hasDir, hasCommand;
  std::string caption, dir, command;  // compared only where the flag is set
};

struct HeaderCase {
  const char* name;
  Bytes appended;
  Settings expected;
};

constexpr int32_t kWithHeader = StubSize + PackageHeaderSize;
constexpr int32_t kWithout = StubSize;

Bytes Raw(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A header whose texts run 40 bytes past the block: the command is read on
// into what follows, the archive still starts at 38,656.
Bytes OverlongHeader() {
  ByteWriter w;
  w.raw("ZXK").u8(0x03).u8(200).u8(0).u8(56).raw(std::string(200, 'c')).raw(std::string(49, 'r'));
  w.raw(std::string(7, 'Z'));  // the archive's first bytes, read as the command's tail
  return w.bytes;
}

const HeaderCase kCases[] = {
    {"nothing appended", {}, {kWithout, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"two bytes only", Raw("ZX"), {kWithout, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"magic in lower case", Concat(Raw("zxk"), Bytes(253, 0)), {kWithout, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"foreign bytes (a bare ZIP)", ByteWriter().u32(LocalHeaderSignature).raw("rest").bytes, {kWithout, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"flags 0, no texts", PackageHeader(0x00), {kWithHeader, 0, 0, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"flags 0x18 are confirm like 0x00", PackageHeader(0x18), {kWithHeader, 0, 0, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"flags 0x09", PackageHeader(0x09), {kWithHeader, 1, 0, 0, IDC_OVERWRITE, 0, 0, 0, "", "", ""}},
    {"flags 0x16", PackageHeader(0x16), {kWithHeader, 0, 1, 1, IDC_DONTOVERWRITE, 0, 0, 0, "", "", ""}},
    {"upper bits ignored", PackageHeader(0xE3), {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"all three texts", PackageHeader(0x03, "Mein Paket", "C:\\Ziel", "><setup.exe|/q"),
     {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 1, 1, 1, "Mein Paket", "C:\\Ziel", "><setup.exe|/q"}},
    {"German caption in Windows-1252", PackageHeader(0x03, "Gr\xFC\xDF" "e"),
     {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 1, 0, 0, "Gr\xFC\xDF" "e", "", ""}},
    {"directory >< is the temporary directory", PackageHeader(0x03, "", "><"),
     {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 1, 0, "", "C:\\TEMP\\", ""}},
    {"a longer directory holding >< is used as it stands", PackageHeader(0x03, "", "><x"),
     {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 0, 1, 0, "", "><x", ""}},
    {"texts run past the block", OverlongHeader(),
     {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 1, 0, 1, std::string(200, 'c'), "", std::string(49, 'r') + std::string(7, 'Z')}},
    // A header cut short by the end of the file: the reader takes the bytes
    // that are missing as zero, so it never reads past what arrived.
    {"cut right after the magic", Raw("ZXK"), {kWithHeader, 0, 0, 0, IDC_CONFIRMOVERWRITE, 0, 0, 0, "", "", ""}},
    {"cut inside the caption", Raw(std::string("ZXK\x03\x0A\x00\x00" "abc", 10)), {kWithHeader, 1, 1, 0, IDC_CONFIRMOVERWRITE, 1, 0, 0, "abc", "", ""}},
};

class PackageHeaderTest : public StubTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(PackageHeaderTest, SettingsFollowTheHeader) {
  const HeaderCase& c = GetParam();
  WritePackage(c.appended);
  HANDLE file = CreateFileA(kPackagePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ArchiveReader archive = NewArchiveReader(FileSource(file));
  PackageSettings package{};
  ReadPackageHeader(archive, package);
  const Settings& e = c.expected;
  EXPECT_EQ(archive.ArchiveBase, e.archiveBase);
  EXPECT_EQ(package.ShowRunCheckbox, e.showRun);
  EXPECT_EQ(package.OfferFileSelection, e.offerSelection);
  EXPECT_EQ(package.HideOverwriteChoice, e.hideOverwrite);
  EXPECT_EQ(package.InitialOverwriteButton, e.initialButton);
  EXPECT_EQ(package.HasCaption, e.hasCaption);
  EXPECT_EQ(package.HasDefaultDir, e.hasDir);
  EXPECT_EQ(package.HasRunCommand, e.hasCommand);
  if (e.archiveBase == kWithHeader) {
    // Texts of length 0 are still terminated, apart from the directory.
    EXPECT_EQ(std::string(package.CaptionText), e.caption);
    EXPECT_EQ(std::string(package.RunCommand), e.command);
  }
  if (e.hasDir) EXPECT_EQ(std::string(package.DefaultDir), e.dir);
  ReleaseArchiveReader(archive);
  CloseHandle(file);
}

INSTANTIATE_TEST_SUITE_P(Headers, PackageHeaderTest, ::testing::ValuesIn(kCases), CaseName());

// Reads through the read-ahead block answer what the source holds wherever
// they start: inside the block, back within it, across its end, straight
// past it, and cut by the end; small reads cost the source one read per
// block, not one each.
struct CountingSource {
  Bytes bytes;
  int reads = 0;
  static uint32_t Read(void* context, uint32_t offset, void* into, uint32_t count) {
    auto& source = *static_cast<CountingSource*>(context);
    ++source.reads;
    if (offset >= source.bytes.size()) return 0;
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(source.bytes.size() - offset));
    std::memcpy(into, source.bytes.data() + offset, n);
    return n;
  }
};

TEST(ArchiveReaderTest, ReadsAnswerWhatTheSourceHolds) {
  CountingSource source;
  source.bytes.resize(100000);
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  ArchiveReader archive = NewArchiveReader(ArchiveSource{CountingSource::Read, &source});
  struct Step {
    int32_t seek;  // -1: read on from where the last read ended
    uint32_t count;
    uint32_t expected;
  } steps[] = {{0, 30, 30},        {-1, 5, 5},         {10, 100, 100},     {-1, 40000, 40000}, {32760, 20, 20},
               {-1, 32768, 32768}, {99990, 30, 10},    {-1, 5, 0},         {50, 0, 0},         {32768, 1, 1},
               {32767, 2, 2},      {65535, 32769, 32769}, {-1, 10, 10},     {65540, 10, 10}};
  int32_t pos = 0;
  for (const Step& step : steps) {
    if (step.seek >= 0) {
      SeekArchive(archive, step.seek);
      pos = step.seek;
    }
    std::vector<uint8_t> got(step.count + 1, 0xEE);
    EXPECT_EQ(ReadArchive(archive, got.data(), step.count), step.expected) << "at " << pos;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + step.expected, source.bytes.begin() + pos)) << "at " << pos;
    EXPECT_EQ(got[step.expected], 0xEE) << "nothing written past what was read";
    pos += static_cast<int32_t>(step.expected);
    EXPECT_EQ(archive.ArchivePos, pos);
  }
  // A thousand headers in a row of one block: one read of the source.
  source.reads = 0;
  SeekArchive(archive, 0);
  for (int i = 0; i < 1000; ++i) {
    uint8_t header[30];
    ReadArchive(archive, header, sizeof header);
  }
  EXPECT_EQ(source.reads, 1);
  SeekArchive(archive, int64_t{INT32_MAX} + 1);
  EXPECT_EQ(archive.ArchivePos, -1) << "no position past 2 GiB";
  uint8_t byte;
  EXPECT_EQ(ReadArchive(archive, &byte, 1), 0u);
  ReleaseArchiveReader(archive);
}

}  // namespace
