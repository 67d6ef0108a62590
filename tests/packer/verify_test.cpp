// Entry data verified in a stream: each row is data the stub would
// extract wrongly, with the reason the check must give.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "compress.h"
#include "verify.h"
#include "zip_builder.h"

namespace qelp {
namespace {

using test::Noise;
using test::Text;

// A raw deflate stream from zlib, an encoder other than the packer's.
Bytes Deflated(const Bytes& content, int level = 6) {
  // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its own
  // allocators; the negative window bits ask for a raw deflate stream with no zlib header or
  // trailer.
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is large enough for the whole input, so the single deflate call with Z_FINISH
  // below can finish the stream in one go.
  Bytes out(deflateBound(&z, content.size()));
  z.next_in = const_cast<Bytef*>(content.data());
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // total_out is the number of bytes actually written, so this trims the slack left over from the
  // bound.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One row of the table: the content is encoded by `method`, then `spoil` may change the encoded
// bytes or the entry before the check runs.
struct DataCase {
  const char* name;
  uint16_t method;
  Bytes content;  // what the entry should decode to
  std::function<void(Bytes& data, EntryData& entry)> spoil;
  const char* problem;  // "" for sound data
};

// Leaves both untouched, for rows where the check must find nothing.
void Keep(Bytes&, EntryData&) {}

TEST(DataProblem, NamesWhatTheCrcTestWouldFind) {
  // Rows with Keep must pass; each other row breaks exactly one thing. "4 GiB claimed" deflates
  // empty content to a few bytes and then states 0xFFFFFFF0 as the size, so the stream ends long
  // before the stated size is reached.
  const std::vector<DataCase> cases = {
      {"deflated", MethodDeflated, Text(5000), Keep, ""},
      {"stored", MethodStored, Text(100), Keep, ""},
      {"empty stored", MethodStored, {}, Keep, ""},
      {"empty deflated", MethodDeflated, {}, Keep, ""},
      // More than one input and one output piece each way.
      {"deflated across many pieces in and out", MethodDeflated, Noise(300000), Keep, ""},
      {"a million zeros from a thousand bytes", MethodDeflated, Bytes(1 << 20, 0), Keep, ""},
      {"stored across many pieces", MethodStored, Noise(200000), Keep, ""},
      {"stream cut in half", MethodDeflated, Text(5000),
       [](Bytes& d, EntryData& e) { e.compressedSize = static_cast<uint32_t>(d.size() / 2); },
       "its deflated data is damaged"},
      {"reserved block type", MethodDeflated, Text(500), [](Bytes& d, EntryData&) { d[0] = 0x07; },
       "its deflated data is damaged"},
      {"CRC-32 off by one bit", MethodDeflated, Text(5000), [](Bytes&, EntryData& e) { e.crc ^= 1; },
       "does not match its CRC-32"},
      {"stated size one short", MethodDeflated, Text(5000), [](Bytes&, EntryData& e) { --e.uncompressedSize; },
       "inflates to more than its size"},
      {"stated size one over", MethodDeflated, Text(5000), [](Bytes&, EntryData& e) { ++e.uncompressedSize; },
       "inflates to less than its size"},
      {"4 GiB claimed from a few bytes", MethodDeflated, {},
       [](Bytes&, EntryData& e) { e.uncompressedSize = 0xFFFFFFF0; }, "inflates to less than its size"},
      {"a million zeros stated as one byte", MethodDeflated, Bytes(1 << 20, 0),
       [](Bytes&, EntryData& e) { e.uncompressedSize = 1; }, "inflates to more than its size"},
      {"stored, a changed byte", MethodStored, Text(100), [](Bytes& d, EntryData&) { d[50] ^= 0x20; },
       "does not match its CRC-32"},
      {"stored, sizes differ", MethodStored, Text(100), [](Bytes&, EntryData& e) { --e.uncompressedSize; },
       "stored size and its size differ"},
  };
  for (const DataCase& c : cases) {
    // Stored data is the content itself, and deflated data comes from zlib, so the check is tested
    // on a stream the packer did not make.
    Bytes data = c.method == MethodStored ? c.content : Deflated(c.content);
    // The entry starts out right: offset 0, the real encoded length, the method, the real size and
    // the real CRC-32. Only `spoil` makes it wrong.
    EntryData entry{0, static_cast<uint32_t>(data.size()), c.method, static_cast<uint32_t>(c.content.size()),
                    Crc32(c.content.data(), c.content.size())};
    c.spoil(data, entry);
    // The check returns "" for sound data, or a sentence giving the reason.
    const std::string problem = DataProblem(MemorySource(data), entry);
    // An empty expected problem demands an exactly empty result. Otherwise the expected phrase
    // need only occur somewhere in the message, and the full message is printed on failure.
    if (*c.problem == '\0') EXPECT_EQ(problem, "") << c.name;
    else EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
}

// The entry sits at offset 3 of a larger file. The check must seek to that offset and read exactly
// compressedSize bytes.
TEST(DataProblem, ReadsTheEntryWhereItIsInTheFile) {
  const Bytes content = Text(3000);
  Bytes file = {'x', 'y', 'z'};
  const Bytes data = Deflated(content);
  file.insert(file.end(), data.begin(), data.end());
  // If the check read one byte past compressedSize it would take this byte as part of the stream.
  file.push_back('!');  // the next header's first byte
  const EntryData entry{3, static_cast<uint32_t>(data.size()), MethodDeflated,
                        static_cast<uint32_t>(content.size()), Crc32(content.data(), content.size())};
  EXPECT_EQ(DataProblem(MemorySource(file), entry), "");
}

}  // namespace
}  // namespace qelp
