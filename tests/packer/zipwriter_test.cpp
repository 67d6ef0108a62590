// The archive the packer writes, read back field by field, and the choice
// between deflated and stored.
#include <gtest/gtest.h>

#include "compress.h"
#include "crypt.h"
#include "encode.h"
#include "header.h"
#include "verify.h"
#include "stub_walk.h"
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
  // Builds an entry at offset 0 whose compressed size is the whole of `data`, and returns what the
  // check says of it.
  return DataProblem(MemorySource(data), {0, static_cast<uint32_t>(data.size()), method, size, crc});
}

// The package as bytes: a zero stub and header, then what `add` writes.
template <typename Add>
Bytes Write(Add add) {
  MemorySink sink;
  // The kBase zero bytes go first, and the writer is told it starts at kBase. Every offset it
  // records is then a position in sink.bytes, so the walk and the central-directory reader can run
  // on the result directly.
  sink.Write(Bytes(kBase, 0));
  ZipWriter zip(sink, kBase);
  add(zip);
  // Comes after every Add. The tests read the central directory only from what it leaves behind.
  zip.Finish();
  return sink.bytes;
}

struct File {
  std::string name;
  Bytes content;
};

std::vector<PlannedEntry> Plan(const std::vector<File>& files) {
  std::vector<PlannedEntry> plan;
  for (const File& f : files) {
    PlannedEntry p;
    p.entry.name = f.name;
    // The label is what the writer puts in its error messages, as in "moving.txt: changed while it
    // was being packed".
    p.label = f.name;
    p.size = f.content.size();
    // The content is captured by value and each call opens a new source over it, so the writer can
    // open a file as often as it needs to.
    p.open = [content = f.content] { return std::make_unique<MemorySource>(content); };
    plan.push_back(std::move(p));
  }
  return plan;
}

Bytes Packed(const std::vector<File>& files, const EncodeOptions& options) {
  return Write([&](ZipWriter& zip) { WriteEntries(Plan(files), options, zip); });
}

// An entry's stored data as the walk finds it, decrypted when `password`
// is set (and then checked against the CRC-32's high byte).
Bytes StoredData(const Bytes& package, const WalkedEntry& e, const std::string& password) {
  // The entry's bytes as the walk locates them: from dataOffset, CompressedSize bytes long.
  Bytes data(package.begin() + static_cast<ptrdiff_t>(e.dataOffset),
             package.begin() + static_cast<ptrdiff_t>(e.dataOffset + e.header.CompressedSize));
  if (password.empty()) return data;
  ZipCrypto(password).Decrypt(data.data(), data.size());
  // After decryption, the last byte of the encryption header must equal the CRC-32's top byte. The
  // header itself is then dropped, leaving only the entry data.
  EXPECT_EQ(data[EncryptionHeaderSize - 1], e.header.Crc32 >> 24);
  return Bytes(data.begin() + EncryptionHeaderSize, data.end());
}

