// Host side of platform.h: memory from malloc, a fixed module instance, and
// nothing to restrict.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void* MemAlloc(uint32_t size) {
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
