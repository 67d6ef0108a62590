// The list walk over archives that real ZIP writers made at build time
// (see tests/fixtures/make_zips.py).
#include <iterator>

#include "stub_test_support.h"

namespace {

struct WriterCase {
  const char* file;
  std::vector<std::string> listed;  // as the sorted list box shows them
};

const WriterCase kWriters[] = {
    {"python-deflated.zip", {"Data.BIN", "readme.txt", "src/main.c"}},
    {"python-dirs.zip", {"docs/", "docs/a.txt", "empty/"}},
    {"infozip-tree.zip", {"tree/", "tree/one.txt", "tree/sub/", "tree/sub/two.txt"}},
    // Written to a pipe, these leave the sizes to the data descriptors: the
    // walk cannot find the entry after the first.
    {"python-streamed.zip", {"first.txt"}},
    {"infozip-stdin.zip", {"-"}},
};

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QELP_FIXTURE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(StubTest, ArchivesFromRealWritersAreListed) {
  for (const WriterCase& c : kWriters) {
    for (bool withHeader : {true, false}) {
      Bytes archive = ReadFixture(c.file);
      WritePackage(withHeader ? Concat(PackageHeader(0x03), archive) : archive);
      std::vector<std::string> listed;
      RunProgram([&](HWND d) {
        listed = host::ListItems(d, IDC_SELECTLIST);
        host::PressEscape(d);
      });
      EXPECT_EQ(listed, c.listed) << c.file << (withHeader ? " with header" : " without header");
    }
  }
  EXPECT_TRUE(host::MessageBoxes().empty());
}

}  // namespace
