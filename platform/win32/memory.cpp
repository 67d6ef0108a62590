#include "platform/platform.h"

// Running out of memory ends the process, the way a run-time error would:
// no caller has a way on without its buffer.
void* MemAlloc(uint32_t size) {
  void* block = HeapAlloc(GetProcessHeap(), 0, size);
  if (!block) {
    MessageBoxA(nullptr, "Nicht genug Speicher .", "Fehler :", MB_OK);
    ExitProcess(1);
  }
  return block;
}

void MemFree(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}
