// Decoding speed of our deflate decoder beside zlib's inflate and
// libdeflate, on the same streams in the same run, decode only and decode
// plus CRC-32; and the CRC-32 alone beside zlib's and libdeflate's.
// Figures, not pass/fail: MB/s of decoded output (10^6 bytes), best of
// rounds that take turns between the decoders, and ratios ours / peer.
// Last, how often our decoder asks the heap for memory per entry.
//
// Usage: inflate_bench FILE...   (each file is deflated by zlib -6 and by
// libdeflate -9; every stream is decoded by all three)
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "bench/inflate/bench_platform.h"
#include "inflate/inflate.h"
#include "tests/peer_encoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "inflate_bench: cannot read %s\n", path);
    std::exit(1);
  }
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes ZlibDeflate(const Bytes& in, int level) { return ZlibRawDeflate(in.data(), in.size(), level); }

Bytes LibdeflateDeflate(const Bytes& in, int level) { return LibdeflateRawDeflate(in.data(), in.size(), level); }

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best time of one call of each, over rounds that take turns between them,
// so that a busy machine slows all of them alike: each round times every
// call over repetitions of at least 0.05 s, and the best round counts.
std::vector<double> BestSeconds(const std::vector<std::function<void()>>& calls) {
  std::vector<int> reps(calls.size(), 1);
  for (size_t c = 0; c < calls.size(); ++c) {
    for (;;) {
      const double t = Seconds();
      for (int i = 0; i < reps[c]; ++i) calls[c]();
      if (Seconds() - t >= 0.05) break;
      reps[c] *= 2;
    }
  }
  std::vector<double> best(calls.size(), 1e30);
  for (int round = 0; round < 9; ++round) {
    for (size_t c = 0; c < calls.size(); ++c) {
      const double t = Seconds();
      for (int i = 0; i < reps[c]; ++i) calls[c]();
      best[c] = std::min(best[c], (Seconds() - t) / reps[c]);
    }
  }
  return best;
}

// Our decoder as the stub runs it: input in chunks of 32,768 bytes, each
// full window handed to the flush, which here keeps the CRC or nothing.
struct OurRun {
  const Bytes* in;
  size_t pos;
  bool crc;
  uint32_t reg;
  uint64_t total;
};

int32_t OurRefill(void* c, uint8_t* buffer, int32_t capacity) {
  OurRun& r = *static_cast<OurRun*>(c);
  const size_t n = std::min(r.in->size() - r.pos, static_cast<size_t>(capacity));
  std::memcpy(buffer, r.in->data() + r.pos, n);
  r.pos += n;
  return static_cast<int32_t>(n);
}

void OurFlush(void* c, const uint8_t* data, int32_t count) {
  OurRun& r = *static_cast<OurRun*>(c);
  if (r.crc) CrcUpdateBuffer(crcTables, data, count, r.reg);
  r.total += static_cast<uint64_t>(count);
}

uint32_t Ours(const Bytes& stream, bool crc, uint64_t& total) {
  OurRun run = {&stream, 0, crc, 0xFFFFFFFF, 0};
  if (InflateStream({OurRefill, OurFlush, &run}) != InflateOk) std::abort();
  total = run.total;
  return run.reg ^ 0xFFFFFFFF;
}

uint32_t Zlib(const Bytes& stream, Bytes& out, bool crc) {
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&z);
  return crc ? static_cast<uint32_t>(crc32(0, out.data(), static_cast<uInt>(out.size()))) : 0;
}

uint32_t Libdeflate(libdeflate_decompressor* d, const Bytes& stream, Bytes& out, bool crc) {
  if (libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), nullptr) !=
      LIBDEFLATE_SUCCESS)
    std::abort();
  return crc ? libdeflate_crc32(0, out.data(), out.size()) : 0;
}

// MemAlloc calls per entry: each file cut into entries of a few sizes, as a
// package of its pieces would hold them (up to 100 of each size), each
// entry deflated by zlib -6 and decoded as one stream, on its own and then
// all in a row through one workspace (made before, not counted); small
// entries once more with zlib's fixed codes only, as small files often are.
void AllocationRows(const Bytes& original, const std::string& base) {
  const size_t whole = original.size();
  const struct {
    size_t size;
    int strategy;
  } kinds[] = {{100, Z_FIXED}, {100, Z_DEFAULT_STRATEGY}, {1000, Z_DEFAULT_STRATEGY},
               {10000, Z_DEFAULT_STRATEGY}, {100000, Z_DEFAULT_STRATEGY}, {whole, Z_DEFAULT_STRATEGY}};
  InflateWorkspace workspace;
  CreateInflateWorkspace(workspace);
  for (const auto& kind : kinds) {
    std::vector<Bytes> streams;
    for (size_t at = 0; at < whole && streams.size() < 100; at += kind.size)
      streams.push_back(ZlibRawDeflate(original.data() + at, std::min(whole - at, kind.size), 6, kind.strategy));
    uint64_t calls[2] = {};
    for (int withWorkspace = 0; withWorkspace < 2; ++withWorkspace) {
      for (const Bytes& stream : streams) {
        OurRun run = {&stream, 0, false, 0, 0};
        const uint64_t before = MemAllocCalls;
        const InflateIo io = {OurRefill, OurFlush, &run};
        if ((withWorkspace ? InflateStream(io, workspace) : InflateStream(io)) != InflateOk) std::abort();
        calls[withWorkspace] += MemAllocCalls - before;
      }
    }
    std::string name = base + (kind.size == whole ? ", whole" : ", " + std::to_string(kind.size) + " bytes");
    if (kind.strategy == Z_FIXED) name += ", fixed codes";
    const double entries = static_cast<double>(streams.size());
    std::printf("%-34s %8zu %10.1f %10.1f\n", name.c_str(), streams.size(), static_cast<double>(calls[0]) / entries,
                static_cast<double>(calls[1]) / entries);
  }
  FreeInflateWorkspace(workspace);
}

