// The allocator the stub's archive core asks for (platform.h), for
// qelp-pack.exe: the C runtime's heap. The stub's own (platform/win32)
// answers a failure with a message box; a console tool says it on stderr.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void* MemAlloc(uint32_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) {
    std::fputs("qelp-pack: out of memory\n", stderr);
    std::exit(1);
  }
  return block;
}

void MemFree(void* block) { std::free(block); }
