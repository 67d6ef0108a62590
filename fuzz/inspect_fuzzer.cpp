// qelp-pack's `list` and `check` read packages and archives from anywhere.
// On any bytes they either answer or fail with a reason; a crash, hang or
// overrun is a find. Each input is read twice: behind a stub of zeros,
// and behind a stub that is a PE image whose security directory claims
// the input's last bytes as a certificate table (its size taken from the
// last byte), so that the reading of signed packages is fuzzed as well.
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "header.h"
#include "inspect.h"
#include "source.h"

namespace {

void Inspect(qelp::Bytes package) {
  qelp::MemorySource source(std::move(package));
  try {
    qelp::ListPackage(source, "fuzz.exe");
  } catch (const qelp::Failure&) {
  }
  try {
    qelp::CheckPackage(source, "fuzz.exe");
  } catch (const qelp::Failure&) {
  }
}

void Put32At(qelp::Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A PE32 stub: "MZ", the PE header at 0x80, 16 data directories, and the
// security directory (number 4) set to `offset` and `size`.
qelp::Bytes SignedStub(uint32_t offset, uint32_t size) {
  qelp::Bytes stub(StubSize, 0);
  std::memcpy(stub.data(), "MZ", 2);
  Put32At(stub, 0x3C, 0x80);
  std::memcpy(&stub[0x80], "PE\0\0", 4);
  const size_t optional = 0x80 + 24;
  stub[optional] = 0x0B;
  stub[optional + 1] = 0x01;
  Put32At(stub, optional + 92, 16);
  Put32At(stub, optional + 96 + 4 * 8, offset);
  Put32At(stub, optional + 96 + 4 * 8 + 4, size);
  return stub;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qelp::Bytes plain(StubSize, 0);
  plain.insert(plain.end(), data, data + size);
  Inspect(std::move(plain));

  const uint32_t table = size == 0 ? 0 : static_cast<uint32_t>(data[size - 1]) * 8;
  const uint32_t end = static_cast<uint32_t>(StubSize + size);
  qelp::Bytes signedPackage = SignedStub(end - (table <= size ? table : 0), table);
  signedPackage.insert(signedPackage.end(), data, data + size);
  Inspect(std::move(signedPackage));
  return 0;
}
