// The decoder and the CRC as the stub runs them: built by the stub's cross
// compiler for 32-bit Windows and run under Wine by bench/inflate_stub_speed.sh,
// once per optimisation level. Decodes each raw deflate stream given, from
// memory in 32,768-byte chunks, every full window through the CRC, as many
// times as 0.3 s takes, and prints the best of 7 rounds in MB/s of output.
//
// Usage: inflate_bench_win32.exe STREAM SIZE CRC [STREAM SIZE CRC...]
//   SIZE and CRC (hex) are those of the original data, checked once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

#include "archive/crc32.h"
#include "bench/inflate/bench_platform.h"
#include "inflate/inflate.h"

namespace {

struct Run {
  const std::vector<uint8_t>* in;
  size_t pos;
  uint32_t reg;
  uint64_t total;
};

int32_t Refill(void* c, uint8_t* buffer, int32_t capacity) {
  Run& r = *static_cast<Run*>(c);
  size_t n = r.in->size() - r.pos;
  if (n > static_cast<size_t>(capacity)) n = static_cast<size_t>(capacity);
  std::memcpy(buffer, r.in->data() + r.pos, n);
  r.pos += n;
  return static_cast<int32_t>(n);
}

void Flush(void* c, const uint8_t* data, int32_t count) {
  Run& r = *static_cast<Run*>(c);
  CrcUpdateBuffer(crcTables, data, count, r.reg);
  r.total += static_cast<uint64_t>(count);
}

bool Decode(const std::vector<uint8_t>& stream, uint64_t& size, uint32_t& crc) {
  Run run = {&stream, 0, 0xFFFFFFFF, 0};
  const bool ok = InflateStream({Refill, Flush, &run}) == InflateOk;
  size = run.total;
  crc = run.reg ^ 0xFFFFFFFF;
  return ok;
}

double Seconds() {
  static LARGE_INTEGER frequency;
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: inflate_bench_win32 STREAM SIZE CRC...\n");
    return 2;
  }
  BuildCrcTables(crcTables);
  for (int i = 1; i < argc; i += 3) {
    FILE* f = std::fopen(argv[i], "rb");
    if (!f) {
      std::fprintf(stderr, "inflate_bench_win32: cannot read %s\n", argv[i]);
      return 1;
    }
    std::vector<uint8_t> stream;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) stream.insert(stream.end(), chunk, chunk + n);
    std::fclose(f);
    uint64_t size;
    uint32_t crc;
    if (!Decode(stream, size, crc) || size != std::strtoull(argv[i + 1], nullptr, 10) ||
        crc != std::strtoul(argv[i + 2], nullptr, 16)) {
      std::fprintf(stderr, "inflate_bench_win32: %s does not decode to the original\n", argv[i]);
      return 1;
    }
    int reps = 1;
    for (;;) {
      const double t = Seconds();
      for (int k = 0; k < reps; ++k) Decode(stream, size, crc);
      if (Seconds() - t >= 0.3) break;
      reps *= 2;
    }
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
      const double t = Seconds();
      for (int k = 0; k < reps; ++k) Decode(stream, size, crc);
      const double each = (Seconds() - t) / reps;
      if (each < best) best = each;
    }
    std::printf("%s %.0f\n", argv[i], static_cast<double>(size) / 1e6 / best);
  }
  return 0;
}
