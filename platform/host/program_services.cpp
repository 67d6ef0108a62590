// Host side of platform.h: memory from malloc, a fixed module instance, and
// nothing to restrict.
#include <cstdio>
#include <cstdlib>

#include "platform/host/host_control.h"
#include "platform/platform.h"

namespace {
uint64_t memAllocCalls;
}  // namespace

uint64_t host::MemAllocCalls() { return memAllocCalls; }

void* MemAlloc(uint32_t size) {
  ++memAllocCalls;
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    std::fputs("out of memory\n", stderr);
    std::abort();
  }
  return block;
}

void MemFree(void* block) { std::free(block); }

HINSTANCE ModuleInstance() {
  static int instance;
  return reinterpret_cast<HINSTANCE>(&instance);
}

void RestrictDllSearchPath() {}