void Row(const std::string& name, double bytes, double ours, double zlib, double libdeflate) {
  const double mb = bytes / 1e6;
  std::printf("%-34s %8.0f %8.0f %10.0f %9.2f %9.2f\n", name.c_str(), mb / ours, mb / zlib, mb / libdeflate,
              zlib / ours, libdeflate / ours);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: inflate_bench FILE...\n");
    return 2;
  }
  BuildCrcTables(crcTables);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();

  std::printf("%-34s %8s %8s %10s %9s %9s\n", "MB/s of output", "ours", "zlib", "libdeflate", "ours/zlib",
              "ours/libd");
  Bytes largest;
  for (int i = 1; i < argc; ++i) {
    const Bytes original = ReadFile(argv[i]);
    if (original.size() > largest.size()) largest = original;
    std::string base = argv[i];
    base = base.substr(base.find_last_of('/') + 1);
    const struct {
      const char* encoder;
      Bytes stream;
    } streams[] = {{"zlib -6", ZlibDeflate(original, 6)}, {"libdeflate -9", LibdeflateDeflate(original, 9)}};
    for (const auto& s : streams) {
      // Check once, untimed, that every decoder gives the original.
      Bytes out(original.size());
      uint64_t total = 0;
      const uint32_t expected = static_cast<uint32_t>(crc32(0, original.data(), static_cast<uInt>(original.size())));
      if (Ours(s.stream, true, total) != expected || total != original.size() || Zlib(s.stream, out, true) != expected ||
          Libdeflate(d, s.stream, out, true) != expected) {
        std::fprintf(stderr, "inflate_bench: %s by %s does not decode to the original\n", argv[i], s.encoder);
        return 1;
      }
      for (bool crc : {false, true}) {
        const std::vector<double> t = BestSeconds({[&] { Ours(s.stream, crc, total); },
                                                   [&] { Zlib(s.stream, out, crc); },
                                                   [&] { Libdeflate(d, s.stream, out, crc); }});
        Row(base + ", " + s.encoder + (crc ? ", +CRC" : ""), static_cast<double>(original.size()), t[0], t[1], t[2]);
      }
    }
  }
  libdeflate_free_decompressor(d);

  // The CRC alone, on the largest file.
  uint32_t reg = 0xFFFFFFFF;
  const std::vector<double> t = BestSeconds(
      {[&] { CrcUpdateBuffer(crcTables, largest.data(), static_cast<int32_t>(largest.size()), reg); },
       [&] { reg ^= static_cast<uint32_t>(crc32(reg, largest.data(), static_cast<uInt>(largest.size()))); },
       [&] { reg ^= libdeflate_crc32(reg, largest.data(), largest.size()); }});
  std::printf("\n%-34s %8s %8s %10s %9s %9s\n", "CRC-32 alone, MB/s", "ours", "zlib", "libdeflate", "ours/zlib",
              "ours/libd");
  Row("largest file", static_cast<double>(largest.size()), t[0], t[1], t[2]);
  std::printf("(ours/peer = peer time / our time: above 1, ours is faster)\n");

  const uint64_t before = MemAllocCalls;
  InflateWorkspace workspace;
  CreateInflateWorkspace(workspace);
  FreeInflateWorkspace(workspace);
  std::printf("\nMemAlloc calls per entry, zlib -6 entries (making a workspace takes %llu, once)\n",
              static_cast<unsigned long long>(MemAllocCalls - before));
  std::printf("%-34s %8s %10s %10s\n", "", "entries", "on its own", "workspace");
  for (int i = 1; i < argc; ++i) {
    std::string base = argv[i];
    AllocationRows(ReadFile(argv[i]), base.substr(base.find_last_of('/') + 1));
  }
  return reg == 0x12345678 ? 3 : 0;  // keeps the CRC loops from being dropped
}
