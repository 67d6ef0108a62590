// `test` on hand-built packages: one row per way an entry can fail in the
// stub, with the words its line must hold, and the rows that must pass.
#include "tester.h"

#include <gtest/gtest.h>

#include <functional>

#include "zip_builder.h"

namespace qelp {
namespace {

using test::Append;
using test::Record;
using test::Stored;

constexpr uint32_t kBase = StubSize + PackageHeaderSize;
const char kPassword[] =
    "Sesam \xF6"
    "ffne dich";  // Windows-1252, as the stub's dialog passes it

// "offset N" for the byte n bytes into the archive.
std::string At(uint32_t n) { return "offset " + std::to_string(kBase + n); }

Bytes Packaged(const std::vector<Record>& records) { return test::WithHeader(test::Archive(records, kBase)); }

// A deflated entry with its real CRC-32 and sizes.
Record DeflatedEntry(const std::string& name, const Bytes& content) {
  Record r = Stored(name, std::string(content.begin(), content.end()));
  r.method = MethodDeflated;
  r.data = test::Deflated(content, 9);
  r.compressedSize = static_cast<uint32_t>(r.data.size());
  return r;
}

// A deflated entry whose data is the given stream, as if it decoded to
// `size` bytes.
Record Stream(const std::string& name, const Bytes& stream, uint32_t size = 0) {
  Record r;
  r.name = name;
  r.method = MethodDeflated;
  r.data = stream;
  r.compressedSize = static_cast<uint32_t>(stream.size());
  r.uncompressedSize = size;
  return r;
}

// Encrypted with kPassword the way qelp-pack and zip do it; with
// `timeCheck`, the check byte is the high byte of the time (flag bit 3),
// which the test records leave at 0.
Record Encrypted(Record r, bool timeCheck = false) {
  r.data = EncryptEntry(kPassword, timeCheck ? 0 : r.crc, r.data.data(), r.data.size());
  r.compressedSize = static_cast<uint32_t>(r.data.size());
  r.flags |= EntryEncrypted | (timeCheck ? EntryHasDescriptor : 0);
  return r;
}

template <typename Change>
Record With(Record r, Change change) {
  change(r);
  return r;
}

struct TestCase {
  const char* name;
  std::function<Bytes()> package;
  std::string password;
  std::vector<std::string> failures;  // a part of each expected line, in order
  std::vector<std::string> problems;
};

const std::vector<TestCase>& Cases() {
  static const std::vector<TestCase> cases = {
      {"stored, deflated and empty entries",
       [] {
         return Packaged({Stored("a.txt", "plain"), DeflatedEntry("dir/b.txt", test::Text(100000)),
                          DeflatedEntry("noise.bin", test::Noise(70000)), DeflatedEntry("empty", {}),
                          Stored("none", "")});
       },
       "",
       {},
       {}},
      {"the archive right behind the stub, no header",
       [] { return test::Package(nullptr, test::Archive({DeflatedEntry("a", test::Text(5000))}, 0)); },
       "",
       {},
       {}},
      {"a stored entry whose CRC-32 is off by one bit",
       [] {
         return Packaged({Stored("ok", "ok"), With(Stored("bad", "data"), [](Record& r) { r.crc ^= 1; })});
       },
       "",
       {"entry 'bad' at " + At(34) + ": its data does not match its CRC-32"},
       {}},
      {"a deflated entry whose CRC-32 is off",
       [] { return Packaged({With(DeflatedEntry("bad", test::Text(40000)), [](Record& r) { r.crc ^= 0x80000000; })}); },
       "",
       {"does not match its CRC-32"},
       {}},
      {"a deflated entry claiming more than it holds",
       [] {
         return Packaged(
             {With(DeflatedEntry("short", test::Text(1000)), [](Record& r) { r.uncompressedSize = 1001; })});
       },
       "",
       {"decodes to 1000 bytes; its header says 1001"},
       {}},
      {"a stored entry claiming less than it holds",
       [] { return Packaged({With(Stored("long", "12345"), [](Record& r) { r.uncompressedSize = 4; })}); },
       "",
       {"decodes to more than its size of 4 bytes"},
       {}},
      // 8 MiB of zeros claimed as 10 bytes.
      {"a deflated entry claiming less than it holds",
       [] {
         return Packaged({With(DeflatedEntry("bomb", Bytes(8 << 20)), [](Record& r) { r.uncompressedSize = 10; })});
       },
       "",
       {"decodes to more than its size of 10 bytes"},
       {}},
      // BFINAL 1, BTYPE 3.
      {"a block of the reserved type",
       [] { return Packaged({Stream("r", {0x07})}); },
       "",
       {"deflated data is damaged: a block of the reserved type 3"},
       {}},
      // BFINAL 1, BTYPE 0, LEN 5, NLEN 0 instead of FFFA.
      {"a stored block whose NLEN is wrong",
       [] {
         return Packaged({Stream("n", {0x01, 5, 0, 0, 0})});
       },
       "",
       {"a stored block whose length check does not match"},
       {}},
      // Fixed codes: BFINAL 1, BTYPE 1, length 3 (code 0000001), distance 1
      // (00000) before any byte was written, end of block.
      {"a distance back before the first byte",
       [] {
         return Packaged({Stream("d", {0x03, 0x02, 0x00}, 3)});
       },
       "",
       {"a distance back before the entry's first byte"},
       {}},
      {"a stream cut inside its packed size",
       [] {
         Record r = DeflatedEntry("cut", test::Noise(50000));
         r.data.resize(r.data.size() / 2);
         r.compressedSize = static_cast<uint32_t>(r.data.size());
         return Packaged({r, Stored("after", "x")});
       },
       "",
       {"the data ends before the stream's last block does"},
       {}},
      {"a package cut inside an entry's data",
       [] {
         Bytes p = Packaged({Stored("first", "x"), DeflatedEntry("last", test::Noise(50000))});
         p.resize(p.size() - 30000);
         return p;
       },
       "",
       {"its data is cut: the file ends "},
       {"inside the data of the entry at offset"}},
      {"encrypted, stored and deflated, the right password",
       [] {
         return Packaged({Encrypted(Stored("s", "secret")), Encrypted(DeflatedEntry("d", test::Text(80000)))});
       },
       kPassword,
       {},
       {}},
      {"encrypted, check byte from the time (zip -e, streamed)",
       [] { return Packaged({Encrypted(DeflatedEntry("t", test::Text(3000)), true)}); },
       kPassword,
       {},
       {}},
      {"encrypted, no password given",
       [] {
         return Packaged({Stored("plain", "p"), Encrypted(Stored("s", "secret"))});
       },
       "",
       {"entry 's' at " + At(36) + ": is encrypted: give its password with --password or --password-file"},
       {}},
      {"encrypted, a wrong password",
       [] { return Packaged({Encrypted(Stored("s", "secret"))}); },
       "Sesam",
       {"the password is wrong for it"},
       {}},
      {"encrypted, damaged behind a password that passes",
       [] {
         Record r = Encrypted(DeflatedEntry("d", test::Text(20000)));
         r.data[r.data.size() / 2] ^= 0x10;
         return Packaged({r});
       },
       kPassword,
       {"; or the password is wrong"},
       {}},
      {"encrypted, packed size shorter than the encryption header",
       [] {
         Record r = Stored("s", "12345");
         r.flags = EntryEncrypted;
         return Packaged({r});
       },
       kPassword,
       {"cannot hold the 12-byte encryption header"},
       {}},
      {"encrypted, the file ends inside the encryption header",
       [] {
         Bytes p = test::WithHeader(test::LocalHeader(Encrypted(Stored("s", "secret"))));
         p.resize(kBase + 30 + 1 + 5);
         return p;
       },
       kPassword,
       {"the file ends inside its encryption header"},
       {"inside the data of the entry at " + At(0)}},
      {"BZIP2",
       [] { return Packaged({With(Stored("b", "x"), [](Record& r) { r.method = 12; })}); },
       "",
       {"compressed with BZIP2; the stub extracts stored and deflated entries only, and stops the run"},
       {}},
      {"AES",
       [] {
         return Packaged({With(Stored("a", "x"), [](Record& r) {
           r.method = kAesMethod;
           r.flags = EntryEncrypted;
         })});
       },
       kPassword,
       {"is AES or strongly encrypted; the stub knows the traditional encryption only"},
       {}},
      {"Zip64 sizes",
       [] { return Packaged({With(Stored("z", "x"), [](Record& r) { r.uncompressedSize = 0xFFFFFFFF; })}); },
       "",
       {"has Zip64 sizes"},
       {}},
      // The stub makes a folder entry's folder.
      {"a folder entry passes",
       [] {
         return Packaged({Stored("docs/", ""), Stored("docs/a.txt", "a")});
       },
       "",
       {},
       {}},
      {"names the stub refuses",
       [] {
         return Packaged({Stored("../up.txt", "x"), Stored("sub/COM1.log", "x"), Stored(std::string(256, 'n'), "")});
       },
       "",
       {"the stub refuses the name: a part of it is only dots", "names a Windows device",
        "longer than the 255 bytes it reads"},
       {}},
      {"sizes left to a data descriptor",
       [] {
         Record r = Stored("streamed", "data");
         r.flags = EntryHasDescriptor;
         Record local = r;
         local.crc = local.compressedSize = local.uncompressedSize = 0;
         Bytes archive = test::LocalHeader(local);
         Append(archive, test::Descriptor(r, true));
         return test::WithHeader(archive);
       },
       "",
       {"leaves its CRC-32 and sizes to a data descriptor"},
       {"bytes 64 61 74 61"}},
      {"an empty entry whose descriptor says so",
       [] {
         Record r = Stored("empty", "");
         r.flags = EntryHasDescriptor;
         return Packaged({r});
       },
       "",
       {},
       {}},
      {"the file ends inside a name",
       [] {
         Bytes p = test::WithHeader(test::LocalHeader(Stored("abcdef", "")));
         p.resize(p.size() - 3);
         return p;
       },
       "",
       {"entry 'abc' at " + At(0) + ": the file ends inside its name"},
       {"a local header at " + At(0) + " that the end of the file cuts short"}},
      {"no central directory behind the entries",
       [] { return test::WithHeader(test::LocalHeader(Stored("a", "x"))); },
       "",
       {},
       {"the walk ends at the end of the file at " + At(32) + ", not at the central directory"}},
      {"nothing at the archive's start",
       [] { return test::WithHeader(Bytes(100, 0)); },
       "",
       {},
       {"no entry at the archive's start (" + At(0) + ")"}},
      {"shorter than the stub",
       [] { return Bytes(100, 0); },
       "",
       {},
       {"shorter than the " + std::to_string(StubSize) + "-byte stub"}},
  };
  return cases;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  return all;
}

void ExpectLines(const char* row, const char* kind, const std::vector<std::string>& got,
                 const std::vector<std::string>& expected) {
  EXPECT_EQ(got.size(), expected.size()) << row << ", " << kind << ":" << Lines(got);
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
    EXPECT_NE(got[i].find(expected[i]), std::string::npos) << row << ", " << kind << ":" << Lines(got);
}

TEST(Tester, NamesEachEntryTheStubWouldFailAndWhy) {
  for (const TestCase& c : Cases()) {
    const TestResult result = TestPackage(MemorySource(c.package()), c.password);
    ExpectLines(c.name, "failures", result.failures, c.failures);
    ExpectLines(c.name, "problems", result.problems, c.problems);
    EXPECT_EQ(result.Passed(), c.failures.empty() && c.problems.empty()) << c.name;
  }
}

TEST(Tester, CountsEntriesAndDecodedBytes) {
  const Bytes text = test::Text(123456);
  const TestResult good = TestPackage(MemorySource(Packaged({DeflatedEntry("a", text), Stored("b", "xyz")})), "");
  EXPECT_EQ(good.entries, 2u);
  EXPECT_EQ(good.bytes, text.size() + 3);
  EXPECT_EQ(SummaryInWords(good), "2 entries, 123459 bytes: all decode to their sizes and CRC-32s");
  const TestResult bad =
      TestPackage(MemorySource(Packaged({With(Stored("a", "x"), [](Record& r) { r.crc = 0; }), Stored("b", "y")})), "");
  EXPECT_EQ(SummaryInWords(bad), "2 entries: 1 failed");
}

// A file that cannot be read is the tool's failure, not an entry's: it
// reaches the caller through the stub's decoder, which never sees it.
TEST(Tester, AReadErrorInsideTheDecoderReachesTheCaller) {
  class Failing : public MemorySource {
   public:
    using MemorySource::MemorySource;
    size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) const override {
      // Past the first piece of the entry's data, before its end.
      if (offset > kBase + 100 && offset < kBase + 50000) throw Failure("p.exe: cannot read: Input/output error");
      return MemorySource::ReadAt(offset, out, count);
    }
  };
  const Failing package(Packaged({DeflatedEntry("big", test::Noise(100000))}));
  EXPECT_THROW(TestPackage(package, ""), Failure);
}

}  // namespace
}  // namespace qelp
