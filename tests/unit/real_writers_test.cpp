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

namespace {

// Stored and deflated entries, encrypted and not, as real writers make them: every file
// comes out as it went in. The encrypted ones use the password "Geheim":
// Info-ZIP's zip -P takes the check byte from the time (flag bit 3), 7-Zip
// from the CRC-32.
struct ExtractWriterCase {
  const char* file;
  bool encrypted;
};

const ExtractWriterCase kExtractWriters[] = {
    {"python-stored.zip", false},
    {"python-tree-deflated.zip", false},
    {"infozip-password.zip", true},
    {"infozip-password-deflated.zip", true},
    {"7zip-zipcrypto.zip", true},
    {"7zip-zipcrypto-deflated.zip", true},
};

TEST_F(StubTest, ArchivesFromRealWritersExtract) {
  const std::map<std::string, std::string> tree = {
      {"bin/", ""},
      {"bin/data.bin", [] {
         std::string s;
         for (int k = 0; k < 3; ++k)
           for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
         return s;
       }()},
      {"empty.txt", ""},
      {"notes.txt", [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "Qelp32 test notes\r\n";
         return s;
       }()},
  };
  for (const ExtractWriterCase& c : kExtractWriters) {
    std::filesystem::remove_all(HostFile("out"));
    WritePackage(Concat(PackageHeader(0x03, "", "C:\\out"), ReadFixture(c.file)));
    int questions = 0;
    host::OnDialog("PASSWD", [&](HWND p) {
      ++questions;
      host::Type(p, IDC_PASSWORD, "Geheim");
      host::PressEnter(p);
    });
    size_t before = host::MessageBoxes().size();
    RunProgram([](HWND d) {
      host::Click(d, IDC_START);
      if (!host::DialogEnded(d)) host::PressEscape(d);
    });
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HostFile("out"))) {
      std::string name = std::filesystem::relative(entry.path(), HostFile("out")).generic_string();
      std::ifstream in(entry.path(), std::ios::binary);
      out[entry.is_directory() ? name + "/" : name] =
          entry.is_directory() ? "" : std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(out, tree) << c.file;
    EXPECT_EQ(questions, c.encrypted ? 1 : 0) << c.file << ": asked once, then the password is kept";
    EXPECT_EQ(host::MessageBoxes().size(), before + 1) << c.file;
    EXPECT_EQ(host::MessageBoxes().back().text, "Alle Files sind entpackt .") << c.file;
  }
}

}  // namespace
