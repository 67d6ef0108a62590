#include "tester.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "agreement.h"
#include "cp1252.h"
#include "header.h"
#include "signature.h"
#include "stub_code.h"
#include "walk.h"

namespace qelp {
namespace {

// One entry's data on its way through the stub's code: read from the
// package no further than the local header's packed size (the stub's
// CompressedLeft), decrypted as it arrives, and counted and checksummed as
// it leaves the decoder.
struct Decoding {
  const ByteSource* source = nullptr;
  uint64_t first = 0;  // the first data byte (of the encryption header, if any)
  uint64_t next = 0;   // the next data byte to read
  uint64_t left = 0;   // packed bytes still to read
  bool encrypted = false;
  uint32_t statedSize = 0;
  uint64_t produced = 0;
  uint32_t crc = 0xFFFFFFFF;
  bool cut = false;  // the file ended before the packed size was read
  std::exception_ptr readError;

  // Past the stated size the answer is known; the input is then withheld,
  // so that a stream that would inflate to terabytes ends at once.
  bool TooLong() const { return produced > statedSize; }
};

int32_t Refill(void* context, uint8_t* buffer, int32_t capacity) {
  Decoding& d = *static_cast<Decoding*>(context);
  if (d.left == 0 || d.TooLong() || d.readError) return 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(d.left, static_cast<uint64_t>(capacity)));
  size_t got = 0;
  try {
    got = d.source->ReadAt(d.next, buffer, want);
  } catch (...) {
    // Exceptions do not pass through the stub's code: the decoder is told
    // the data has ended, and the error is raised again once it returns.
    d.readError = std::current_exception();
    return 0;
  }
  if (got < want) d.cut = true;
  d.next += got;
  d.left = got < want ? 0 : d.left - got;
  if (d.encrypted) stub::Decrypt(buffer, got);
  return static_cast<int32_t>(got);
}

void Flush(void* context, const uint8_t* data, int32_t count) {
  Decoding& d = *static_cast<Decoding*>(context);
  d.crc = stub::CrcUpdate(d.crc, data, static_cast<size_t>(count));
  d.produced += static_cast<uint64_t>(count);
}

// The stub's copy of a stored entry: what is read is what is written.
void CopyStored(Decoding& d) {
  uint8_t piece[InflateInputSize];
  for (int32_t got; (got = Refill(&d, piece, sizeof piece)) > 0;) Flush(&d, piece, got);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The stub cannot find the data of an entry whose local header leaves its
// packed size to a data descriptor; it extracts such an entry only when the
// bytes right behind the name say "empty" (a descriptor with or without its
// signature).
bool SizesOnlyInDescriptor(const ByteSource& package, const WalkedEntry& e) {
  const LocalHeader& h = e.header;
  if (!(h.Flags & EntryHasDescriptor) || h.CompressedSize != 0) return false;
  const Bytes next = package.ReadSome(e.dataOffset, DataDescriptorSize);
  const auto zero = [&](size_t from, size_t to) {
    return next.size() >= to && std::all_of(next.begin() + from, next.begin() + to, [](uint8_t b) { return b == 0; });
  };
  const bool emptyWithSignature =
      next.size() == DataDescriptorSize && Get32(next.data()) == DataDescriptorSignature && zero(4, DataDescriptorSize);
  return !emptyWithSignature && !zero(0, 12);
}

// Why the stub would not even start to decode the entry; empty when it would.
std::string Refusal(const ByteSource& package, const WalkedEntry& e) {
  const LocalHeader& h = e.header;
  if (e.rawName.size() < h.NameLength) return "the file ends inside its name";
  const std::string refused = stub::NameRefusal(e.name);
  if (!refused.empty()) return "the stub refuses the name: " + refused;
  if (IsSeparator(e.name.back()))
    return "is a folder entry: the stub makes the folder, then fails to open a file by that name";
  if (h.CompressedSize == 0xFFFFFFFF || h.UncompressedSize == 0xFFFFFFFF)
    return "has Zip64 sizes; the stub reads 32-bit sizes only";
  if (h.CompressedSize > kMaxPackageSize) return "its packed size is more than the stub can read (2 GiB)";
  if (h.Method == kAesMethod || (h.Flags & kFlagStrongEncryption))
    return "is AES or strongly encrypted; the stub knows the traditional encryption only";
  if (h.Method != MethodStored && h.Method != MethodDeflated)
    return "is compressed with " + MethodName(h.Method) +
           "; the stub extracts stored and deflated entries only, and stops the run at this one";
  if (SizesOnlyInDescriptor(package, e))
    return "leaves its CRC-32 and sizes to a data descriptor; the stub needs them in the local header";
  return {};
}

// Settles the password the way the stub does, leaving the decryption keys
// at the first data byte; empty when the entry may be decoded.
std::string PasswordProblem(const ByteSource& package, const WalkedEntry& e, const std::string& password, Decoding& d) {
  const LocalHeader& h = e.header;
  if (h.CompressedSize < EncryptionHeaderSize)
    return "its packed size of " + std::to_string(h.CompressedSize) + " bytes cannot hold the " +
           std::to_string(EncryptionHeaderSize) + "-byte encryption header";
  const Bytes stored = package.ReadSome(e.dataOffset, EncryptionHeaderSize);
  if (stored.size() < EncryptionHeaderSize) return "its data is cut: the file ends inside its encryption header";
  if (password.empty()) return "is encrypted: give its password with --password or --password-file";
  const uint32_t timeAndDate = h.ModTime | static_cast<uint32_t>(h.ModDate) << 16;
  if (!stub::TakesPassword(stored.data(), h.Flags, password, timeAndDate, h.Crc32))
    return "the password is wrong for it (its check byte does not match)";
  d.next += EncryptionHeaderSize;
  d.left -= EncryptionHeaderSize;
  return {};
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

std::string Verdict(const Decoding& d, int result, InflateFailure failure, const LocalHeader& h) {
  const std::string size = std::to_string(h.UncompressedSize);
  if (d.TooLong()) return "it decodes to more than its size of " + size + " bytes";
  std::string problem;
  if (result != InflateOk)
    problem = "its deflated data is damaged: " + stub::FailureInWords(failure);
  else if (d.produced != h.UncompressedSize)
    problem = "it decodes to " + std::to_string(d.produced) + " bytes; its header says " + size;
  else if ((d.crc ^ 0xFFFFFFFF) != h.Crc32)
    problem = "its data does not match its CRC-32 (the header says " + Hex(h.Crc32) + ", the data gives " +
              Hex(d.crc ^ 0xFFFFFFFF) + ")";
  // A stream that ends well before the cut decodes in the stub too; the
  // walk's end tells of the cut then.
  if (!problem.empty() && d.cut)
    return "its data is cut: the file ends " + std::to_string(d.next - d.first) + " bytes into its " +
           std::to_string(h.CompressedSize) + " packed bytes";
  if (!problem.empty() && d.encrypted)
    problem += "; or the password is wrong (one wrong password in 256 passes the check byte)";
  return problem;
}

// The decoder's buffers and tables, made once for all the package's entries.
struct DecoderWorkspace {
  InflateWorkspace w;
  DecoderWorkspace() { CreateInflateWorkspace(w); }
  ~DecoderWorkspace() { FreeInflateWorkspace(w); }
  DecoderWorkspace(const DecoderWorkspace&) = delete;
  DecoderWorkspace& operator=(const DecoderWorkspace&) = delete;
};

// Decodes one entry as the stub would extract it; empty when it comes out
// whole, with its size and CRC-32.
std::string EntryProblem(const ByteSource& package, const WalkedEntry& e, const std::string& password,
                         InflateWorkspace& workspace, uint64_t& bytes) {
  std::string problem = Refusal(package, e);
  if (!problem.empty()) return problem;
  const LocalHeader& h = e.header;
  Decoding d;
  d.source = &package;
  d.first = d.next = e.dataOffset;
  d.left = h.CompressedSize;
  d.statedSize = h.UncompressedSize;
  d.encrypted = h.Flags & EntryEncrypted;
  if (d.encrypted) {
    problem = PasswordProblem(package, e, password, d);
    if (!problem.empty()) return problem;
  }
  int result = InflateOk;
  InflateFailure failure = InflateFailure::None;
  if (h.Method == MethodStored)
    CopyStored(d);
  else
    result = InflateStream(InflateIo{Refill, Flush, &d}, workspace, &failure);
  if (d.readError) std::rethrow_exception(d.readError);
  bytes += d.produced;
  return Verdict(d, result, failure, h);
}

}  // namespace

TestResult TestPackage(const ByteSource& file, const std::string& password) {
  stub::Prepare();
  TestResult result;
  if (file.Size() < StubSize) {
    result.problems.push_back("the file is " + std::to_string(file.Size()) + " bytes, shorter than the " +
                              std::to_string(StubSize) + "-byte stub");
    return result;
  }
  const Signature signature = FindSignature(file);
  result.problems = signature.problems;
  const PrefixSource package(file, signature.archiveEnd);
  const PackageStart start = ReadPackageStart(package);
  const Walk walk = WalkArchive(package, start.archiveBase);
  result.entries = walk.entries.size();
  DecoderWorkspace workspace;
  for (const WalkedEntry& e : walk.entries) {
    const std::string problem = EntryProblem(package, e, password, workspace.w, result.bytes);
    if (!problem.empty()) result.failures.push_back(EntryLabel(e) + ": " + problem);
  }
  if (walk.entries.empty() && walk.end != WalkEnd::kEmptyName)
    result.problems.push_back("no entry at the archive's start (offset " + std::to_string(start.archiveBase) +
                              "): the stub reports \"Archiv kann nicht gelesen werden .\"");
  else if (!walk.EndsCleanly())
    result.problems.push_back("the walk ends at " + walk.EndInWords() +
                              ", not at the central directory: the package may be cut short");
  // A walk that ends elsewhere has told of a cut package already; one
  // that ends well must meet a central directory that agrees with it.
  if (walk.EndsCleanly()) {
    const std::vector<std::string> central = CentralDirectoryProblems(package, walk, "the archive", signature.present);
    result.problems.insert(result.problems.end(), central.begin(), central.end());
  }
  return result;
}

std::string SummaryInWords(const TestResult& r) {
  std::string out = std::to_string(r.entries) + " entries";
  if (r.failures.empty()) {
    out += ", " + std::to_string(r.bytes) + " bytes: ";
    out += r.entries > 0 ? "all decode to their sizes and CRC-32s" : "nothing to decode";
  } else {
    out += ": " + std::to_string(r.failures.size()) + " failed";
  }
  if (!r.problems.empty())
    out += "; " + std::to_string(r.problems.size()) + (r.problems.size() == 1 ? " problem" : " problems") +
           " with the package";
  return out;
}

}  // namespace qelp
