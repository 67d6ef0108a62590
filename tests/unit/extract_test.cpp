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

// A deflate stream that writes one whole window (a stored block of 32,768
// bytes, flushed as soon as it is full) and then breaks (block type 3). Its
// CRC-32 is that of the bytes written.
LocalEntry BrokenAfterAWindow() {
  std::string window(32768, 'w');
  LocalEntry e = Stored("w.bin", window);
  e.method = 8;
  e.uncompressedSize = static_cast<int64_t>(window.size());
  e.data = std::string("\x00\x00\x80\xFF\x7F", 5) + window + "\x07";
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
    {"a folder in the way with Don't overwrite is no kept file: the entry fails", kKeep,
     {Stored("docs", "a file where a directory is"), Stored("b.txt", "b")}, false, {{"docs/inside", "i"}}, {}, {},
     {{"b.txt", "b"}, {"docs/", ""}, {"docs/inside", "i"}}, {1},
     {"C:\\out\\docs / File kann nicht ge\xF6" "ffnet werden .", kFailed}, kFailedStatus, false},
    {"a file that cannot be made is reported, the run goes on", kOverwrite,
     {Stored("docs", "a file where a directory is"), Stored("b.txt", "b")}, false, {{"docs/inside", "i"}}, {}, {},
     {{"b.txt", "b"}, {"docs/", ""}, {"docs/inside", "i"}}, {1},
     {"C:\\out\\docs / File kann nicht ge\xF6" "ffnet werden .", kFailed}, kFailedStatus, false},
    {"an unknown method stops at once and touches no file", kOverwrite,
     {WithMethod(Stored("m.bin", "data"), 12), Stored("z.txt", "z")}, false, {{"m.bin", "the user's file"}}, {}, {},
     {{"m.bin", "the user's file"}}, {0, 1}, {"Unbekannter Kompressionstyp . / Fehler :"}, "", false},
    {"a CRC-32 that differs: no file is left, the item stays", kConfirm,
     {WithCrc(Stored("a.txt", "alpha"), 1234), Stored("b.txt", "beta")}, false, {}, {}, {},
     {{"b.txt", "beta"}}, {0}, {kFailed}, kFailedStatus, false},
    {"a CRC-32 that differs over an existing file: the file stays as it was", kOverwrite,
     {WithCrc(Stored("a.txt", "alpha"), 1234)}, false, {{"a.txt", "the user's file"}}, {}, {},
     {{"a.txt", "the user's file"}}, {0}, {kFailed}, kFailedStatus, false},
    {"a deflated entry that differs over an existing file: the file stays", kConfirm,
     {WithCrc(Deflated("a.txt", "alpha"), 1234)}, false, {{"a.txt", "the user's file"}},
     [](ExtractTest& t) { t.AnswerOverwrite(IDOK); }, {}, {{"a.txt", "the user's file"}}, {0}, {kFailed},
     kFailedStatus, false},
    {"more bytes than the header states: no file, the item stays", kConfirm,
     {[] {
        LocalEntry e = Deflated("a.txt", "alpha and more");
        e.uncompressedSize = 5;
        return e;
      }()},
     false, {}, {}, {}, {}, {0}, {kFailed}, kFailedStatus, false},
    {"fewer bytes than the header states: no file, the item stays", kConfirm,
     {[] {
        LocalEntry e = Stored("a.txt", "alpha");
        e.uncompressedSize = 6;
        return e;
      }()},
     false, {}, {}, {}, {}, {0}, {kFailed}, kFailedStatus, false},
    {"a compressed size past 2 GiB is refused before anything is asked or made", kConfirm,
     {[] {
        LocalEntry e = Stored("a.txt", "alpha");
        e.compressedSize = 0x80000000ll;
        return e;
      }()},
     true, {{"a.txt", "the user's file"}}, {}, {}, {{"a.txt", "the user's file"}}, {0}, {kFailed}, kFailedStatus,
     false},
    {"a file that cannot be closed may not be whole: reported and left out", kConfirm, {Stored("a.txt", "alpha")},
     false, {}, [](ExtractTest&) { host::FailCloseOf("C:\\out"); }, {}, {}, {0},
     {"C:\\out\\a.txt / File kann nicht geschlossen werden .", kFailed}, kFailedStatus, false},
    {"a file that cannot be closed over an existing file: the file stays as it was", kOverwrite,
     {Stored("a.txt", "alpha")}, false, {{"a.txt", "the user's file"}},
     [](ExtractTest&) { host::FailCloseOf("C:\\out"); }, {}, {{"a.txt", "the user's file"}}, {0},
     {"C:\\out\\a.txt / File kann nicht geschlossen werden .", kFailed}, kFailedStatus, false},
    {"a file that cannot be replaced (locked, read-only) is reported and stays", kOverwrite,
     {Stored("a.txt", "alpha"), Stored("b.txt", "beta")}, false, {{"a.txt", "the user's file"}},
     [](ExtractTest&) { host::FailRenameTo("C:\\out\\a.txt"); }, {},
     {{"a.txt", "the user's file"}, {"b.txt", "beta"}}, {0},
     {"C:\\out\\a.txt / File kann nicht ge\xF6" "ffnet werden .", kFailed}, kFailedStatus, false},
    {"three wrong passwords: nothing more is done, the run fails", kConfirm,
     {Stored("a.txt", "plain"), Encrypted("b.txt", "secret", "right"), Encrypted("c.txt", "more", "right")}, false,
     {}, [](ExtractTest& t) { t.TypePasswords({"wrong", "also wrong", ""}); }, {}, {{"a.txt", "plain"}}, {1, 2},
     {kFailed}, kFailedStatus, false},
    {"three wrong passwords on the first entry: the run fails all the same", kConfirm,
     {Encrypted("b.txt", "secret", "right")}, false, {},
     [](ExtractTest& t) { t.TypePasswords({"wrong", "also wrong", ""}); }, {}, {}, {0}, {kFailed}, kFailedStatus,
     false},
    {"an encrypted entry of a method the stub lacks asks for no password", kConfirm,
     {WithMethod(Encrypted("aes.bin", "secret", "right"), 99)}, false, {}, {}, {}, {}, {0},
     {"Unbekannter Kompressionstyp . / Fehler :"}, "", false},
    {"the archive ends inside the encryption header: no question, the run fails", kConfirm,
     {Stored("a.txt", "plain"), [] {
        LocalEntry e = Encrypted("b.txt", "secret", "right");
        e.data.resize(7);
        e.compressedSize = 18;
        return e;
      }()},
     true, {}, {}, {}, {{"a.txt", "plain"}}, {1}, {kFailed}, kFailedStatus, false},
    {"deflated entries are decoded", kConfirm,
     {Deflated("t.txt", std::string(100000, 't') + "end"), Deflated("e.txt", "")}, false, {}, {}, {},
     {{"e.txt", ""}, {"t.txt", std::string(100000, 't') + "end"}}, {}, {kReady}, "Extracting: C:\\out\\e.txt", true},
    {"a deflate stream that breaks fails, even where what was written matches", kConfirm, {BrokenAfterAWindow()},
     false, {}, {}, {}, {}, {0}, {kFailed}, kFailedStatus, false},
    {"an archive cut inside stored data: the short file fails", kConfirm,
     {Stored("a.txt", "plain"), [] {
        LocalEntry e = Stored("b.txt", "0123456789");
        e.data.resize(5);
        e.compressedSize = 10;
        return e;
      }()},
     true, {}, {}, {}, {{"a.txt", "plain"}}, {1}, {kFailed}, kFailedStatus, false},
    {"an archive cut inside stored data whose CRC-32 fits what is there: still no file", kConfirm,
     {Stored("a.txt", "plain"), [] {
        LocalEntry e = Stored("b.txt", "01234");
        e.compressedSize = 10;
        e.uncompressedSize = 5;
        return e;
      }()},
     true, {}, {}, {}, {{"a.txt", "plain"}}, {1}, {kFailed}, kFailedStatus, false},
};

