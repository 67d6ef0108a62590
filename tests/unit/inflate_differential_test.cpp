// The decoder against zlib on streams from several encoders: zlib (levels
// 0-9, its strategies), libdeflate (levels 1-12), zopfli and 7-Zip, over a
// corpus of text, binaries, compressed data, long runs and empty files. Every
// stream must decode to the original bytes, with zlib's CRC-32, in whole
// windows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "deflate_writer.h"
#include "platform/host/host_control.h"
#include "stub_test_support.h"
#include "tests/peer_encoders.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. istreambuf_iterator skips no whitespace, and a file that
// cannot be opened yields an empty Stream.
Stream ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Stream(std::istreambuf_iterator<char>(f), {});
}

struct Original {
  std::string name;
  Stream bytes;
};

// The corpus is loaded once, by the static initialiser, and shared by every test.
const std::vector<Original>& Corpus() {
  static const std::vector<Original> corpus = [] {
    std::vector<Original> c;
    for (const auto& e : fs::directory_iterator(fs::path(QELP_DEFLATE_FIXTURES) / "corpus"))
      c.push_back({e.path().filename().string(), ReadFile(e.path())});
    // Directory order is unspecified, so sorting by name fixes the order of the files and their
    // failure traces from run to run.
    std::sort(c.begin(), c.end(), [](const Original& a, const Original& b) { return a.name < b.name; });
    return c;
  }();
  return corpus;
}

// windowBits 15 gives zlib's full 32 KiB window, and 9 gives 2^9 = 512 bytes. A smaller window
// forces matches to stay closer.
Stream Zlib(const Stream& in, int level, int strategy, int windowBits = 15) {
  return ZlibRawDeflate(in.data(), in.size(), level, strategy, windowBits, 9);
}

Stream Libdeflate(const Stream& in, int level) {
  // A valid deflate stream holds at least one final block, even for empty input. An empty result
  // therefore means the encoder failed.
  Stream out = LibdeflateRawDeflate(in.data(), in.size(), level);
  EXPECT_FALSE(out.empty());
  return out;
}

// The reference CRC-32 comes from zlib, starting from 0, so the decoder's own checksum is compared
// with an independent one.
uint32_t ZlibCrc(const Stream& s) { return static_cast<uint32_t>(crc32(0, s.data(), static_cast<uInt>(s.size()))); }

// Checks one decoded stream against its original. A piece of 0 passes the whole stream at once,
// and a null workspace leaves the choice of memory to Inflate. Every flush but the last must fill
// the whole window: with a window of W bytes, an output of 2.5W must flush W, W and then W/2. The
// loop test i + 1 < size keeps an empty flush list from wrapping round.
void ExpectDecodes(const Original& original, const Stream& stream, size_t piece = 0,
                   InflateWorkspace* workspace = nullptr) {
  SCOPED_TRACE(original.name);
  const Decoded d = Inflate(stream, piece, workspace);
  // An ASSERT here returns only from this helper. Callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // when they must stop.
  ASSERT_EQ(d.result, InflateOk);
  // The sizes are compared before the bytes, so a wrong length is reported plainly and not as a
  // byte mismatch.
  ASSERT_EQ(d.out.size(), original.bytes.size());
  EXPECT_TRUE(d.out == original.bytes) << "bytes differ";
  EXPECT_EQ(d.crc, ZlibCrc(original.bytes));
  for (size_t i = 0; i + 1 < d.flushes.size(); ++i) EXPECT_EQ(d.flushes[i], InflateWindowSize);
}

struct Encoder {
  const char* name;
  std::function<Stream(const Stream&)> encode;
};

// The names appear in test output and are matched as strings by the workspace test. Renaming an
// entry there drops it from that test's selection without any error.
const Encoder kEncoders[] = {
    {"zlib level 0", [](const Stream& s) { return Zlib(s, 0, Z_DEFAULT_STRATEGY); }},
    {"zlib level 1", [](const Stream& s) { return Zlib(s, 1, Z_DEFAULT_STRATEGY); }},
    {"zlib level 2", [](const Stream& s) { return Zlib(s, 2, Z_DEFAULT_STRATEGY); }},
    {"zlib level 3", [](const Stream& s) { return Zlib(s, 3, Z_DEFAULT_STRATEGY); }},
    {"zlib level 4", [](const Stream& s) { return Zlib(s, 4, Z_DEFAULT_STRATEGY); }},
    {"zlib level 5", [](const Stream& s) { return Zlib(s, 5, Z_DEFAULT_STRATEGY); }},
    {"zlib level 6", [](const Stream& s) { return Zlib(s, 6, Z_DEFAULT_STRATEGY); }},
    {"zlib level 7", [](const Stream& s) { return Zlib(s, 7, Z_DEFAULT_STRATEGY); }},
    {"zlib level 8", [](const Stream& s) { return Zlib(s, 8, Z_DEFAULT_STRATEGY); }},
    {"zlib level 9", [](const Stream& s) { return Zlib(s, 9, Z_DEFAULT_STRATEGY); }},
    {"zlib filtered", [](const Stream& s) { return Zlib(s, 6, Z_FILTERED); }},
    {"zlib Huffman only", [](const Stream& s) { return Zlib(s, 6, Z_HUFFMAN_ONLY); }},
    {"zlib run lengths", [](const Stream& s) { return Zlib(s, 6, Z_RLE); }},
    {"zlib fixed codes", [](const Stream& s) { return Zlib(s, 9, Z_FIXED); }},
    {"zlib 512 byte window", [](const Stream& s) { return Zlib(s, 9, Z_DEFAULT_STRATEGY, 9); }},
    {"libdeflate level 1", [](const Stream& s) { return Libdeflate(s, 1); }},
    {"libdeflate level 2", [](const Stream& s) { return Libdeflate(s, 2); }},
    {"libdeflate level 3", [](const Stream& s) { return Libdeflate(s, 3); }},
    {"libdeflate level 4", [](const Stream& s) { return Libdeflate(s, 4); }},
    {"libdeflate level 5", [](const Stream& s) { return Libdeflate(s, 5); }},
    {"libdeflate level 6", [](const Stream& s) { return Libdeflate(s, 6); }},
    {"libdeflate level 7", [](const Stream& s) { return Libdeflate(s, 7); }},
    {"libdeflate level 8", [](const Stream& s) { return Libdeflate(s, 8); }},
    {"libdeflate level 9", [](const Stream& s) { return Libdeflate(s, 9); }},
    {"libdeflate level 10", [](const Stream& s) { return Libdeflate(s, 10); }},
    {"libdeflate level 11", [](const Stream& s) { return Libdeflate(s, 11); }},
    {"libdeflate level 12", [](const Stream& s) { return Libdeflate(s, 12); }},
};

