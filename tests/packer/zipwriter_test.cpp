// The archive the packer writes, read back field by field, and the choice
// between deflated and stored.
#include <gtest/gtest.h>

#include "compress.h"
#include "crypt.h"
#include "header.h"
#include "verify.h"
#include "walk.h"
#include "zip_builder.h"
#include "zipreader.h"
#include "zipwriter.h"

namespace qelp {
namespace {

constexpr uint32_t kBase = StubSize + PackageHeaderSize;

using test::Noise;
using test::Text;

// What the check says of entry data held in memory.
std::string Problem(uint16_t method, const Bytes& data, uint32_t size, uint32_t crc) {
  return DataProblem(MemorySource(data), {0, static_cast<uint32_t>(data.size()), method, size, crc});
}

ZipEntry Encoded(EntryEncoder& encoder, const std::string& name, const Bytes& content) {
  ZipEntry e;
  e.name = name;
  encoder.Encode(content, e);
  return e;
}

// The package as bytes: a zero stub and header, then what `add` writes.
template <typename Add>
Bytes Write(Add add) {
  MemorySink sink;
  sink.Write(Bytes(kBase, 0));
  ZipWriter zip(sink, kBase);
  add(zip);
  zip.Finish();
  return sink.bytes;
}

TEST(EntryEncoder, DeflatesWhatShrinksAndStoresTheRest) {
  struct Case {
    const char* name;
    int level;
    Bytes content;
    uint16_t method;
  } cases[] = {
      {"text", 9, Text(20000), MethodDeflated},
      {"text at level 12", 12, Text(20000), MethodDeflated},
      {"text at level 1", 1, Text(20000), MethodDeflated},
      {"random bytes", 9, Noise(5000), MethodStored},
      {"empty file", 9, {}, MethodStored},
      {"one byte", 9, {'x'}, MethodStored},
      {"level 0 stores text", 0, Text(20000), MethodStored},
  };
  for (const Case& c : cases) {
    EntryEncoder encoder(c.level, "");
    const ZipEntry e = Encoded(encoder, "f", c.content);
    EXPECT_EQ(e.method, c.method) << c.name;
    EXPECT_EQ(e.uncompressedSize, c.content.size()) << c.name;
    EXPECT_EQ(e.crc, Crc32(c.content.data(), c.content.size())) << c.name;
    EXPECT_LE(e.data.size(), c.content.size()) << c.name;
    EXPECT_EQ(Problem(e.method, e.data, e.uncompressedSize, e.crc), "") << c.name;
    EXPECT_EQ(e.flags, 0) << c.name;
  }
}

TEST(EntryEncoder, EncryptionAddsTheHeaderAndSetsBitZeroOnly) {
  EntryEncoder encoder(9, "pw");
  const Bytes content = Text(3000);
  const ZipEntry e = Encoded(encoder, "f", content);
  EXPECT_EQ(e.flags, EntryEncrypted);
  Bytes plain = e.data;
  ZipCrypto("pw").Decrypt(plain.data(), plain.size());
  EXPECT_EQ(plain[11], e.crc >> 24);
  const Bytes compressed(plain.begin() + EncryptionHeaderSize, plain.end());
  EXPECT_EQ(Problem(e.method, compressed, e.uncompressedSize, e.crc), "");
}

TEST(ZipWriter, LocalHeadersCarryCrcAndSizesAndTheWalkFindsEveryEntry) {
  EntryEncoder encoder(9, "");
  const std::vector<Bytes> contents = {Text(10000), Noise(300), {}};
  const Bytes package = Write([&](ZipWriter& zip) {
    for (size_t i = 0; i < contents.size(); ++i) zip.Add(Encoded(encoder, "f" + std::to_string(i), contents[i]));
  });
  const MemorySource source(package);
  const Walk walk = WalkArchive(source, kBase);
  ASSERT_EQ(walk.entries.size(), 3u);
  EXPECT_EQ(walk.end, WalkEnd::kCentralDirectory);
  for (size_t i = 0; i < contents.size(); ++i) {
    const LocalHeader& h = walk.entries[i].header;
    EXPECT_EQ(+h.Crc32, Crc32(contents[i].data(), contents[i].size()));
    EXPECT_EQ(+h.UncompressedSize, contents[i].size());
    EXPECT_EQ(h.Flags & EntryHasDescriptor, 0);
    EXPECT_EQ(walk.entries[i].name, "f" + std::to_string(i));
  }
  // The central directory's offsets count from the start of the file: no
  // correction for the stub in front.
  const auto dir = ReadCentralDirectory(source, "package");
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->correction, 0);
  ASSERT_EQ(dir->entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dir->entries[i].localOffset, walk.entries[i].offset);
}

TEST(ZipWriter, NonAsciiNamesGetAUnicodePathInBothHeaders) {
  EntryEncoder encoder(0, "");
  const Bytes package = Write([&](ZipWriter& zip) {
    zip.Add(Encoded(encoder, "\xC4rger.txt", {'x'}));
    zip.Add(Encoded(encoder, "plain.txt", {'y'}));
  });
  const MemorySource source(package);
  const Walk walk = WalkArchive(source, kBase);
  ASSERT_EQ(walk.entries.size(), 2u);
  EXPECT_EQ(Get16(walk.entries[0].extra.data()), kUnicodePathId);
  EXPECT_TRUE(walk.entries[1].extra.empty());
  const auto dir = ReadCentralDirectory(source, "package");
  EXPECT_EQ(dir->entries[0].rawName, "\xC4rger.txt");
  EXPECT_EQ(dir->entries[0].NameUtf8(), "\xC3\x84rger.txt");
  EXPECT_EQ(dir->entries[1].NameUtf8(), "plain.txt");
}

TEST(ZipWriter, CopiedTimeCheckedEntriesKeepASignedDescriptor) {
  ZipEntry e;
  e.name = "enc";
  e.flags = EntryEncrypted | EntryHasDescriptor;
  e.crc = 0x12345678;
  e.uncompressedSize = 4;
  e.data = Bytes(16, 0x55);
  const Bytes package = Write([&](ZipWriter& zip) { zip.Add(e); });
  const Walk walk = WalkArchive(MemorySource(package), kBase);
  ASSERT_EQ(walk.entries.size(), 1u);
  EXPECT_EQ(+walk.entries[0].header.CompressedSize, 16u);
  EXPECT_EQ(+walk.entries[0].header.Crc32, 0x12345678u);
  EXPECT_EQ(walk.end, WalkEnd::kCentralDirectory) << "the walk passes over the descriptor";
  EXPECT_EQ(Get32(&package[walk.entries[0].dataOffset + 16]), DataDescriptorSignature);
}

TEST(ZipWriter, RefusesToGrowPastItsLimitWithoutWritingTheEntry) {
  MemorySink sink;
  ZipWriter zip(sink, 0, 1000);
  ZipEntry small;
  small.name = "small";
  small.data = Bytes(500, 1);
  zip.Add(small);
  const size_t written = sink.bytes.size();
  ZipEntry big = small;
  big.name = "big";
  try {
    zip.Add(big);
    FAIL() << "accepted";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("big"), std::string::npos) << f.what();
  }
  EXPECT_EQ(sink.bytes.size(), written);
}

