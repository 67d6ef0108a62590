// qelp-pack's `list` and `check` read packages and archives from anywhere.
// On any bytes they either answer or fail with a reason; a crash, hang or
// overrun is a find.
#include <cstdint>

#include "bytes.h"
#include "header.h"
#include "inspect.h"
#include "source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelp::Bytes package(StubSize, 0);
  package.insert(package.end(), data, data + size);
  qelp::MemorySource source(std::move(package));
  try {
    qelp::ListPackage(source, "fuzz.exe");
  } catch (const qelp::Failure&) {
  }
  try {
    qelp::CheckPackage(source, "fuzz.exe");
  } catch (const qelp::Failure&) {
  }
  return 0;
}
