// Signed packages built by hand: a stub with a PE header whose security
// directory points at a certificate table behind the archive. Each row
// breaks one thing a signer, or someone after it, may get wrong.
#include <gtest/gtest.h>

#include <functional>

#include "inspect.h"
#include "signature.h"
#include "tester.h"
#include "zip_builder.h"

namespace qelp {
namespace {

using test::Append;
using test::Stored;

// The archive's offset in the package: the stub, then the package header.
constexpr uint32_t kBase = StubSize + PackageHeaderSize;
// The offset of the PE header, written at 0x3C of the stub.
constexpr uint32_t kPeAt = 0x80;

// A stand-in stub that is a PE32 (or PE32+) image as far as the data
// directories; the security directory is set with SetDirectory.
Bytes PeStub(uint16_t magic = 0x10B) {
  // Sets only the DOS signature, the PE header offset, the PE signature, the optional header's
  // magic and its directory count; every other byte stays zero.
  Bytes stub(StubSize, 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  stub[0x3C] = kPeAt;
  stub[kPeAt] = 'P';
  stub[kPeAt + 1] = 'E';
  // The optional header follows the 4-byte PE signature and the 20-byte file header.
  const uint32_t optional = kPeAt + 24;
  stub[optional] = static_cast<uint8_t>(magic);
  stub[optional + 1] = static_cast<uint8_t>(magic >> 8);
  // The directory count sits 92 bytes into a PE32 optional header and 16 bytes later in PE32+.
  stub[optional + (magic == 0x10B ? 92 : 108)] = 16;  // NumberOfRvaAndSizes
  return stub;
}

void SetDirectory(Bytes& package, uint32_t offset, uint32_t size) {
  const uint16_t magic = Get16(&package[kPeAt + 24]);
  // The data directories follow the count, and the security directory is entry 4 of 8-byte
  // entries; its first field is a file offset, not an RVA.
  const uint32_t entry = kPeAt + 24 + (magic == 0x10B ? 96 : 112) + 4 * 8;
  // Both fields are written little-endian, a byte at a time.
  for (int i = 0; i < 4; ++i) {
    package[entry + i] = static_cast<uint8_t>(offset >> (8 * i));
    package[entry + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
}

// Builds a WIN_CERTIFICATE: a 4-byte length, the revision and the type, then 0x30 bytes up to the
// length rounded to 8. Certificate(1500) is 1504 bytes long while its length field says 1500.
Bytes Certificate(uint32_t length) {
  Bytes c;
  Put32(c, length);
  Put16(c, 0x0200);  // WIN_CERT_REVISION_2_0
  Put16(c, 0x0002);  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
  c.resize((length + 7) / 8 * 8, 0x30);
  return c;
}

// Stub, header and archive, padded to 8 as a signer does, then `table`,
// with the directory pointing at it.
Bytes Signed(const Bytes& table, uint16_t magic = 0x10B) {
  Bytes p = PeStub(magic);
  Append(p, test::DefaultHeader());
  Append(p, test::Archive({Stored("a.txt", "content"), Stored("b.txt", "more")}, kBase));
  // The 8-byte padding counts as part of the archive's end, not of the table.
  p.resize((p.size() + 7) / 8 * 8, 0);
  // The directory's size is the table's size, for example 1504 for one Certificate(1500).
  SetDirectory(p, static_cast<uint32_t>(p.size()), static_cast<uint32_t>(table.size()));
  Append(p, table);
  return p;
}

// One expected outcome of FindSignature: whether a table is present, how many certificates it
// parses, and one problem text.
struct SignatureCase {
  const char* name;
  std::function<Bytes()> package;
  bool present;
  size_t certificates;
  const char* problem;  // "" for none
};

TEST(FindSignature, ReadsTheCertificateTableAndNamesWhatIsWrongWithIt) {
  // A table of 16 zero bytes holds a certificate of length 0, which counts as damaged; two tables
  // back to back make 1504 + 904 = 2408 bytes.
  const std::vector<SignatureCase> cases = {
      {"a stub that is no PE image", [] { return test::WithHeader(test::Archive({Stored("a", "x")}, kBase)); },
       false, 0, ""},
      {"a PE stub, not signed",
       [] {
         Bytes p = PeStub();
         Append(p, test::DefaultHeader());
         Append(p, test::Archive({Stored("a", "x")}, kBase));
         return p;
       },
       false, 0, ""},
      {"signed", [] { return Signed(Certificate(1500)); }, true, 1, ""},
      {"signed, PE32+", [] { return Signed(Certificate(1500), 0x20B); }, true, 1, ""},
      {"bytes appended after signing",
       [] {
         Bytes p = Signed(Certificate(1500));
         Append(p, Bytes{'M', 'Z', 0, 0, 0});
         return p;
       },
       true, 1, "5 bytes follow the certificate table"},
      {"certificate table cut short",
       [] {
         Bytes p = Signed(Certificate(1500));
         // The directory still claims 1504 bytes, but only 1404 remain.
         p.resize(p.size() - 100);
         return p;
       },
       true, 0, "is cut short by the end of the file"},
      {"security directory pointing past the end",
       [] {
         Bytes p = Signed(Certificate(1500));
         // Starting 64 bytes past the end puts the whole table outside the file.
         SetDirectory(p, static_cast<uint32_t>(p.size() + 64), 1504);
         return p;
       },
       true, 0, "points outside the signed part of the file"},
      {"security directory pointing into the stub",
       [] {
         Bytes p = Signed(Certificate(1500));
         // Offset 0x100 lies inside the stub, before the archive.
         SetDirectory(p, 0x100, 1504);
         return p;
       },
       true, 0, "points outside the signed part of the file"},
      {"a certificate longer than the table",
       [] {
         // Byte 1 of the little-endian length field 1500 (0x05DC) becomes 0x10, giving 0x10DC.
         Bytes table = Certificate(1500);
         table[1] = 0x10;  // 4,316 bytes
         return Signed(table);
       },
       true, 0, "the signature is damaged"},
      {"a certificate of length 0", [] { return Signed(Bytes(16, 0)); }, true, 0, "the signature is damaged"},
      {"two signatures, one after the other",
       [] {
         Bytes table = Certificate(1500);
         Append(table, Certificate(900));
         return Signed(table);
       },
       true, 2, "holds 2 signatures"},
  };
  for (const SignatureCase& c : cases) {
    const Bytes package = c.package();
    const Signature s = FindSignature(MemorySource(package));
    EXPECT_EQ(s.present, c.present) << c.name;
    EXPECT_EQ(s.certificates, c.certificates) << c.name;
    std::string all;
    for (const std::string& p : s.problems) all += "\n  " + p;
    // An empty expected problem means no problems at all; otherwise exactly one, containing the
    // text.
    if (*c.problem == '\0') {
      EXPECT_TRUE(s.problems.empty()) << c.name << all;
    } else {
      ASSERT_EQ(s.problems.size(), 1u) << c.name << all;
      EXPECT_NE(s.problems[0].find(c.problem), std::string::npos) << c.name << all;
    }
    // The problems of the signature are the package's problems too.
    const std::vector<std::string> checked = CheckPackage(MemorySource(package), "p.exe");
    // Only rows expected to be clean are checked against CheckPackage, which must then report
    // nothing.
    if (*c.problem == '\0') EXPECT_TRUE(checked.empty()) << c.name << ": " << (checked.empty() ? "" : checked[0]);
  }
}

TEST(CheckSigned, TheArchiveEndsWhereTheCertificateTableStarts) {
  struct Case {
    const char* name;
    std::function<Bytes()> package;
    const char* problem;  // "" for none
  } cases[] = {
      {"signed, alignment padding before the table", [] { return Signed(Certificate(800)); }, ""},
      {"an older signature left between the archive and the table",
       [] {
         Bytes p = Signed(Certificate(800));
         // The 704-byte new table is appended and the directory moved onto it, which leaves the
         // 800-byte older table between the archive's end record and the directory's table.
         Append(p, Certificate(700));
         SetDirectory(p, static_cast<uint32_t>(p.size() - 704), 704);
         return p;
       },
       "no end of central directory record right before the certificate table"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = CheckPackage(MemorySource(c.package()), "p.exe");
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    if (*c.problem == '\0') {
      EXPECT_TRUE(problems.empty()) << c.name << all;
    } else {
      EXPECT_NE(all.find(c.problem), std::string::npos) << c.name << all;
    }
  }
}

// `test` reads no entry data from the certificate table: an archive cut
// short before the package was signed ends where the table starts.
TEST(TestSigned, DecodesNoEntryFromTheCertificateTable) {
  EXPECT_TRUE(TestPackage(MemorySource(Signed(Certificate(1500))), "").Passed());
  Bytes p = PeStub();
  Append(p, test::DefaultHeader());
  Append(p, test::LocalHeader(Stored("cut.txt", std::string(100, 'x'))));
  // 48 of the 100 data bytes are cut, leaving 52, and the table starts right there.
  p.resize(p.size() - 48);  // the last 48 bytes of the data
  // 1504 is the length of the Certificate(1500) appended next.
  SetDirectory(p, static_cast<uint32_t>(p.size()), 1504);
  Append(p, Certificate(1500));
  const TestResult result = TestPackage(MemorySource(p), "");
  // The cut data is one failure, and the table starting inside the entry's data is one problem.
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("its data is cut: the file ends 52 bytes into its 100 packed bytes"),
            std::string::npos)
      << result.failures[0];
  ASSERT_EQ(result.problems.size(), 1u);
  EXPECT_NE(result.problems[0].find("inside the data of the entry"), std::string::npos) << result.problems[0];
}

TEST(ListSigned, SaysThatThePackageIsSignedAndWhatTheSignatureTakes) {
  const std::string text = ListPackage(MemorySource(Signed(Certificate(1500))), "p.exe");
  // 1504 is the 1500-byte certificate rounded up to 8.
  EXPECT_NE(text.find("Signature: signed: the certificate table takes 1504 bytes at offset"), std::string::npos) << text;
  EXPECT_NE(text.find("2 entries"), std::string::npos) << text;
  EXPECT_NE(text.find("The walk ends at the central directory"), std::string::npos) << text;
}

}  // namespace
}  // namespace qelp