class OutcomeTest : public ExtractTest, public ::testing::WithParamInterface<OutcomeCase> {
 protected:
  void ExpectOutcome(bool nameOpenFile) {
    const OutcomeCase& c = GetParam();
    for (const auto& [path, content] : c.existing) {
      std::filesystem::create_directories(std::filesystem::path(HostFile("out/" + path)).parent_path());
      std::ofstream(HostFile("out/" + path), std::ios::binary) << content;
    }
    WritePackage(Concat(PackageHeader(c.flags, "", "C:\\out"), ArchiveOf(c.entries, c.endsInLastEntry)));
    host::SetNameOpenFile(nameOpenFile);
    if (c.arrange) c.arrange(*this);
    StartOutcome o = PressStart([&](HWND d) {
      for (int i : c.deselect) host::Select(d, IDC_SELECTLIST, i, false);
    });
    EXPECT_EQ(FilesBelow(HostFile("out")), c.after);
    EXPECT_EQ(o.selected, c.selected);
    EXPECT_EQ(o.messages, c.messages);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.closed, c.closed);
    EXPECT_EQ(state_->ExtractionSucceeded, c.closed ? 1 : 0);
  }
};

// A finished file takes a free name while still open.
TEST_P(OutcomeTest, EntriesEndAsTheyShould) { ExpectOutcome(true); }