TEST(WriteEntries, DeflatesWhatShrinksStoresTheRestAndJoinsPieces) {
  struct Case {
    const char* name;
    EncodeOptions options;
    Bytes content;
    uint16_t method;
  } cases[] = {
      {"text", {9, ""}, Text(20000), MethodDeflated},
      {"text at level 12", {12, ""}, Text(20000), MethodDeflated},
      {"text at level 1", {1, ""}, Text(20000), MethodDeflated},
      {"text with zopfli", {kZopfliLevel, ""}, Text(20000), MethodDeflated},
      {"random bytes", {9, ""}, Noise(5000), MethodStored},
      {"empty file", {9, ""}, {}, MethodStored},
      {"one byte", {9, ""}, {'x'}, MethodStored},
      {"level 0 stores text", {0, ""}, Text(20000), MethodStored},
      {"encrypted text", {9, "pw"}, Text(3000), MethodDeflated},
      {"encrypted random bytes", {9, "pw"}, Noise(3000), MethodStored},
      // Pieces of 1000 bytes: every join of deflate bits at odd bit offsets.
      {"text in pieces", {9, "", 1, 1000}, Text(20000), MethodDeflated},
      {"text in pieces, two threads", {9, "", 2, 1000}, Text(20000), MethodDeflated},
      {"text in pieces at level 1", {1, "", 2, 1000}, Text(20000), MethodDeflated},
      {"text in pieces with zopfli", {kZopfliLevel, "", 2, 1000}, Text(20000), MethodDeflated},
      {"text in pieces, encrypted", {12, "pw", 2, 1000}, Text(20000), MethodDeflated},
      {"text in pieces, stored", {0, "", 1, 1000}, Text(20000), MethodStored},
      {"random bytes in pieces are stored again", {9, "", 2, 1000}, Noise(20000), MethodStored},
      {"random bytes in pieces, encrypted", {9, "pw", 2, 1000}, Noise(20000), MethodStored},
      {"a last piece of one byte", {9, "", 1, 1000}, Text(3001), MethodDeflated},
  };
  for (const Case& c : cases) {
    // A second file follows, so the central directory's offset for "g" shows whether the length of
    // "f" was written correctly.
    const Bytes package = Packed({{"f", c.content}, {"g", Text(100)}}, c.options);
    const Walk walk = WalkArchive(MemorySource(package), kBase);
    ASSERT_EQ(walk.entries.size(), 2u) << c.name;
    EXPECT_EQ(walk.end, WalkEnd::kCentralDirectory) << c.name;
    const LocalHeader& h = walk.entries[0].header;
    // The unary plus turns each header field into a plain value before EXPECT_EQ takes it by
    // reference.
    EXPECT_EQ(+h.Method, c.method) << c.name;
    EXPECT_EQ(+h.UncompressedSize, c.content.size()) << c.name;
    EXPECT_EQ(+h.Crc32, Crc32(c.content.data(), c.content.size())) << c.name;
    // The flags must be exactly EntryEncrypted or 0, so neither choice may set the descriptor bit.
    EXPECT_EQ(+h.Flags, c.options.password.empty() ? 0 : EntryEncrypted) << c.name;
    const Bytes data = StoredData(package, walk.entries[0], c.options.password);
    // Deflated data is kept only when it is smaller, and stored data is the content itself. Either
    // way the data is never longer than the content; an empty file gives 0 bytes.
    EXPECT_LE(data.size(), c.content.size()) << c.name;
    // The decrypted data alone is checked at offset 0 against the local header's method, size and
    // CRC-32.
    EXPECT_EQ(DataProblem(MemorySource(data), {0, static_cast<uint32_t>(data.size()), h.Method, h.UncompressedSize,
                                               h.Crc32}),
              "")
        << c.name;
    const auto dir = ReadCentralDirectory(MemorySource(package), "package");
    ASSERT_TRUE(dir) << c.name;
    // The central directory must repeat the local header's compressed size and give the second
    // entry the offset at which the walk found it.
    EXPECT_EQ(dir->entries[0].compressedSize, +h.CompressedSize) << c.name;
    EXPECT_EQ(dir->entries[1].localOffset, walk.entries[1].offset) << c.name;
  }
}

// However many threads compress, the package is the same.
TEST(WriteEntries, TheSameBytesOnOneThreadOrMany) {
  // The four files cover text that deflates, noise that must be stored, a small file and an empty
  // one. Output from two and three threads must equal the one-thread bytes at every level.
  const std::vector<File> files = {{"a", Text(30000)}, {"b", Noise(5000)}, {"c", Text(700)}, {"d", {}}};
  for (int level : {1, 9, kZopfliLevel}) {
    const Bytes one = Packed(files, {level, "", 1, 4096});
    EXPECT_EQ(Packed(files, {level, "", 2, 4096}), one) << level;
    EXPECT_EQ(Packed(files, {level, "", 3, 4096}), one) << level;
  }
}

