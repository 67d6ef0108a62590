// What the program's platform layer and global state give the decoder and
// the CRC in the stub; for a benchmark program, plain malloc and a table of
// its own. Included by one source file of each program.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "archive/crc32.h"

uint64_t MemAllocCalls;  // what the decoder asked of the heap, for the benchmark's count

void* MemAlloc(uint32_t size) {
  ++MemAllocCalls;
  void* p = std::malloc(size ? size : 1);
  if (!p) std::abort();
  return p;
}
void MemFree(void* block) { std::free(block); }
// The CRC tables the benches share, built once in main().
CrcTables crcTables;
