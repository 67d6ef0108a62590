// The deflate decoder alone, on arbitrary bytes. The first byte chooses:
//   even: the rest is a deflate stream, fed in pieces of the second byte's
//         size (0: as much as asked). Whenever zlib decodes it, ours must
//         too, to the same bytes. A workspace kept from input to input
//         decodes it once more, to the same result, reason and bytes as
//         fresh state: what one stream leaves in it never reaches the next.
//   odd:  the rest are code lengths for BuildDecodeTable (n, s and the
//         requested bits from the next bytes); every code of a table it
//         builds must decode to its own symbol with its own length.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "inflate/inflate.h"

namespace {

constexpr size_t KeptOutput = 1 << 20;

struct Run {
  const uint8_t* in;
  size_t size;
  size_t piece;
  size_t pos = 0;
  std::vector<uint8_t> out;
  size_t total = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

InflateIo IoOf(Run& run) {
  return {[](void* c, uint8_t* buffer, int32_t capacity) -> int32_t {
            Run& r = *static_cast<Run*>(c);
            size_t n = r.size - r.pos;
            if (n > static_cast<size_t>(capacity)) n = capacity;
            if (r.piece && n > r.piece) n = r.piece;
            std::memcpy(buffer, r.in + r.pos, n);
            r.pos += n;
            return static_cast<int32_t>(n);
          },
          [](void* c, const uint8_t* bytes, int32_t count) {
            Run& r = *static_cast<Run*>(c);
            Check(count > 0 && count <= InflateWindowSize);
            const size_t keep = std::min(KeptOutput - r.out.size(), static_cast<size_t>(count));
            r.out.insert(r.out.end(), bytes, bytes + keep);
            r.total += count;
          },
          &run};
}

void FuzzStream(const uint8_t* data, size_t size) {
  if (size < 1) return;
  Run run{data + 1, size - 1, data[0]};
  InflateFailure why;
  const int result = InflateStream(IoOf(run), &why);
  Check(result >= 0 && result <= 2);
  Check((result == 0) == (why == InflateFailure::None));

  static InflateWorkspace* workspace = [] {
    static InflateWorkspace w;
    CreateInflateWorkspace(w);
    return &w;
  }();
  Run again{data + 1, size - 1, data[0]};
  InflateFailure whyAgain;
  Check(InflateStream(IoOf(again), *workspace, &whyAgain) == result && whyAgain == why);
  Check(again.total == run.total && again.out == run.out);

  static std::vector<uint8_t> expected(KeptOutput);
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(run.in);
  z.avail_in = static_cast<uInt>(run.size);
  z.next_out = expected.data();
  z.avail_out = static_cast<uInt>(expected.size());
  const int zresult = inflate(&z, Z_FINISH);
  if (zresult == Z_STREAM_END) {
    Check(result == InflateOk);
    Check(run.total == z.total_out);
    Check(z.total_out == 0 || std::memcmp(run.out.data(), expected.data(), z.total_out) == 0);
  }
  inflateEnd(&z);
}

const uint16_t kBase[32] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                            35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0, 0};
const uint8_t kExtra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                            3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99, 99};

void FuzzTable(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const uint16_t s = data[0] % 3 == 0 ? 257 : data[0] % 3 == 1 ? 0 : 19;
  int32_t bits = 1 + data[1] % 12;
  data += 2;
  size -= 2;
  const uint16_t n = static_cast<uint16_t>(std::min<size_t>(size, s == 0 ? 32 : s == 19 ? 19 : 288));
  if (n < 1) return;
  std::vector<uint16_t> lengths(n);
  for (uint16_t i = 0; i < n; ++i) lengths[i] = data[i] % 16;  // deflate's lengths: 0-15

  CodeEntry* root = nullptr;
  TableChain chain = nullptr;
  const int result = BuildDecodeTable(lengths.data(), n, s, kBase, kExtra, root, chain, bits);
  Check(result >= 0 && result <= 2);
  if (result == InflateBadCode) {
    Check(chain == nullptr);
    return;
  }
  // Every symbol's canonical code, taken bit-reversed through the tables.
  int count[16] = {};
  for (uint16_t len : lengths) count[len]++;
  count[0] = 0;
  uint32_t next[16] = {};
  for (int b = 1, code = 0; b < 16; ++b) next[b] = code = (code + count[b - 1]) << 1;
  for (uint16_t sym = 0; sym < n; ++sym) {
    const int len = lengths[sym];
    if (!len) continue;
    Check(root != nullptr);
    const uint32_t code = next[len]++;
    uint32_t reversed = 0;
    for (int i = 0; i < len; ++i) reversed |= ((code >> i) & 1) << (len - 1 - i);
    const CodeEntry* t = &root[reversed & BitMask[bits]];
    int used = 0;
    while (t->Op > OpLiteral && t->Op != OpInvalid) {
      used += t->Bits;
      Check(used < len);
      t = &t->SubTable[(reversed >> used) & BitMask[t->Op - OpLiteral]];
    }
    used += t->Bits;
    Check(used == len);
    if (sym < s) {
      Check(t->Op == (sym < 256 ? OpLiteral : OpEndOfBlock) && t->Value == sym);
    } else {
      Check(t->Op == kExtra[sym - s] && t->Value == kBase[sym - s]);
    }
  }
  FreeDecodeTables(chain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    FuzzTable(data + 1, size - 1);
  } else {
    FuzzStream(data + 1, size - 1);
  }
  return 0;
}
