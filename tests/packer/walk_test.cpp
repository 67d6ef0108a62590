// The walk of `list` and `check` must meet exactly the entries the stub
// meets: one table of hand-built packages, each breaking one thing.
#include <gtest/gtest.h>

#include <functional>

#include "stub_walk.h"
#include "zip_builder.h"

namespace qelp {
namespace {

using test::Append;
using test::Record;
using test::Stored;
using test::WithHeader;

// The archive's offset when a default package header follows the stub. The builders count
// central-directory offsets from the start of the file, so they are given this base.
constexpr uint32_t kBase = StubSize + PackageHeaderSize;

// One package and what the walk must report for it: the entry names in order and why it stopped.
struct WalkCase {
  const char* name;
  std::function<Bytes()> package;
  std::vector<std::string> names;
  WalkEnd end;
};

// Built once on first use. Each package is a lambda, so it is laid out only when its case runs.
const std::vector<WalkCase>& Cases() {
  static const std::vector<WalkCase> cases = {
      {"three entries, then the central directory",
       [] { return WithHeader(test::Archive({Stored("a", "1"), Stored("b", "22"), Stored("c", "")}, kBase)); },
       {"a", "b", "c"}, WalkEnd::kCentralDirectory},
      {"duplicate names are both met",
       [] { return WithHeader(test::Archive({Stored("a", "1"), Stored("a", "2")}, kBase)); },
       {"a", "a"}, WalkEnd::kCentralDirectory},
      {"an extra field is passed over",
       [] {
         Record r = Stored("a", "data");
         // Five bytes of extra field. The walk must step over them by the extra-length field to
         // reach "b".
         r.extra = {0x55, 0x54, 1, 0, 7};
         return WithHeader(test::Archive({r, Stored("b", "x")}, kBase));
       },
       {"a", "b"}, WalkEnd::kCentralDirectory},
      {"a signed data descriptor is passed over",
       [] {
         Record r = Stored("a", "data");
         // With this flag, test::Archive writes a descriptor with its signature after the data,
         // and the walk must skip it.
         r.flags = EntryHasDescriptor;
         return WithHeader(test::Archive({r, Stored("b", "x")}, kBase));
       },
       {"a", "b"}, WalkEnd::kCentralDirectory},
      {"an unsigned data descriptor ends the walk",
       [] {
         Record a = Stored("a", "data");
         // No central directory here. The unsigned descriptor's CRC-32 sits where the next
         // signature is expected, so "b" is never reached.
         Bytes archive = test::LocalHeader(a);
         Append(archive, test::Descriptor(a, false));
         Append(archive, test::LocalHeader(Stored("b", "x")));
         return WithHeader(archive);
       },
       {"a"}, WalkEnd::kOtherSignature},
      {"sizes left to the descriptor: the walk runs into the data",
       [] {
         Record a = Stored("a", "data");
         a.flags = EntryHasDescriptor;
         // The header now announces 0 data bytes, so the walk looks for the next header at the
         // first data byte and finds no signature there.
         a.crc = a.compressedSize = 0;
         return WithHeader(test::Archive({a, Stored("b", "x")}, kBase));
       },
       {"a"}, WalkEnd::kOtherSignature},
      {"00 00 00 50 counts as a local header",
       [] {
         Record odd = Stored("odd", "x");
         odd.signature = AlternateHeaderSignature;
         // Only local headers follow, so the walk runs to the end of the file.
         Bytes archive = test::LocalHeader(odd);
         Append(archive, test::LocalHeader(Stored("b", "y")));
         return WithHeader(archive);
       },
       {"odd", "b"}, WalkEnd::kEndOfFile},
      {"the first header one byte after the base",
       [] {
         Bytes archive = {0};
         // The one zero byte shifts every record by one, while the walk still starts at kBase. It
         // therefore meets the zero byte and part of a signature, and lists nothing.
         Append(archive, test::Archive({Stored("a", "1")}, kBase + 1));
         return WithHeader(archive);
       },
       {}, WalkEnd::kOtherSignature},
      {"only an end record", [] { return WithHeader(test::EndRecord(0, 0, kBase)); }, {}, WalkEnd::kEndRecord},
      {"an empty name stops the walk",
       [] { return WithHeader(test::Archive({Stored("a", "1"), Stored("", "2"), Stored("c", "3")}, kBase)); },
       {"a"}, WalkEnd::kEmptyName},
      {"a name that starts with NUL is empty",
       [] { return WithHeader(test::Archive({Stored(std::string("\0x", 2), "2")}, kBase)); },
       {}, WalkEnd::kEmptyName},
      {"a name is cut at NUL",
       [] { return WithHeader(test::Archive({Stored(std::string("ab\0c", 4), "2")}, kBase)); },
       {"ab"}, WalkEnd::kCentralDirectory},
      {"a local header cut short by the end of the file",
       [] {
         Bytes archive = test::LocalHeader(Stored("a", "1"));
         Bytes cut = test::LocalHeader(Stored("b", "2"));
         // 20 bytes is less than the 30-byte fixed part of a local header: a 4-byte signature, 24
         // shared bytes and the extra length.
         cut.resize(20);
         Append(archive, cut);
         return WithHeader(archive);
       },
       {"a"}, WalkEnd::kTruncatedHeader},
      {"a name cut short by the end of the file",
       [] {
         Bytes archive = test::LocalHeader(Stored("long name", ""));
         // The 30 fixed bytes plus 3 of the 9 name bytes: 33.
         archive.resize(33);
         return WithHeader(archive);
       },
       // The stub lists the three name bytes there are.
       {"lon"}, WalkEnd::kTruncatedHeader},
      {"data past the end of the file",
       [] {
         Record r = Stored("a", "1234");
         // The header announces 1000 data bytes where only 4 follow.
         r.compressedSize = 1000;
         return WithHeader(test::LocalHeader(r));
       },
       {"a"}, WalkEnd::kDataPastEnd},
      {"no header: the archive begins right after the stub",
       [] { return test::Package(nullptr, test::Archive({Stored("a", "1")}, StubSize)); },
       {"a"}, WalkEnd::kCentralDirectory},
      {"a bare stub", [] { return test::StandInStub(); }, {}, WalkEnd::kEndOfFile},
  };
  return cases;
}

TEST(Walk, MeetsWhatTheStubMeets) {
  for (const WalkCase& c : Cases()) {
    // Each case is read from the start as the stub would read it: the package header decides where
    // the walk begins.
    const MemorySource package(c.package());
    const Walk walk = WalkArchive(package, ReadPackageStart(package).archiveBase);
    std::vector<std::string> names;
    for (const WalkedEntry& e : walk.entries) names.push_back(e.name);
    EXPECT_EQ(names, c.names) << c.name;
    // EndInWords names the stop reason in the failure message.
    EXPECT_EQ(walk.end, c.end) << c.name << ": ends at " << walk.EndInWords();
  }
}

// A sparse stand-in of 3 GiB: a local header every 0x50000000 bytes from
// the stub's end, each announcing data up to the next; nothing else is there.
class Huge : public ByteSource {
 public:
  // 3 << 30 = 3,221,225,472 bytes, produced on demand, so no buffer of that size exists.
  uint64_t Size() const override { return uint64_t{3} << 30; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override {
    for (size_t n = 0; n < count; ++n) {
      const uint64_t at = offset + n;
      // Offsets inside the stub get ~0, which is never below the header size, so they read as
      // zero. Past the stub, `within` is the distance from the last multiple of kStep.
      const uint64_t within = at < StubSize ? ~uint64_t{0} : (at - StubSize) % kStep;
      out[n] = within < header_.size() ? header_[within] : 0;
    }
    return count;
  }

 private:
  // 0x50000000 is 1,342,177,280. Headers start at StubSize, StubSize + 0x50000000 and StubSize +
  // 0xA0000000. The last of these is beyond 2^31 = 2,147,483,648.
  static constexpr uint64_t kStep = 0x50000000;
  Bytes header_ = [] {
    Record r = Stored("big", "");
    // The header is 30 fixed bytes plus the 3 bytes of "big", 33 in all. The data therefore runs
    // exactly to the next header.
    r.compressedSize = kStep - 33;
    return test::LocalHeader(r);
  }();
};

TEST(Walk, StopsAtOffsetsTheStubCannotSeekTo) {
  const Walk walk = WalkArchive(Huge(), StubSize);
  // The first two headers lie below 2 GiB and are listed. The third lies past 2 GiB, so the walk
  // stops there instead of listing it.
  EXPECT_EQ(walk.entries.size(), 2u);
  EXPECT_EQ(walk.end, WalkEnd::kPastTwoGiB);
}

}  // namespace
}  // namespace qelp
