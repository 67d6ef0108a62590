/*
 * Keeps listed names in two growing blocks, the names back to back and the offset where each
 * begins, so ListedName is a single index. NameOrder sorts positions rather than names, and
 * ReleaseEntryList frees both blocks.
 */
#include "archive/entry_list.h"

#include "platform/platform.h"
#include "archive/package_format.h"

// Doubles a block until `needed` bytes fit, keeping what it holds.
static void Reserve(void*& block, uint32_t& size, uint32_t needed) {
  if (needed <= size) return;
  // An empty block starts at 4096 bytes; needing 5000 then gives 4096, then 8192.
  uint32_t larger = size ? size : 4096;
  while (larger < needed) larger *= 2;
  void* grown = MemAlloc(larger);
  // Only the size bytes already held are copied; the first call has no block to copy.
  if (block) CopyBytes(grown, block, size);
  MemFree(block);
  block = grown;
  size = larger;
}

void AddListedEntry(EntryList& entries, const Text& name) {
  void* names = entries.names;
  void* offsets = entries.offsets;
  // Reserve counts bytes, so the offsets' capacity goes in as bytes and comes back as a count.
  uint32_t offsetBytes = entries.capacity * sizeof(uint32_t);
  Reserve(names, entries.room, entries.bytes + static_cast<uint32_t>(name.len) + 1);
  Reserve(offsets, offsetBytes, (entries.count + 1) * sizeof(uint32_t));
  entries.names = static_cast<char*>(names);
  entries.offsets = static_cast<uint32_t*>(offsets);
  entries.capacity = offsetBytes / sizeof(uint32_t);
  // The offset is recorded before bytes moves past the new name.
  entries.offsets[entries.count++] = entries.bytes;
  // Copies len + 1 bytes so the name's terminating NUL comes along.
  CopyBytes(entries.names + entries.bytes, name.s, static_cast<uint32_t>(name.len) + 1);
  entries.bytes += static_cast<uint32_t>(name.len) + 1;
}

const char* ListedName(const EntryList& entries, uint32_t entryNumber) {
  return entries.names + entries.offsets[entryNumber];
}

// Windows-1252 letters without regard to case, then the walk's order.
static bool Before(const EntryList& entries, uint32_t a, uint32_t b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(ListedName(entries, a));
  const unsigned char* y = reinterpret_cast<const unsigned char*>(ListedName(entries, b));
  for (; *x && FoldUpperCp1252(*x) == FoldUpperCp1252(*y); ++x, ++y) {
  }
  if (FoldUpperCp1252(*x) != FoldUpperCp1252(*y)) return FoldUpperCp1252(*x) < FoldUpperCp1252(*y);
  // Names equal without regard to case keep their walk order.
  return a < b;
}

// Bottom-up merge sort: runs of 1, 2, 4, ... merged from one array into the
// other, which then swap roles.
uint32_t* NameOrder(const EntryList& entries) {
  uint32_t n = entries.count;
  uint32_t* order = static_cast<uint32_t*>(MemAlloc(n * sizeof(uint32_t)));
  uint32_t* other = static_cast<uint32_t*>(MemAlloc(n * sizeof(uint32_t)));
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  for (uint32_t width = 1; width < n; width *= 2) {
    for (uint32_t low = 0; low < n; low += 2 * width) {
      // With n = 5 and width 2, the run at low 4 gets middle 5 and high 5: it is copied across
      // unmerged.
      uint32_t middle = low + width < n ? low + width : n;
      uint32_t high = middle + width < n ? middle + width : n;
      uint32_t left = low, right = middle;
      for (uint32_t out = low; out < high; ++out) {
        bool takeLeft = right >= high || (left < middle && !Before(entries, order[right], order[left]));
        other[out] = takeLeft ? order[left++] : order[right++];
      }
    }
    // After each pass order holds the merged runs; with n of 0 or 1 no pass runs and order stays
    // 0, 1, ...
    uint32_t* swap = order;
    order = other;
    other = swap;
  }
  MemFree(other);
  return order;
}

void ReleaseEntryList(EntryList& entries) {
  MemFree(entries.names);
  MemFree(entries.offsets);
  // Zeroes the list so it can be filled again from nothing.
  entries = EntryList{};
}
