/*
 * Runs the stub's own archive core over a package, so what qelp-pack reports is what the stub
 * would do. WalkArchive walks the local headers through the core, copies each entry into a Walk,
 * and turns where the core stopped into a WalkEnd. stub::ExtractEveryEntry then runs the core's
 * extraction on several threads. Each worker claims entries nobody else has, and each entry's
 * outcome becomes a Verdict with its problem in words. Both read through SourceReads, which keeps
 * the first exception a read throws and raises it once the core has returned. The CRC tables are
 * built once and shared.
 */
#include "stub_code.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "archive/crc32.h"
#include "archive/extract.h"
#include "archive/walker.h"
#include "cp1252.h"
#include "paths/entry_names.h"
#include "zipformat.h"

namespace qelp {
namespace {

// The package as the core reads it: positional reads of the source. A read
// that throws is kept and the core is told the package ends there; the
// error is raised again once the core has returned (exceptions do not pass
// through the stub's code).
struct SourceReads {
  const ByteSource* source;
  std::exception_ptr error;
  // Workers read concurrently through one SourceReads, so the lock guards error; only the first
  // exception is kept.
  std::mutex lock;

  static uint32_t Read(void* context, uint32_t offset, void* into, uint32_t count) {
    auto& s = *static_cast<SourceReads*>(context);
    try {
      return static_cast<uint32_t>(s.source->ReadAt(offset, static_cast<uint8_t*>(into), count));
    } catch (...) {
      std::lock_guard<std::mutex> hold(s.lock);
      if (!s.error) s.error = std::current_exception();
      // A read of 0 bytes makes the core treat the package as ending at this offset.
      return 0;
    }
  }
  void RaiseError() {
    if (error) std::rethrow_exception(error);
  }
};

const CrcTables& Tables() {
  // The static is set up once even when several workers call this at the same time. The tables are
  // never freed and last until the program exits.
  static const CrcTables* tables = [] {
    auto* t = new CrcTables{};
    BuildCrcTables(*t);
    return t;
  }();
  return *tables;
}

ArchiveReader ReaderAt(SourceReads& reads, uint64_t archiveBase) {
  ArchiveReader archive = NewArchiveReader(ArchiveSource{SourceReads::Read, &reads});
  // The core's ArchiveBase is 32-bit signed, so a larger base is clamped: a base of 3 GiB becomes
  // INT32_MAX.
  archive.ArchiveBase = static_cast<int32_t>(std::min<uint64_t>(archiveBase, INT32_MAX));
  return archive;
}

// ---- the walk ---------------------------------------------------------------

qelp::WalkedEntry Copied(const ::WalkedEntry& e, const LocalHeader& header) {
  qelp::WalkedEntry out;
  out.offset = static_cast<uint64_t>(e.HeaderPos);
  out.header = header;
  out.rawName.assign(reinterpret_cast<const char*>(e.RawName), e.RawNameLength);
  out.name.assign(e.Name.text.s, static_cast<size_t>(e.Name.text.len));
  out.nameRefused = e.Name.refused;
  out.extra.assign(e.Extra, e.Extra + e.ExtraLength);
  // Computed from the header's lengths, not the bytes actually read. For example, a header at 100
  // with an 8-byte name and 4 extra bytes gives 100 + LocalHeaderSize + 12.
  out.dataOffset = out.offset + LocalHeaderSize + header.NameLength + header.ExtraLength;
  return out;
}

AfterEntry CollectEntry(void* context, const ::WalkedEntry& entry) {
  // Every entry is collected; the core alone decides where the walk stops.
  static_cast<Walk*>(context)->entries.push_back(Copied(entry, *entry.Header));
  return AfterEntry::Next;
}

// Where the stub's walk stopped, in qelp-pack's words: what it found there.
void SetEnd(Walk& walk, const WalkStop& stop, uint64_t size) {
  // A negative stop offset is taken as 0.
  walk.endOffset = static_cast<uint64_t>(stop.Offset < 0 ? 0 : stop.Offset);
  walk.endSignature = stop.Signature;
  // A last entry whose raw name is shorter than its header's name length means the file ended
  // inside that name.
  const bool nameCut = !walk.entries.empty() &&
                       walk.entries.back().rawName.size() < walk.entries.back().header.NameLength;
  switch (stop.End) {
    case ::WalkEnd::NameMissing: walk.end = qelp::WalkEnd::kEmptyName; return;
    case ::WalkEnd::Unreachable:
      walk.end = qelp::WalkEnd::kPastTwoGiB;
      if (!walk.entries.empty()) {
        const qelp::WalkedEntry& last = walk.entries.back();
        // For an unreachable entry, the end is placed after the last collected entry's packed
        // data, not where the core stopped.
        walk.endOffset = last.dataOffset + last.header.CompressedSize;
      }
      return;
    default: break;
  }
  // The order of these checks matters. A cut name wins over any signature found. A stop past the
  // file's size comes next. Then fewer than 4 bytes read means the walk hit the end of the file.
  // Only then is the signature at the stop looked at.
  if (nameCut) {
    walk.end = qelp::WalkEnd::kTruncatedHeader;
    walk.endOffset = walk.entries.back().offset;
  } else if (walk.endOffset > size) {
    walk.end = qelp::WalkEnd::kDataPastEnd;
    // For data past the end, the report points at the last entry's header, where that entry
    // starts.
    walk.endOffset = walk.entries.empty() ? walk.endOffset : walk.entries.back().offset;
  } else if (stop.BytesRead < 4) {
    walk.end = qelp::WalkEnd::kEndOfFile;
  } else if (stop.Signature == LocalHeaderSignature || stop.Signature == AlternateHeaderSignature) {
    // A local header's signature at the stop means the header found there was too short to read.
    walk.end = qelp::WalkEnd::kTruncatedHeader;
  } else if (stop.Signature == CentralHeaderSignature) {
    walk.end = qelp::WalkEnd::kCentralDirectory;
  } else if (stop.Signature == EndRecordSignature) {
    walk.end = qelp::WalkEnd::kEndRecord;
  } else {
    walk.end = qelp::WalkEnd::kOtherSignature;
  }
}

// ---- extraction -------------------------------------------------------------

std::string Hex(uint32_t v) {
  char text[16];
  // Eight upper-case hex digits plus the terminator fit in the 16-byte buffer.
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

std::string NameRefusal(const qelp::WalkedEntry& e) {
  // A cut name is reported first. Then come the length limit and the encoding, both of which the
  // core already flagged. The name rules are checked only after these.
  if (e.rawName.size() < e.header.NameLength) return "the file ends inside its name";
  // Only a name that reaches MaxEntryName and was refused is blamed on its length; a shorter
  // refused name is blamed on its encoding.
  if (e.name.size() >= MaxEntryName && e.nameRefused)
    return "the stub refuses the name: it is longer than the " + std::to_string(MaxEntryName) + " bytes it reads";
  if (e.nameRefused) return "the stub refuses the name: Windows-1252 cannot spell it";
  Text name = TextOf(e.name.c_str());
  switch (EntryNameProblem(name)) {
    case NameProblem::None: break;
    case NameProblem::LeadingSeparator: return "the stub refuses the name: it starts with a separator";
    case NameProblem::Colon: return "the stub refuses the name: it holds a colon";
    case NameProblem::ForbiddenCharacter:
      return "the stub refuses the name: it holds a character Windows does not allow in names";
    case NameProblem::DotsOnly: return "the stub refuses the name: a part of it is only dots and spaces";
    case NameProblem::DeviceName: return "the stub refuses the name: it names a Windows device";
  }
  return "the stub refuses the name";
}

std::string FailureInWords(InflateFailure failure) {
  switch (failure) {
    case InflateFailure::None: return "no reason given";
    case InflateFailure::ReservedBlockType: return "a block of the reserved type 3";
    case InflateFailure::StoredLengthCheck: return "a stored block whose length check does not match";
    case InflateFailure::OversubscribedCode: return "an oversubscribed Huffman code";
    case InflateFailure::IncompleteCode: return "an incomplete Huffman code";
    case InflateFailure::RepeatPastEnd: return "a code length repeated past the end of the lengths";
    case InflateFailure::InvalidCode: return "an invalid code";
    case InflateFailure::NoTable: return "a symbol of a code that has no lengths";
    case InflateFailure::DistanceTooFar: return "a distance back before the entry's first byte";
    case InflateFailure::InputExhausted: return "the data ends before the stream's last block does";
  }
  return "no reason given";
}

// The entries a worker takes: each claims the next one nobody has, so a
// worker busy with a large entry leaves the others to the rest.
struct SharedRun {
  const ByteSource* package;
  const Walk* walk;
  uint64_t archiveBase;
  std::string password;
  std::unique_ptr<std::atomic<bool>[]> claimed;
  std::vector<stub::Verdict>* verdicts;
};

struct Worker {
  SharedRun* shared;
  ExtractionRun* run;
};

// Why the stub would not extract the entry, in the words `test` prints.
std::string Problem(const SharedRun& shared, const ExtractionRun& run, const qelp::WalkedEntry& e,
                    EntryOutcome outcome) {
  // An empty string means the stub handles the entry; every other outcome gets a reason.
  const LocalHeader& h = e.header;
  const bool encrypted = h.Flags & EntryEncrypted;
  const std::string size = std::to_string(h.UncompressedSize);
  // Appended to the outcomes that a wrong password can also cause, since the check byte lets a
  // wrong password through one time in 256.
  const std::string orPassword =
      encrypted ? "; or the password is wrong (one wrong password in 256 passes the check byte)" : "";
  switch (outcome) {
    case EntryOutcome::Extracted:
    case EntryOutcome::Kept:
    case EntryOutcome::FolderMade: return {};
    case EntryOutcome::NameRefused: return NameRefusal(e);
    case EntryOutcome::TooLarge:
      // A size of 0xFFFFFFFF in either field marks Zip64, which the stub does not read.
      if (h.CompressedSize == 0xFFFFFFFF || h.UncompressedSize == 0xFFFFFFFF)
        return "has Zip64 sizes; the stub reads 32-bit sizes only";
      return "its packed size is more than the stub can read (2 GiB)";
    case EntryOutcome::SizesInDescriptor:
      return "leaves its CRC-32 and sizes to a data descriptor; the stub needs them in the local header";
    case EntryOutcome::EncryptionHeaderCut:
      if (h.CompressedSize < EncryptionHeaderSize)
        return "its packed size of " + std::to_string(h.CompressedSize) + " bytes cannot hold the " +
               std::to_string(EncryptionHeaderSize) + "-byte encryption header";
      return "its data is cut: the file ends inside its encryption header";
    case EntryOutcome::PasswordRefused:
      if (shared.password.empty()) return "is encrypted: give its password with --password or --password-file";
      return "the password is wrong for it (its check byte does not match)";
    case EntryOutcome::UnknownMethod:
      if (h.Method == kAesMethod || (h.Flags & kFlagStrongEncryption))
        return "is AES or strongly encrypted; the stub knows the traditional encryption only";
      return "is compressed with " + MethodName(h.Method) +
             "; the stub extracts stored and deflated entries only, and stops the run at this one";
    case EntryOutcome::Unreachable: return "its data lies past the 2 GiB the stub can read";
    case EntryOutcome::DataCut: {
      // The bytes present from the data's start are clamped at zero. For example, a package of
      // 1000 bytes with data at 900 and 300 packed bytes reads "ends 100 bytes into its 300".
      const uint64_t have = shared.package->Size() > e.dataOffset ? shared.package->Size() - e.dataOffset : 0;
      return "its data is cut: the file ends " + std::to_string(std::min<uint64_t>(have, h.CompressedSize)) +
             " bytes into its " + std::to_string(h.CompressedSize) + " packed bytes";
    }
    case EntryOutcome::DataDamaged: return "its deflated data is damaged: " + FailureInWords(run.DamageReason) + orPassword;
    case EntryOutcome::TooLong: return "it decodes to more than its size of " + size + " bytes";
    case EntryOutcome::TooShort:
      return "it decodes to " + std::to_string(run.EntryBytes) + " bytes; its header says " + size + orPassword;
    case EntryOutcome::CrcMismatch:
      return "its data does not match its CRC-32 (the header says " + Hex(h.Crc32) + ", the data gives " +
             Hex(run.EntryCrc) + ")" + orPassword;
    default: return "the stub cannot write it";
  }
}

// These are the outcomes where the core decoded data, so the run's EntryBytes is meaningful for
// the verdict.
bool Decoded(EntryOutcome outcome) {
  switch (outcome) {
    case EntryOutcome::Extracted:
    case EntryOutcome::DataCut:
    case EntryOutcome::DataDamaged:
    case EntryOutcome::TooLong:
    case EntryOutcome::TooShort:
    case EntryOutcome::CrcMismatch: return true;
    default: return false;
  }
}

bool IsSelected(void* context, uint32_t entry) {
  SharedRun& shared = *static_cast<Worker*>(context)->shared;
  // exchange returns the old flag, so only the first worker to ask about an entry gets true. Entry
  // numbers past the walk's count are never selected.
  return entry < shared.walk->entries.size() && !shared.claimed[entry].exchange(true);
}

AfterEntry Finished(void* context, const ::WalkedEntry& entry, EntryOutcome outcome, const Text&) {
  Worker& worker = *static_cast<Worker*>(context);
  SharedRun& shared = *worker.shared;
  // Only the worker that claimed an entry writes its verdict, so the verdicts need no lock.
  stub::Verdict& verdict = (*shared.verdicts)[entry.Number];
  verdict.problem = Problem(shared, *worker.run, shared.walk->entries[entry.Number], outcome);
  verdict.bytes = Decoded(outcome) ? worker.run->EntryBytes : 0;
  // An unreachable entry ends this worker's loop; the other workers go on with their own claims.
  return outcome == EntryOutcome::Unreachable ? AfterEntry::EndLoop : AfterEntry::Next;
}

// What the user types is all there is: every question gets it again.
void AskPassword(void* context, Text& password) {
  password = TextOf(static_cast<Worker*>(context)->shared->password.c_str());
}

// The core is never allowed to overwrite, and its progress reports are dropped.
bool AskOverwrite(void*, const Text&) { return false; }
void Progress(void*, const Text*) {}

// Each worker has its own ArchiveReader, settings and run. Only SharedRun and SourceReads are
// shared between them.
void RunWorker(SharedRun& shared, SourceReads& reads) {
  ArchiveReader archive = ReaderAt(reads, shared.archiveBase);
  RunSettings settings{};
  settings.ActivePassword = TextOf(shared.password.c_str());
  ExtractionRun run{};
  Worker worker{&shared, &run};
  run.Archive = &archive;
  run.Crc = &Tables();
  run.Settings = &settings;
  run.Host = ExtractionHost{IsSelected, Finished, AskPassword, AskOverwrite, Progress, &worker};
  ExtractArchive(run);
  ReleaseArchiveReader(archive);
}

}  // namespace

std::string Hex32(uint32_t v) {
  char text[16];
  // The four bytes are printed in file order, low byte first: 0x12345678 becomes "78 56 34 12".
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, v >> 24);
  return text;
}

std::string Walk::EndInWords() const {
  const std::string at = " at offset " + std::to_string(endOffset);
  switch (end) {
    case WalkEnd::kCentralDirectory: return "the central directory" + at;
    case WalkEnd::kEndRecord: return "the end of central directory record" + at;
    case WalkEnd::kEndOfFile: return "the end of the file" + at;
    case WalkEnd::kOtherSignature: return "bytes " + Hex32(endSignature) + at + ", which are no header";
    case WalkEnd::kTruncatedHeader: return "a local header" + at + " that the end of the file cuts short";
    case WalkEnd::kEmptyName: return "an entry with an empty name" + at + " (the stub stops: \"Filename fehlt .\")";
    case WalkEnd::kDataPastEnd: return "the end of the file inside the data of the entry" + at;
    case WalkEnd::kPastTwoGiB: return "offset " + std::to_string(endOffset) + ", past the 2 GiB the stub can seek to";
  }
  return {};
}

Walk WalkArchive(const ByteSource& package, uint64_t archiveBase) {
  SourceReads reads{&package, nullptr, {}};
  ArchiveReader archive = ReaderAt(reads, archiveBase);
  Walk walk;
  const WalkStop stop = WalkEntries(archive, Tables(), CollectEntry, &walk);
  ReleaseArchiveReader(archive);
  // The reader is released first; a kept read error is then raised before SetEnd could read a walk
  // that stopped early because of it.
  reads.RaiseError();
  SetEnd(walk, stop, package.Size());
  return walk;
}

namespace stub {

uint32_t CrcUpdate(uint32_t running, const uint8_t* data, size_t count) {
  while (count > 0) {
    // The pieces are at most 2^30 bytes because CrcUpdateBuffer takes a 32-bit signed count; 3 GiB
    // is done in three pieces.
    const int32_t piece = count > 0x40000000 ? 0x40000000 : static_cast<int32_t>(count);
    CrcUpdateBuffer(Tables(), data, piece, running);
    data += piece;
    count -= static_cast<size_t>(piece);
  }
  return running;
}

std::vector<Verdict> ExtractEveryEntry(const ByteSource& package, const Walk& walk, uint64_t archiveBase,
                                       const std::string& password, unsigned threads) {
  // Entries no worker gets to keep this default verdict, for example those after an unreachable
  // entry.
  std::vector<Verdict> verdicts(walk.entries.size(), Verdict{"the stub's run does not get to it", 0});
  SharedRun shared{&package, &walk, archiveBase, password, nullptr, &verdicts};
  shared.claimed = std::make_unique<std::atomic<bool>[]>(walk.entries.size());
  SourceReads reads{&package, nullptr, {}};
  // Clamped to between 1 and the number of entries: 8 threads for 3 entries gives 3, and 0 entries
  // still gives 1.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(walk.entries.size())));
  std::vector<std::thread> workers;
  // The threads capture shared and reads by reference, which stay alive until the join below. The
  // calling thread is one of the workers.
  for (unsigned i = 1; i < threads; ++i) workers.emplace_back([&] { RunWorker(shared, reads); });
  RunWorker(shared, reads);
  for (std::thread& t : workers) t.join();
  // Raised only after every thread has joined, so no worker still holds shared, reads or verdicts.
  reads.RaiseError();
  return verdicts;
}

}  // namespace stub
}  // namespace qelp