// A file of bytes that do not deflate, other ones on every pass over it.
class ChangingSource : public ByteSource {
 public:
  // Every source opened from one plan shares this counter, so passes are counted across handles.
  explicit ChangingSource(std::shared_ptr<int> passes) : passes_(std::move(passes)) {}
  uint64_t Size() const override { return 5000; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override {
    // A read at offset 0 begins a new pass. The count goes up before any byte is made, so each
    // pass yields other bytes.
    if (offset == 0) ++*passes_;
    for (size_t i = 0; i < count; ++i) {
      // The pass number goes into the top 32 bits and the position into the low bits. The
      // multiplies and shifts then mix them, so the bytes neither deflate nor repeat from one pass
      // to the next.
      uint64_t x = (offset + i) ^ uint64_t(*passes_) << 32;
      x *= 0x9E3779B97F4A7C15u;
      x ^= x >> 29;
      x *= 0xBF58476D1CE4E5B9u;
      // Each output byte is bits 40 to 47 of the mixed value.
      out[i] = static_cast<uint8_t>(x >> 40);
    }
    return count;
  }

 private:
  std::shared_ptr<int> passes_;  // over the file, whichever handle reads it
};

TEST(WriteEntries, AFileThatChangesWhileItIsReadIsRefused) {
  // An encrypted file of many pieces is read twice (the encryption header
  // needs its CRC-32 first); a file of many pieces that does not deflate
  // is read again to be stored.
  for (const EncodeOptions& options : {EncodeOptions{0, "pw", 1, 1000}, EncodeOptions{9, "", 1, 1000}}) {
    PlannedEntry p;
    p.entry.name = "moving";
    p.label = "moving.txt";
    // The counter lives in the lambda and so outlasts each source that is opened.
    p.open = [passes = std::make_shared<int>(0)] { return std::make_unique<ChangingSource>(passes); };
    MemorySink sink;
    ZipWriter zip(sink, 0);
    try {
      WriteEntries({p}, options, zip);
      // Reaching this line means WriteEntries returned without throwing.
      FAIL() << "accepted at level " << options.level;
    } catch (const Failure& f) {
      // The message is the entry's label, then the reason.
      EXPECT_STREQ(f.what(), "moving.txt: changed while it was being packed");
    }
  }
}

TEST(ZipWriter, LocalHeadersCarryCrcAndSizesAndTheWalkFindsEveryEntry) {
  const std::vector<File> files = {{"f0", Text(10000)}, {"f1", Noise(300)}, {"f2", {}}};
  const Bytes package = Packed(files, {9, ""});
  const MemorySource source(package);
  const Walk walk = WalkArchive(source, kBase);
  ASSERT_EQ(walk.entries.size(), 3u);
  EXPECT_EQ(walk.end, WalkEnd::kCentralDirectory);
  for (size_t i = 0; i < files.size(); ++i) {
    const LocalHeader& h = walk.entries[i].header;
    EXPECT_EQ(+h.Crc32, Crc32(files[i].content.data(), files[i].content.size()));
    EXPECT_EQ(+h.UncompressedSize, files[i].content.size());
    // No descriptor bit: the CRC-32 and the sizes must already be in the local header.
    EXPECT_EQ(h.Flags & EntryHasDescriptor, 0);
    EXPECT_EQ(walk.entries[i].name, files[i].name);
  }
  // The central directory's offsets count from the start of the file: no
  // correction for the stub in front.
  const auto dir = ReadCentralDirectory(source, "package");
  ASSERT_TRUE(dir);
  // A correction of 0 means the stored offsets needed no shift for the bytes in front of the
  // archive.
  EXPECT_EQ(dir->correction, 0);
  EXPECT_FALSE(dir->zip64);
  ASSERT_EQ(dir->entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(dir->entries[i].localOffset, walk.entries[i].offset);
}

TEST(ZipWriter, NonAsciiNamesGetAUnicodePathInBothHeaders) {
  // Level 0 stores both files. Only the first name contains a byte above 0x7F.
  const Bytes package = Packed({{"\xC4rger.txt", {'x'}}, {"plain.txt", {'y'}}}, {0, ""});
  const MemorySource source(package);
  const Walk walk = WalkArchive(source, kBase);
  ASSERT_EQ(walk.entries.size(), 2u);
  // The first name's extra field begins with the Unicode path id. The plain ASCII name gets no
  // extra field at all.
  EXPECT_EQ(Get16(walk.entries[0].extra.data()), kUnicodePathId);
  EXPECT_TRUE(walk.entries[1].extra.empty());
  const auto dir = ReadCentralDirectory(source, "package");
  // The name field keeps the raw byte, while NameUtf8 returns its UTF-8 form of two bytes.
  EXPECT_EQ(dir->entries[0].rawName, "\xC4rger.txt");
  EXPECT_EQ(dir->entries[0].NameUtf8(), "\xC3\x84rger.txt");
  EXPECT_EQ(dir->entries[1].NameUtf8(), "plain.txt");
}

TEST(ZipWriter, CopiedTimeCheckedEntriesKeepASignedDescriptor) {
  ZipEntry e;
  e.name = "enc";
  // An entry already encrypted, with the descriptor bit set, is handed over as it stands.
  e.flags = EntryEncrypted | EntryHasDescriptor;
  e.crc = 0x12345678;
  e.uncompressedSize = 4;
  e.data = Bytes(16, 0x55);
  const Bytes package = Write([&](ZipWriter& zip) { zip.Add(e); });
  const Walk walk = WalkArchive(MemorySource(package), kBase);
  ASSERT_EQ(walk.entries.size(), 1u);
  // The local header still carries the 16-byte size and the CRC-32, so the walk can step over the
  // data.
  EXPECT_EQ(+walk.entries[0].header.CompressedSize, 16u);
  EXPECT_EQ(+walk.entries[0].header.Crc32, 0x12345678u);
  EXPECT_EQ(walk.end, WalkEnd::kCentralDirectory) << "the walk passes over the descriptor";
  // The signed descriptor follows directly after the 16 data bytes.
  EXPECT_EQ(Get32(&package[walk.entries[0].dataOffset + 16]), DataDescriptorSignature);
}

TEST(ZipWriter, RefusesToGrowPastItsLimitNamingTheEntry) {
  MemorySink sink;
  // The third argument is the limit of 1000 bytes. Two entries of 500 data bytes each, plus their
  // headers, cannot fit within it.
  ZipWriter zip(sink, 0, 1000);
  ZipEntry small;
  small.name = "small";
  small.data = Bytes(500, 1);
  zip.Add(small);
  ZipEntry big = small;
  big.name = "big";
  try {
    zip.Add(big);
    FAIL() << "accepted";
  } catch (const Failure& f) {
    // The refusal must name the entry that would cross the limit, "big", and not the one already
    // written.
    EXPECT_NE(std::string(f.what()).find("big"), std::string::npos) << f.what();
  }
}

// Past 65,535 entries the end record's count does not fit: the Zip64 end
// records carry it, and every entry keeps its classic headers.
TEST(ZipWriter, Zip64EndRecordsOnlyWhenTheCountNeedsThem) {
  // 0xFFFF (65,535) still fits the end record's 16-bit count. 0x10000 (65,536) and 70,000 do not,
  // so only those two need Zip64 end records.
  for (size_t count : {size_t{0xFFFF}, size_t{0x10000}, size_t{70000}}) {
    MemorySink sink;
    sink.Write(Bytes(kBase, 0));
    ZipWriter zip(sink, kBase);
    // One entry is reused and only its name changes, so every entry is empty.
    ZipEntry e;
    for (size_t i = 0; i < count; ++i) {
      e.name = std::to_string(i);
      zip.Add(e);
    }
    zip.Finish();
    const MemorySource source(sink.bytes);
    const auto dir = ReadCentralDirectory(source, "package");
    ASSERT_TRUE(dir) << count;
    EXPECT_EQ(dir->zip64, count > 0xFFFF) << count;
    EXPECT_EQ(dir->correction, 0) << count;
    ASSERT_EQ(dir->entries.size(), count);
    EXPECT_EQ(dir->entries.back().rawName, std::to_string(count - 1));
    // The walk over local headers must also meet every entry, because each keeps its classic
    // header.
    EXPECT_EQ(WalkArchive(source, kBase).entries.size(), count);
    const uint8_t* end = &sink.bytes[dir->endRecordOffset];
    // Offset 10 of the end record is its total entry count: 4 signature bytes, 4 zero bytes, then
    // the per-disk count at 8. The count is capped at 0xFFFF.
    EXPECT_EQ(Get16(end + 10), std::min<size_t>(count, 0xFFFF)) << count;
  }
}

// The packing machine's time zone must not show in the package.
TEST(DosDateTime, UtcInEveryTimeZoneAndItsLimits) {
  // The zones run 13 hours east, 11 hours west and a European zone with summer time. A local-time
  // conversion would move this moment onto another date in some of them.
  for (const char* zone : {"UTC0", "XYZ-13", "ABC+11", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    setenv("TZ", zone, 1);
    tzset();
    uint16_t time, date;
    DosDateTime(1700000000, &time, &date);  // 2023-11-14 22:13:20 UTC
    // Year 2023 − 1980 = 43 in bits 9–15, month 11 in bits 5–8, day 14 in bits 0–4.
    EXPECT_EQ(date, (43 << 9) | (11 << 5) | 14) << zone;
    // Hour 22 in bits 11–15 and minute 13 in bits 5–10. The 20 seconds are stored in two-second
    // units, as 10.
    EXPECT_EQ(time, (22 << 11) | (13 << 5) | 10) << zone;
    DosDateTime(0, &time, &date);  // before 1980
    // Times before 1980 become 1980-01-01: year field 0, month 1, day 1.
    EXPECT_EQ(date, (0 << 9) | (1 << 5) | 1) << zone;
    DosDateTime(int64_t{5000000000}, &time, &date);  // 2128, past 2107
    // The 7-bit year field stops at 127, which is 2107.
    EXPECT_EQ(date >> 9, 127) << zone;
  }
  // The test process's time zone is restored for the tests that follow.
  unsetenv("TZ");
  tzset();
}

TEST(ClampDosTime, LaterTimesBecomeTheLatest) {
  // The DOS form of the limit, which every clamped time must equal.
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
    // The values before clamping, kept to show that earlier or equal times are left as they were.
    const uint16_t oldTime = time, oldDate = date;
    // The first argument is the Unix time of the limit. Any later time and date are replaced by
    // the limit's DOS form.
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