TEST(ZipWriter, RefusesAnEntryPastTheEndRecordsCount) {
  MemorySink sink;
  ZipWriter zip(sink, 0);
  ZipEntry e;
  for (int i = 0; i < 0xFFFF; ++i) {
    e.name = std::to_string(i);
    zip.Add(e);
  }
  e.name = "one more";
  EXPECT_THROW(zip.Add(e), Failure);
}

// The packing machine's time zone must not show in the package.
TEST(DosDateTime, UtcInEveryTimeZoneAndItsLimits) {
  for (const char* zone : {"UTC0", "XYZ-13", "ABC+11", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    setenv("TZ", zone, 1);
    tzset();
    uint16_t time, date;
    DosDateTime(1700000000, &time, &date);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(date, (43 << 9) | (11 << 5) | 14) << zone;
    EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10) << zone;
    DosDateTime(0, &time, &date);  // before 1980
    EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1) << zone;
    DosDateTime(int64_t{5000000000}, &time, &date);  // 2128, past 2107
    EXPECT_EQ(date >> 9, 127) << zone;
  }
  unsetenv("TZ");
  tzset();
}

TEST(ClampDosTime, LaterTimesBecomeTheLatest) {
  uint16_t latestTime, latestDate;
  DosDateTime(1700000000, &latestTime, &latestDate);
  struct Case {
    const char* name;
    int64_t unixTime;
    bool clamped;
  } cases[] = {
      {"a day later", 1700000000 + 86400, true},
      {"two seconds later, same date", 1700000002, true},
      {"the same moment", 1700000000, false},
      {"an hour earlier", 1700000000 - 3600, false},
      {"a year earlier, later in the day", 1700000000 - 365 * 86400 + 3600, false},
  };
  for (const Case& c : cases) {
    uint16_t time, date;
    DosDateTime(c.unixTime, &time, &date);
    const uint16_t oldTime = time, oldDate = date;
    ClampDosTime(1700000000, &time, &date);
    if (c.clamped) {
      EXPECT_EQ(time, latestTime) << c.name;
      EXPECT_EQ(date, latestDate) << c.name;
    } else {
      EXPECT_EQ(time, oldTime) << c.name;
      EXPECT_EQ(date, oldDate) << c.name;
    }
  }
}

}  // namespace
}  // namespace qelp
