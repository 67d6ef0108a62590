/*
 * Checks whether an entry's size fits the 32-bit limit, gives compression methods readable names
 * for messages, and copies a local header's raw bytes into the shared LocalHeader struct.
 */
#include "zipformat.h"

#include <cstring>

namespace qelp {

std::string EntrySizeProblem(uint64_t size) {
  // An empty string means the size fits.
  if (size <= kMaxEntrySize) return {};
  return std::to_string(size) + " bytes; an entry holds less than 4 GiB (the stub's sizes are 32-bit)";
}

std::string MethodName(uint16_t method) {
  switch (method) {
    case MethodStored: return "stored";
    case 1: return "Shrink";
    case 6: return "Implode";
    case MethodDeflated: return "deflated";
    case 9: return "Deflate64";
    case 12: return "BZIP2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    case kAesMethod: return "AES";
    // Any other code reads as its number, so 7 gives "method 7".
    default: return "method " + std::to_string(method);
  }
}

LocalHeader ParseLocalHeader(const uint8_t* p) {
  LocalHeader h;
  // Copies exactly sizeof h bytes from p, so p must hold at least that many.
  std::memcpy(&h, p, sizeof h);
  return h;
}

}  // namespace qelp