// Windows before Vista cannot name an open file: every file is renamed
// after its close, with the same outcomes.
TEST_P(OutcomeTest, EntriesEndAsTheyShouldWhereOpenFilesCannotBeNamed) { ExpectOutcome(false); }

INSTANTIATE_TEST_SUITE_P(Start, OutcomeTest, ::testing::ValuesIn(kOutcomes), CaseName());

}  // namespace

namespace {

// The overwrite question: each answer with and without "Abfrage nicht
// wiederholen ...", and the main dialog's radio buttons changed while the
// question is open. Two existing files, so a second question shows whether
// the first answer holds for the rest.
struct QuestionCase {
  const char* name;
  std::function<void(HWND question, HWND main)> answer;
  Files after;
  int questions;      // how many times the question was asked
  int checkedRadio;   // the main dialog's checked overwrite button afterwards
  uint8_t mode;       // OverwriteMode afterwards
};

void Tick(HWND q) { host::Click(q, IDC_DONTASKAGAIN); }

const QuestionCase kQuestions[] = {
    {"Ja: this file, asked again for the next", [](HWND q, HWND) { host::Click(q, IDOK); }, {{"a.txt", "new a"}, {"b.txt", "new b"}},
     2, IDC_CONFIRMOVERWRITE, 2},
    {"Nein: kept, asked again for the next", [](HWND q, HWND) { host::Click(q, IDCANCEL); },
     {{"a.txt", "old a"}, {"b.txt", "old b"}}, 2, IDC_CONFIRMOVERWRITE, 2},
    {"Ja for all: the mode becomes overwrite and its button moves",
     [](HWND q, HWND) {
       Tick(q);
       host::Click(q, IDOK);
     },
     {{"a.txt", "new a"}, {"b.txt", "new b"}}, 1, IDC_OVERWRITE, 0},
    {"Nein for all: the mode becomes don't overwrite and its button moves",
     [](HWND q, HWND) {
       Tick(q);
       host::Click(q, IDCANCEL);
     },
     {{"a.txt", "old a"}, {"b.txt", "old b"}}, 1, IDC_DONTOVERWRITE, 1},
    // The mode is overwrite when Nein comes: the answer before it (none:
    // keep) decides this file, and the next is overwritten unasked.
    {"Overwrite picked in the main dialog, then Nein",
     [](HWND q, HWND main) {
       host::Click(main, IDC_OVERWRITE);
       host::Click(q, IDCANCEL);
     },
     {{"a.txt", "old a"}, {"b.txt", "new b"}}, 1, IDC_OVERWRITE, 0},
    // An explicit Nein never overwrites, whatever answer came before it.
    {"Ja, then Overwrite picked in the main dialog and Nein: the second file is kept",
     [asked = 0](HWND q, HWND main) mutable {
       if (asked++ == 0) {
         host::Click(q, IDOK);
         return;
       }
       host::Click(main, IDC_OVERWRITE);
       host::Click(q, IDCANCEL);
     },
     {{"a.txt", "new a"}, {"b.txt", "old b"}}, 2, IDC_OVERWRITE, 0},
    {"Don't overwrite picked in the main dialog, then Ja",
     [](HWND q, HWND main) {
       host::Click(main, IDC_DONTOVERWRITE);
       host::Click(q, IDOK);
     },
     {{"a.txt", "new a"}, {"b.txt", "old b"}}, 1, IDC_DONTOVERWRITE, 1},
    {"Escape answers Nein", [](HWND q, HWND) { host::PressEscape(q); }, {{"a.txt", "old a"}, {"b.txt", "old b"}}, 2,
     IDC_CONFIRMOVERWRITE, 2},
};

class QuestionTest : public ExtractTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, AnswersDecideThisFileAndMaybeTheRest) {
  const QuestionCase& c = GetParam();
  std::filesystem::create_directories(HostFile("out"));
  std::ofstream(HostFile("out/a.txt")) << "old a";
  std::ofstream(HostFile("out/b.txt")) << "old b";
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf({Stored("a.txt", "new a"), Stored("b.txt", "new b")})));
  std::vector<std::string> texts;
  std::vector<bool> boxTicked;
  host::OnDialog("FILEEXIST", [&](HWND q) {
    texts.push_back(host::ControlText(q, IDC_QUESTION));
    boxTicked.push_back(host::ControlChecked(q, IDC_DONTASKAGAIN));
    c.answer(q, state_->Dialogs.MainWindow);
  });
  int checked = 0;
  RunProgram([&](HWND d) {
    host::Click(d, IDC_START);
    for (int id : {IDC_OVERWRITE, IDC_DONTOVERWRITE, IDC_CONFIRMOVERWRITE}) {
      if (host::ControlChecked(d, id)) checked = id;
    }
    EXPECT_TRUE(host::DialogEnded(d)) << "every file is done one way or the other";
  });
  EXPECT_EQ(FilesBelow(HostFile("out")), c.after);
  EXPECT_EQ(static_cast<int>(texts.size()), c.questions);
  if (!texts.empty()) EXPECT_EQ(texts[0], "a.txt...existiert schon , \xFC" "berschreiben ?");
  EXPECT_EQ(boxTicked, std::vector<bool>(texts.size(), false)) << "the box starts unchecked every time";
  EXPECT_EQ(checked, c.checkedRadio);
  EXPECT_EQ(state_->Run.OverwriteMode, c.mode);
  EXPECT_EQ(MessageTexts(), Messages{kReady});
}