// Lets gtest print an encoder by its name in failure messages, not as an opaque object dump.
void PrintTo(const Encoder& e, std::ostream* os) { *os << e.name; }

class Differential : public ::testing::TestWithParam<Encoder> {};

// Each instantiation encodes every corpus file with one encoder and decodes the result.
TEST_P(Differential, DecodesEveryCorpusFileLikeZlib) {
  ASSERT_FALSE(Corpus().empty()) << "no corpus in " << QELP_DEFLATE_FIXTURES;
  for (const Original& o : Corpus()) {
    const Stream stream = GetParam().encode(o.bytes);
    ASSERT_NO_FATAL_FAILURE(ExpectDecodes(o, stream));
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, Differential, ::testing::ValuesIn(kEncoders), CaseName());

// Streams that zopfli and 7-Zip made at build time.
TEST(Differential, DecodesZopfliAnd7ZipStreams) {
  for (const Original& o : Corpus()) {
    for (const char* tool : {"zopfli", "7z-mx1", "7z-mx9"}) {
      // Fixture streams are named after the corpus file with the tool appended, for example
      // "x.bin" with "zopfli" gives "x.bin.zopfli".
      const fs::path path = fs::path(QELP_DEFLATE_FIXTURES) / "streams" / (o.name + "." + tool);
      ASSERT_TRUE(fs::exists(path)) << path;
      SCOPED_TRACE(tool);
      ASSERT_NO_FATAL_FAILURE(ExpectDecodes(o, ReadFile(path)));
    }
  }
}

// The streams of several encoders, one after another through one workspace,
// as the entries of a package: each decodes as on its own, and none asks
// the heap for memory, however many blocks it has.
TEST(Differential, DecodesStreamAfterStreamThroughOneWorkspace) {
  // The pointers point into the static table, so they stay valid for the whole test.
  std::vector<const Encoder*> encoders;
  for (const Encoder& e : kEncoders) {
    const std::string name = e.name;
    if (name == "zlib level 1" || name == "zlib level 9" || name == "zlib fixed codes" || name == "zlib Huffman only" ||
        name == "libdeflate level 1" || name == "libdeflate level 12")
      encoders.push_back(&e);
  }
  InflateWorkspace workspace;
  CreateInflateWorkspace(workspace);
  // The allocation count is sampled after the workspace is created, so its own allocations do not
  // count.
  const uint64_t before = host::MemAllocCalls();
  for (const Original& o : Corpus()) {
    for (const Encoder* e : encoders) {
      SCOPED_TRACE(e->name);
      // There is no ASSERT_NO_FATAL_FAILURE here, so one failing stream does not end the test, and
      // the workspace is still freed at the end.
      ExpectDecodes(o, e->encode(o.bytes), 0, &workspace);
    }
    for (const char* tool : {"zopfli", "7z-mx9"}) {
      SCOPED_TRACE(tool);
      ExpectDecodes(o, ReadFile(fs::path(QELP_DEFLATE_FIXTURES) / "streams" / (o.name + "." + tool)), 0, &workspace);
    }
  }
  // An unchanged count means every stream was decoded in the workspace's memory alone.
  EXPECT_EQ(host::MemAllocCalls(), before);
  FreeInflateWorkspace(workspace);
}

// However the input arrives, in single bytes or pieces that end anywhere,
// the output is the same: the fast and the careful path hand over the bits
// they hold.
TEST(Differential, DecodesInputDeliveredInPieces) {
  for (const Original& o : Corpus()) {
    if (o.bytes.size() > 120000) continue;  // byte-wise input is slow under the sanitizers
    const Stream stream = Zlib(o.bytes, 6, Z_DEFAULT_STRATEGY);
    // Piece sizes of 1, 2 and 3, sizes on each side of 16 and 32, and one just past 4096 make the
    // pieces end at many different points in the stream.
    for (size_t piece : {1, 2, 3, 7, 15, 16, 17, 31, 4097}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece));
      ASSERT_NO_FATAL_FAILURE(ExpectDecodes(o, stream, piece));
    }
  }
}

}  // namespace
