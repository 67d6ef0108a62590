// The list walk over archives that real ZIP writers made at build time
// (see tests/fixtures/make_zips.py).
#include <iterator>

#include "extract_support.h"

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

namespace {

using Files = std::map<std::string, std::string>;
const char kReady[] = "Alle Files sind entpackt . / Ready";
const char kFailed[] = "Das selektierte File kann nicht entpackt werden . / Fehler :";

std::string Repeat(const std::string& text, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += text;
  return s;
}

// What real writers put in archives beside files: folder entries, names in
// UTF-8, names that differ only in case, passwords typed in UTF-8, and a
// method the stub cannot decode. Each row extracts one archive with every
// entry selected (or those the row keeps) and states what is left.
struct WriterRunCase {
  const char* name;
  const char* file;
  std::vector<std::string> listed;
  std::vector<std::string> deselect;  // items the user deselects first, by text
  std::vector<std::string> passwords;
  Files after;
  std::vector<std::string> messages;
};

const WriterRunCase kWriterRuns[] = {
    {"zip -r folder entries make their folders and the run ends in Ready", "infozip-tree.zip",
     {"tree/", "tree/one.txt", "tree/sub/", "tree/sub/two.txt"}, {}, {},
     {{"tree/", ""}, {"tree/one.txt", Repeat("one\n", 50)}, {"tree/sub/", ""}, {"tree/sub/two.txt", Repeat("two\n", 50)}},
     {kReady}},
    {"an empty folder entry makes an empty folder", "python-dirs.zip", {"docs/", "docs/a.txt", "empty/"}, {}, {},
     {{"docs/", ""}, {"docs/a.txt", "a"}, {"empty/", ""}}, {kReady}},
    {"UTF-8 names are listed and created in Windows-1252", "python-utf8.zip",
     {"caf\xE9/men\xFC.txt", "\xDC" "bersicht.txt"}, {}, {},
     {{"caf\xE9/", ""}, {"caf\xE9/men\xFC.txt", "menu"}, {"\xDC" "bersicht.txt", "overview"}}, {kReady}},
    {"a UTF-8 name Windows-1252 cannot hold is refused, the others extract", "python-utf8-japanese.zip",
     {"??.txt", "plain.txt"}, {}, {}, {{"plain.txt", "plain"}}, {kFailed}},
    {"case-only twins: the selected one brings its own data", "python-case-twins.zip", {"README.TXT", "readme.txt"},
     {"README.TXT"}, {}, {{"readme.txt", "lower case"}}, {kReady}},
    {"case-only twins the other way round", "python-case-twins.zip", {"README.TXT", "readme.txt"}, {"readme.txt"}, {},
     {{"README.TXT", "UPPER CASE"}}, {kReady}},
    {"zip -P with an umlaut on Linux: the typed password's UTF-8 form opens it", "infozip-umlaut-password.zip",
     {"notes.txt"}, {}, {"Schl\xFCssel"}, {{"notes.txt", Repeat("Qelp32 test notes\r\n", 40)}}, {kReady}},
    {"7-Zip's AES: no password is asked for, the method is named", "7zip-aes.zip", {"notes.txt"}, {}, {}, {},
     {"Unbekannter Kompressionstyp . / Fehler :"}},
};

class WriterRunTest : public ExtractTest, public ::testing::WithParamInterface<WriterRunCase> {};

TEST_P(WriterRunTest, ExtractsWhatTheWriterMeant) {
  const WriterRunCase& c = GetParam();
  WritePackage(Concat(PackageHeader(0x03, "", "C:\\out"), ReadFixture(c.file)));
  TypePasswords(c.passwords);
  std::vector<std::string> listed;
  StartOutcome o = PressStart([&](HWND d) {
    listed = host::ListItems(d, IDC_SELECTLIST);
    for (const std::string& text : c.deselect) {
      auto at = std::find(listed.begin(), listed.end(), text);
      ASSERT_NE(at, listed.end()) << text;
      host::Select(d, IDC_SELECTLIST, static_cast<int>(at - listed.begin()), false);
    }
  });
  EXPECT_EQ(listed, c.listed);
  EXPECT_EQ(FilesBelow(HostFile("out")), c.after);
  EXPECT_EQ(o.messages, c.messages);
  EXPECT_EQ(passwordQuestions_, static_cast<int>(c.passwords.size()));
}

INSTANTIATE_TEST_SUITE_P(Writers, WriterRunTest, ::testing::ValuesIn(kWriterRuns), CaseName());

}  // namespace