INSTANTIATE_TEST_SUITE_P(Overwrite, QuestionTest, ::testing::ValuesIn(kQuestions), CaseName());

}  // namespace

namespace {

// The password question: when it is asked, how often, and which password
// is kept for the entries and runs that follow.
struct PasswordCase {
  const char* name;
  std::vector<LocalEntry> entries;
  std::vector<std::string> typed;  // one per question, in order
  Files after;
  Messages messages;
};

const PasswordCase kPasswords[] = {
    {"asked once, kept for the next entry", {Encrypted("a.txt", "one", "pw"), Encrypted("b.txt", "two", "pw")}, {"pw"},
     {{"a.txt", "one"}, {"b.txt", "two"}}, {kReady}},
    {"a wrong one, then the right one", {Encrypted("a.txt", "one", "pw")}, {"nope", "pw"}, {{"a.txt", "one"}}, {kReady}},
    {"an empty one counts as a try", {Encrypted("a.txt", "one", "pw")}, {"", "", "pw"}, {{"a.txt", "one"}}, {kReady}},
    {"the kept one fails on another entry: asked again, the new one kept",
     {Encrypted("a.txt", "one", "pw"), Encrypted("b.txt", "two", "other"), Encrypted("c.txt", "three", "other")},
     {"pw", "other"}, {{"a.txt", "one"}, {"b.txt", "two"}, {"c.txt", "three"}}, {kReady}},
    {"check byte from the time (flag bit 3)", {Encrypted("a.txt", "one", "pw", true)}, {"pw"}, {{"a.txt", "one"}},
     {kReady}},
    {"case matters", {Encrypted("a.txt", "one", "Pw")}, {"pw", "PW", "Pw"}, {{"a.txt", "one"}}, {kReady}},
    // Keys that no password has advanced would open this entry, but an
    // empty password is never tried.
    {"an empty password is never tried", {Encrypted("a.txt", "one", "")}, {"", "", ""}, {}, {kFailed}},
    {"Windows-1252 letters", {Encrypted("a.txt", "one", "gr\xFC\xDF" "e")}, {"gr\xFC\xDF" "e"}, {{"a.txt", "one"}},
     {kReady}},
};

class PasswordTest : public ExtractTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, TheQuestionComesWhenNoKeptPasswordFits) {
  const PasswordCase& c = GetParam();
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf(c.entries)));
  TypePasswords(c.typed);
  StartOutcome o = PressStart();
  EXPECT_EQ(passwordQuestions_, static_cast<int>(c.typed.size()));
  EXPECT_EQ(FilesBelow(HostFile("out")), c.after);
  EXPECT_EQ(o.messages, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordTest, ::testing::ValuesIn(kPasswords), CaseName());

