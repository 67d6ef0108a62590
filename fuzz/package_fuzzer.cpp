// The whole program on whatever follows the stub: a package header and an
// archive, or anything else. Any crash, hang, overrun or handle left open is
// a find.
#include "run_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunPackage(data, size, [](HWND) {});
  return 0;
}
