// Start in the main dialog: every outcome an entry can have, the questions
// asked on the way, and what is left on disk and in the list afterwards.
#include "extract_support.h"

namespace {

using Files = std::map<std::string, std::string>;
using Messages = std::vector<std::string>;

const char kReady[] = "Alle Files sind entpackt . / Ready";
const char kFailed[] = "Das selektierte File kann nicht entpackt werden . / Fehler :";
const char kFailedStatus[] = "The selected file(s) couldn't get extracted";

// Package flags: run check box and selection offered, and the overwrite
// button checked at start.
constexpr uint8_t kConfirm = 0x03;
constexpr uint8_t kOverwrite = 0x0B;
constexpr uint8_t kKeep = 0x13;

LocalEntry WithMethod(LocalEntry e, uint16_t method) {
  e.method = method;
  return e;
}

LocalEntry WithCrc(LocalEntry e, uint32_t crc) {
  e.crc = crc;
  return e;
}

struct OutcomeCase {
  const char* name;
  uint8_t flags;
  std::vector<LocalEntry> entries;
  bool endsInLastEntry;                    // no central directory: the file ends in the last entry
  Files existing;                          // below C:\out before the run
  std::function<void(ExtractTest&)> arrange;  // faults, answers, passwords
  std::vector<int> deselect;               // items the user deselects before Start
  Files after;                             // everything below C:\out afterwards
  std::vector<int> selected;               // items still selected afterwards
  Messages messages;
  std::string status;
  bool closed;
};

const OutcomeCase kOutcomes[] = {
    {"all extracted, directories made, the dialog closes", kConfirm,
     {Stored("a.txt", "alpha"), Stored("sub/dir/b.txt", "beta")}, false, {}, {}, {},
     {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/dir/", ""}, {"sub/dir/b.txt", "beta"}}, {}, {kReady},
     "Extracting: C:\\out\\sub\\dir\\b.txt", true},
    {"an entry that is not selected is left alone", kConfirm, {Stored("a.txt", "alpha"), Stored("b.txt", "beta")},
     false, {}, {}, {0}, {{"b.txt", "beta"}}, {}, {kReady}, "Extracting: C:\\out\\b.txt", true},
    {"nothing selected: nothing happens, nothing is said", kConfirm, {Stored("a.txt", "alpha")}, false, {}, {}, {0},
     {}, {}, {}, "", false},
    {"existing file, don't overwrite: kept and done", kKeep, {Stored("a.txt", "new")}, false, {{"a.txt", "old"}}, {},
     {}, {{"a.txt", "old"}}, {}, {kReady}, "", true},
    {"existing file, overwrite: replaced without a question", kOverwrite, {Stored("a.txt", "new")}, false,
     {{"a.txt", "old"}}, {}, {}, {{"a.txt", "new"}}, {}, {kReady}, "Extracting: C:\\out\\a.txt", true},
    {"existing file, confirm, Nein: kept and done", kConfirm, {Stored("a.txt", "new")}, false, {{"a.txt", "old"}},
     [](ExtractTest& t) { t.AnswerOverwrite(IDCANCEL); }, {}, {{"a.txt", "old"}}, {}, {kReady}, "", true},
    {"existing file, confirm, Ja: replaced", kConfirm, {Stored("a.txt", "new")}, false, {{"a.txt", "old"}},
     [](ExtractTest& t) { t.AnswerOverwrite(IDOK); }, {}, {{"a.txt", "new"}}, {}, {kReady},
     "Extracting: C:\\out\\a.txt", true},
    {"a directory that cannot be made ends the run", kConfirm, {Stored("x/a.txt", "a"), Stored("b.txt", "b")}, false,
     {}, [](ExtractTest&) { host::FailNextCreateDirectory(); }, {}, {}, {0, 1},
     {"C:\\out\\x / Fehler im Verzeichnis .", kFailed}, kFailedStatus, false},
    {"a file that cannot be made is reported, the run goes on", kOverwrite,
     {Stored("docs", "a file where a directory is"), Stored("b.txt", "b")}, false, {{"docs/inside", "i"}}, {}, {},
     {{"b.txt", "b"}, {"docs/", ""}, {"docs/inside", "i"}}, {1},
     {"C:\\out\\docs / File kann nicht ge\xF6" "ffnet werden .", kFailed}, kFailedStatus, false},
    {"an unknown method stops at once and touches no file", kOverwrite,
     {WithMethod(Stored("m.bin", "data"), 12), Stored("z.txt", "z")}, false, {{"m.bin", "the user's file"}}, {}, {},
     {{"m.bin", "the user's file"}}, {0, 1}, {"Unbekannter Kompressionstyp . / Fehler :"}, "", false},
    {"a CRC-32 that differs: the file stays, the item too", kConfirm,
     {WithCrc(Stored("a.txt", "alpha"), 1234), Stored("b.txt", "beta")}, false, {}, {}, {},
     {{"a.txt", "alpha"}, {"b.txt", "beta"}}, {0}, {kFailed}, kFailedStatus, false},
    {"a file that cannot be closed is reported", kConfirm, {Stored("a.txt", "alpha")}, false, {},
     [](ExtractTest&) { host::FailCloseOf("C:\\out\\a.txt"); }, {}, {{"a.txt", "alpha"}}, {},
     {"C:\\out\\a.txt / File kann nicht geschlossen werden .", kReady}, "Extracting: C:\\out\\a.txt", true},
    {"three wrong passwords: nothing more is done, nothing said", kConfirm,
     {Stored("a.txt", "plain"), Encrypted("b.txt", "secret", "right"), Encrypted("c.txt", "more", "right")}, false,
     {}, [](ExtractTest& t) { t.TypePasswords({"wrong", "also wrong", ""}); }, {}, {{"a.txt", "plain"}}, {1, 2}, {},
     "Extracting: C:\\out\\a.txt", false},
    {"the archive ends inside the encryption header: no question, the run fails", kConfirm,
     {Stored("a.txt", "plain"), [] {
        LocalEntry e = Encrypted("b.txt", "secret", "right");
        e.data.resize(7);
        e.compressedSize = 18;
        return e;
      }()},
     true, {}, {}, {}, {{"a.txt", "plain"}}, {1}, {kFailed}, kFailedStatus, false},
    {"an archive cut inside stored data: the short file fails", kConfirm,
     {Stored("a.txt", "plain"), [] {
        LocalEntry e = Stored("b.txt", "0123456789");
        e.data.resize(5);
        e.compressedSize = 10;
        return e;
      }()},
     true, {}, {}, {}, {{"a.txt", "plain"}, {"b.txt", "01234"}}, {1}, {kFailed}, kFailedStatus, false},
};

class OutcomeTest : public ExtractTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, EntriesEndAsTheyShould) {
  const OutcomeCase& c = GetParam();
  for (const auto& [path, content] : c.existing) {
    std::filesystem::create_directories(std::filesystem::path(HostFile("out/" + path)).parent_path());
    std::ofstream(HostFile("out/" + path), std::ios::binary) << content;
  }
  WritePackage(Concat(PackageHeader(c.flags, "", "C:\\out"), ArchiveOf(c.entries, c.endsInLastEntry)));
  if (c.arrange) c.arrange(*this);
  StartOutcome o = PressStart([&](HWND d) {
    for (int i : c.deselect) host::Select(d, IDC_SELECTLIST, i, false);
  });
  EXPECT_EQ(FilesBelow(HostFile("out")), c.after);
  EXPECT_EQ(o.selected, c.selected);
  EXPECT_EQ(o.messages, c.messages);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.closed, c.closed);
  EXPECT_EQ(ExtractionSucceeded, c.closed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Start, OutcomeTest, ::testing::ValuesIn(kOutcomes), CaseName());

}  // namespace
