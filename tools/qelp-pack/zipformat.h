// Signatures and fixed sizes of the ZIP records (PKWARE APPNOTE.TXT, 4.3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelp {

constexpr uint32_t kLocalSignature = 0x04034B50;
// The stub takes these four bytes (00 00 00 50) for a local header too.
constexpr uint32_t kOddLocalSignature = 0x50000000;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndLocatorSignature = 0x07064B50;

// The stub seeks with signed 32-bit offsets: a package must stay below 2 GiB.
constexpr uint64_t kMaxPackageSize = 0x7FFFFFFF;

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kDescriptorSize = 16;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kAesMethod = 99;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kUnicodePathId = 0x7075;

// "stored", "deflated", "BZIP2", ... or "method N".
std::string MethodName(uint16_t method);

}  // namespace qelp