// The password that worked is tried first in the next run too; after three
// wrong ones a second Start asks anew.
TEST_F(ExtractTest, APasswordOutlivesTheRunAndThreeWrongOnesCanBeMendedByAnotherStart) {
  WritePackage(Concat(PackageHeader(kOverwrite, "", "C:\\out"),
                      ArchiveOf({Encrypted("a.txt", "one", "pw"), WithCrc(Stored("bad.txt", "x"), 7)})));
  int questions = 0;
  std::vector<std::string> typed = {"no", "nope", "never", "pw"};
  host::OnDialog("PASSWD", [&](HWND p) {
    EXPECT_EQ(host::WindowText(p), "Passwort eingeben ...");
    EXPECT_EQ(host::Focus(), GetDlgItem(p, IDC_PASSWORD));
    EXPECT_EQ(host::ControlText(p, IDC_PASSWORD), "") << "the edit starts empty";
    host::PressEscape(p);  // Escape does not close it
    EXPECT_FALSE(host::DialogEnded(p));
    host::Type(p, IDC_PASSWORD, typed[static_cast<size_t>(questions++)]);
    host::Click(p, IDOK);
  });
  RunProgram([&](HWND d) {
    host::Click(d, IDC_START);  // three wrong: the run stops and says it failed
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(MessageTexts(), Messages{kFailed});
    host::Click(d, IDC_START);  // the right one; bad.txt fails its CRC
    EXPECT_EQ(questions, 4);
    EXPECT_TRUE(TextEquals(state_->Run.ActivePassword, "pw"));
    host::Select(d, IDC_SELECTLIST, 0, true);  // a.txt once more: the kept password opens it
    host::Click(d, IDC_START);
    EXPECT_EQ(questions, 4);
    host::PressEscape(d);
  });
  EXPECT_EQ(FilesBelow(HostFile("out")), (Files{{"a.txt", "one"}}));
  EXPECT_EQ(MessageTexts(), (Messages{kFailed, kFailed, kFailed}));
}

// A password longer than the question takes is cut to its first 79
// characters, which is the password then tried.
TEST_F(ExtractTest, APasswordIsAtMostSeventyNineCharacters) {
  std::string longest(79, 'k');
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf({Encrypted("a.txt", "one", longest)})));
  TypePasswords({longest + "more beyond the buffer"});
  StartOutcome o = PressStart();
  EXPECT_EQ(state_->Dialogs.PasswordLength, 79);
  EXPECT_EQ(o.messages, Messages{kReady});
}

// About one wrong password in 256 passes the one-byte check; the data then
// decrypts to noise and the entry fails its CRC-32 instead.
TEST_F(ExtractTest, AWrongPasswordThatPassesTheCheckByteEndsAsACrcFailure) {
  LocalEntry e = Encrypted("a.txt", "the real content", "right");
  std::string lucky;
  for (int i = 0; lucky.empty() && i < 100000; ++i) {
    std::string candidate = "guess" + std::to_string(i);
    std::string header = TestCipherDecrypt(candidate, e.data.substr(0, 12));
    if (static_cast<uint8_t>(header[11]) == e.crc >> 24) lucky = candidate;
  }
  ASSERT_FALSE(lucky.empty());
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf({e})));
  TypePasswords({lucky});
  StartOutcome o = PressStart();
  EXPECT_EQ(passwordQuestions_, 1);
  EXPECT_EQ(o.selected, std::vector<int>{0});
  EXPECT_EQ(o.messages, Messages{kFailed});
  EXPECT_EQ(FilesBelow(HostFile("out")), Files{}) << "noise is never left under the entry's name";
}

}  // namespace

namespace {

// Without a selection offer the display list's selection means nothing:
// Start takes every entry and shows the selection list from then on.
TEST_F(ExtractTest, WithoutASelectionOfferStartTakesEveryEntry) {
  WritePackage(Concat(PackageHeader(0x01, "", "C:\\out"), ArchiveOf({Stored("a.txt", "a"), WithCrc(Stored("b.txt", "b"), 9)})));
  bool selectionShown = false, displayShown = true;
  AnswerOverwrite(IDOK);
  RunProgram([&](HWND d) {
    host::Select(d, IDC_DISPLAYLIST, 1, true);
    host::Click(d, IDC_START);
    selectionShown = host::ControlVisible(d, IDC_SELECTLIST);
    displayShown = host::ControlVisible(d, IDC_DISPLAYLIST);
    host::Click(d, IDC_START);  // every entry again, a.txt too
    host::PressEscape(d);
  });
  EXPECT_EQ(FilesBelow(HostFile("out")), (Files{{"a.txt", "a"}}));
  EXPECT_TRUE(selectionShown);
  EXPECT_FALSE(displayShown);
  EXPECT_EQ(questions_, (std::vector<std::string>{"a.txt...existiert schon , \xFC" "berschreiben ?"}));
  EXPECT_EQ(MessageTexts(), (Messages{kFailed, kFailed}));
}

}  // namespace
