// What Start refuses and why: names that would leave the target or name a
// device, paths and targets too long for the program's buffers, output
// that did not reach the disk whole, entries whose header cannot describe
// their data, and commands that arrive while a run is going.
#include <iterator>

#include "extract_support.h"

namespace {

using Files = std::map<std::string, std::string>;
using Messages = std::vector<std::string>;

const char kReady[] = "Alle Files sind entpackt . / Ready";
const char kFailed[] = "Das selektierte File kann nicht entpackt werden . / Fehler :";
constexpr uint8_t kConfirm = 0x03;
constexpr uint8_t kKeep = 0x13;
constexpr uint8_t kOverwrite = 0x0B;

LocalEntry WithCrcOf(LocalEntry e, uint32_t crc) {
  e.crc = crc;
  return e;
}

// The names of the selection list's items that are still selected.
std::vector<std::string> SelectedNames(HWND d) {
  std::vector<std::string> items = host::ListItems(d, IDC_SELECTLIST), names;
  for (int i : host::ListSelection(d, IDC_SELECTLIST)) names.push_back(items[static_cast<size_t>(i)]);
  return names;
}

struct NameCase {
  const char* name;
  std::string entryName;
  bool extracted;
  const char* lands;  // where an extracted entry lands below the target
};

const NameCase kNames[] = {
    {"parent", "../evil.txt", false, nullptr},
    {"parent with backslash", "..\\evil.txt", false, nullptr},
    {"parent deeper down", "sub/../../evil.txt", false, nullptr},
    {"parent with a trailing space", ".. /evil.txt", false, nullptr},
    {"parent with a trailing dot", "sub/.../x.txt", false, nullptr},
    {"leading slash", "/abs.txt", false, nullptr},
    {"leading backslash", "\\abs.txt", false, nullptr},
    {"UNC path", "\\\\server\\share\\x.txt", false, nullptr},
    {"long-path prefix", "\\\\?\\C:\\x.txt", false, nullptr},
    {"drive relative", "C:evil.txt", false, nullptr},
    {"drive absolute", "C:\\evil.txt", false, nullptr},
    {"alternate data stream", "file.txt:stream", false, nullptr},
    {"device", "CON", false, nullptr},
    {"device with extension", "con.txt", false, nullptr},
    {"device with space before the extension", "Nul .log", false, nullptr},
    {"device with trailing dot", "aux.", false, nullptr},
    {"device deeper down", "sub/PRN/x.txt", false, nullptr},
    {"numbered device", "lpt9.txt", false, nullptr},
    {"numbered device with superscript one", "COM\xB9", false, nullptr},
    {"numbered device with superscript two", "LPT\xB2.x", false, nullptr},
    {"console input", "CONIN$", false, nullptr},
    {"console output", "conout$.txt", false, nullptr},
    {"question mark", "data?.txt", false, nullptr},
    {"star", "st*r.txt", false, nullptr},
    {"angle brackets", "a<b>.txt", false, nullptr},
    {"pipe", "a|b.txt", false, nullptr},
    {"double quote", "q\"uote.txt", false, nullptr},
    {"control byte", "tab\tname.txt", false, nullptr},
    {"dot component", "a/./b.txt", true, "a/b.txt"},
    {"name that starts with dots", "..data.txt", true, "..data.txt"},
    {"device name inside a longer word", "CONSOLE.txt", true, "CONSOLE.txt"},
    {"COM without a digit one to nine", "COM10.txt", true, "COM10.txt"},
};

class NameTest : public ExtractTest, public ::testing::WithParamInterface<NameCase> {};

// The refused entry comes last, so its failure alone must make the report.
TEST_P(NameTest, UnsafeNamesAreNeverWritten) {
  const NameCase& c = GetParam();
  std::filesystem::create_directories(HostFile("t/out"));
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\t\\out"),
                      ArchiveOf({Stored("first.txt", "first"), Stored(c.entryName, "payload")})));
  Files before = FilesBelow(HostFile(""));
  std::vector<std::string> left;
  RunProgram([&](HWND d) {
    host::Click(d, IDC_START);
    left = SelectedNames(d);
    if (!host::DialogEnded(d)) host::PressEscape(d);
  });
  Files after = FilesBelow(HostFile(""));
  Files outside, inside;
  for (const auto& [path, content] : after) (path.rfind("t/out/", 0) == 0 ? inside : outside)[path] = content;
  for (const auto& [path, content] : before) outside.erase(path);
  EXPECT_EQ(outside, Files{}) << "written outside the target";
  if (c.extracted) {
    EXPECT_EQ(inside[std::string("t/out/") + c.lands], "payload");
    EXPECT_EQ(MessageTexts(), Messages{kReady});
  } else {
    EXPECT_EQ(inside, (Files{{"t/out/", ""}, {"t/out/first.txt", "first"}}));
    EXPECT_EQ(left, std::vector<std::string>{c.entryName});
    EXPECT_EQ(MessageTexts(), Messages{kFailed});
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NameTest, ::testing::ValuesIn(kNames), CaseName());

// "data?.txt" would match "data1.txt" as a wildcard: with "&Don't overwrite"
// it would count as existing and be skipped as done.
TEST_F(ExtractTest, AWildcardNameIsNotTakenForAnExistingFile) {
  std::filesystem::create_directories(HostFile("out"));
  std::ofstream(HostFile("out/data1.txt")) << "mine";
  WritePackage(Concat(PackageHeader(kKeep, "", "C:\\out"), ArchiveOf({Stored("data?.txt", "x")})));
  StartOutcome o = PressStart();
  EXPECT_EQ(o.selected, std::vector<int>{0});
  EXPECT_EQ(o.messages, Messages{kFailed});
}

// Targets: what fits TargetDir with the backslash a launch adds (254
// characters) is taken, anything longer or nothing at all is refused before
// the walk; the paths of entries must fit 255 characters.
struct TargetCase {
  const char* name;
  std::string typed;       // into the target edit; "<default>" keeps the package's
  std::string entry;
  Messages messages;
  const char* lands;       // host path of the extracted entry, or nullptr
};

const std::string kDir253 = "C:\\" + std::string(250, 'd');  // 253 characters

const TargetCase kTargets[] = {
    {"a path of 255 characters is written", kDir253, "e", {kReady}, "d253/e"},
    {"a path of 256 characters is refused, not cut", kDir253, "ee", {kFailed}, nullptr},
    {"a target of 254 characters is taken", kDir253 + "x", "e", {kFailed}, nullptr},
    {"a target of 255 characters is refused", kDir253 + "xy", "e",
     {kDir253 + "xy / Zielverzeichnis zu lang ."}, nullptr},
    {"a typed target longer than the edit holds is refused", "C:\\" + std::string(300, 'z'), "e",
     {"C:\\" + std::string(258, 'z') + " / Zielverzeichnis zu lang ."}, nullptr},
    {"a lone backslash is the current directory", "\\", "e", {kReady}, "work/e"},
    {"C:\\ writes to the drive's root", "C:\\", "e", {kReady}, "e"},
    {"a drive that does not exist", "Q:\\out", "e", {"Q:\\out / Fehler im Verzeichnis .", kFailed}, nullptr},
    {"a drive-relative target cannot be made", "C:x", "e", {"C:x / Fehler im Verzeichnis .", kFailed}, nullptr},
    {"a name the walk had to cut is refused", "C:\\out", std::string(300, 'n'), {kFailed}, nullptr},
};

class TargetTest : public ExtractTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetTest, TargetsAndPathsFitOrAreRefused) {
  const TargetCase& c = GetParam();
  std::filesystem::create_directories(HostFile("work"));
  std::filesystem::create_directories(HostFile(std::string(250, 'd')));
  SetCurrentDirectoryA("C:\\work");
  WritePackage(Concat(PackageHeader(kConfirm), ArchiveOf({Stored(c.entry, "payload")})));
  std::string edit;
  RunProgram([&](HWND d) {
    host::Type(d, IDC_TARGETDIR, c.typed);
    host::Click(d, IDC_START);
    edit = host::ControlText(d, IDC_TARGETDIR);
    if (!host::DialogEnded(d)) host::PressEscape(d);
  });
  EXPECT_EQ(MessageTexts(), c.messages);
  if (c.lands) {
    std::string path = c.lands;
    if (path.rfind("d253/", 0) == 0) path = std::string(250, 'd') + path.substr(4);
    std::ifstream in(HostFile(path));
    EXPECT_TRUE(in.good()) << c.lands;
  }
  if (c.typed == "\\") EXPECT_EQ(edit, "C:\\work") << "the edit shows the directory used";
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetTest, ::testing::ValuesIn(kTargets), CaseName());

// A temporary directory longer than TargetDir holds is shown whole and
// refused at Start, never cut to another directory.
TEST_F(ExtractTest, AnOverlongDefaultDirectoryIsShownWholeAndRefused) {
  std::string longTemp = "C:\\" + std::string(250, 't') + "\\uvwxyz\\";
  host::SetTempPath(longTemp.substr(0, 259));
  WritePackage(Concat(PackageHeader(kConfirm, "", "><"), ArchiveOf({Stored("a.txt", "a")})));
  std::string shown;
  RunProgram([&](HWND d) {
    shown = host::ControlText(d, IDC_TARGETDIR);
    host::Click(d, IDC_START);
    host::PressEscape(d);
  });
  EXPECT_EQ(shown, longTemp.substr(0, 259));
  EXPECT_EQ(MessageTexts(), Messages{longTemp.substr(0, 259) + " / Zielverzeichnis zu lang ."});
}

// With no target typed and no current directory to be had, the files
// would go to the drive's root: Start refuses instead.
TEST_F(ExtractTest, NoTargetAtAllIsRefused) {
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf({Stored("a.txt", "a")})));
  RunProgram([&](HWND d) {
    host::Type(d, IDC_TARGETDIR, "");
    host::FailGetCurrentDirectory(true);
    host::Click(d, IDC_START);
    host::FailGetCurrentDirectory(false);
    host::PressEscape(d);
  });
  EXPECT_EQ(MessageTexts(), Messages{"Kein Zielverzeichnis . / Fehler :"});
  EXPECT_EQ(FilesBelow(HostFile("")).count("a.txt"), 0u);
}

// A full disk: the bytes that reached the file may even match the CRC-32
// (here the header states the CRC of what fits), but a short file is never
// reported as extracted, and the file it would have replaced stays whole.
TEST_F(ExtractTest, AFileTheDiskCouldNotTakeWholeFails) {
  std::string data(50000, 'q');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  LocalEntry e = Stored("big.bin", data);
  e.crc = Crc(data.substr(0, 40000));
  std::filesystem::create_directories(HostFile("out"));
  std::ofstream(HostFile("out/big.bin"), std::ios::binary) << "the user's own big.bin";
  host::DiskFullAfter("C:\\out", 40000);
  WritePackage(Concat(PackageHeader(kOverwrite, "", "C:\\out"), ArchiveOf({e})));
  StartOutcome o = PressStart();
  EXPECT_EQ(o.selected, std::vector<int>{0});
  EXPECT_EQ(o.messages, Messages{kFailed});
  EXPECT_EQ(FilesBelow(HostFile("out")), (Files{{"big.bin", "the user's own big.bin"}}));
}

// An encrypted entry shorter than its encryption header: read on, the
// header would come from the bytes after it, and with a fitting password the
// entry would "extract" as an empty file whose CRC-32 0 matches.
TEST_F(ExtractTest, AnEncryptedEntryShorterThanItsHeaderFails) {
  LocalEntry e = Encrypted("a.txt", "", "pw");  // 12 bytes: the header alone
  e.crc = 0;
  e.compressedSize = 0;
  ByteWriter w;
  e.WriteTo(w);
  WriteCentralDirectory(w, "a.txt");
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), w.bytes));
  host::OnDialog("PASSWD", [](HWND p) {
    host::Type(p, IDC_PASSWORD, "pw");
    host::PressEnter(p);
  });
  StartOutcome o = PressStart();
  EXPECT_EQ(o.selected, std::vector<int>{0});
  EXPECT_EQ(o.messages, Messages{kFailed});
  EXPECT_EQ(FilesBelow(HostFile("out")), Files{});
}

// A streaming writer leaves the sizes and CRC-32 to a data descriptor and
// writes zeros in the local header: the entry cannot be extracted from it.
// Only an entry whose descriptor says it is empty is, as an empty file.
LocalEntry Streamed(const std::string& name, const std::string& data) {
  LocalEntry e = Stored(name, "");
  e.flags = 8;
  e.crc = 0;
  e.compressedSize = 0;
  e.uncompressedSize = 0;
  ByteWriter d;
  d.raw(data);
  WriteDescriptor(d, true, Crc(data), static_cast<uint32_t>(data.size()));
  e.data = std::string(d.bytes.begin(), d.bytes.end());
  return e;
}

TEST_F(ExtractTest, AnEntryWithItsSizesOnlyInADescriptorFails) {
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf({Streamed("data.txt", "streamed data")})));
  StartOutcome o = PressStart();
  EXPECT_EQ(o.selected, std::vector<int>{0});
  EXPECT_EQ(o.messages, Messages{kFailed});
  EXPECT_EQ(FilesBelow(HostFile("out")), Files{}) << "no empty file that would pass for the entry";
}

TEST_F(ExtractTest, AStreamedEntryThatIsEmptyIsExtracted) {
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"), ArchiveOf({Streamed("empty.txt", "")})));
  StartOutcome o = PressStart();
  EXPECT_EQ(o.messages, Messages{kReady});
  EXPECT_EQ(FilesBelow(HostFile("out")), (Files{{"empty.txt", ""}}));
}

// Commands that arrive while a run lets messages through: a second Start is
// ignored; Exit (and a target typed meanwhile) waits for the run to end, so
// every entry of the run goes to the target it started with.
TEST_F(ExtractTest, StartAndExitDuringARunWaitForItsEnd) {
  std::filesystem::create_directories(HostFile("elsewhere/x"));
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"),
                      ArchiveOf({Stored("a.txt", "a"), Stored("b.txt", "b"), WithCrcOf(Stored("c.txt", "c"), 1),
                                 Stored("d.txt", "d")})));
  static const char kElsewhere[] = "C:\\elsewhere";
  INT_PTR result = 0;
  RunProgram([&](HWND d) {
    host::QueueCommand(d, IDC_START);
    host::QueueMessage(MSG{GetDlgItem(d, IDC_TARGETDIR), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kElsewhere), 0, {}});
    host::QueueCommand(d, IDC_EXIT);
    host::Click(d, IDC_START);
    EXPECT_TRUE(host::DialogEnded(d));
    result = host::DialogResult(d);
  });
  EXPECT_EQ(FilesBelow(HostFile("out")), (Files{{"a.txt", "a"}, {"b.txt", "b"}, {"d.txt", "d"}}));
  EXPECT_EQ(FilesBelow(HostFile("elsewhere")), (Files{{"x/", ""}}));
  EXPECT_EQ(MessageTexts(), Messages{kFailed}) << "one run, one report";
  EXPECT_EQ(result, IDC_EXIT);
  char current[256];
  GetCurrentDirectoryA(sizeof current, current);
  EXPECT_STREQ(current, kElsewhere) << "the deferred Exit made the typed target current";
}

// The status line names entries on a clock: the first and the last always,
// the others only when the clock has moved on since the last was named.
struct StatusCase {
  const char* name;
  DWORD tickStep;  // how far the clock moves at each look
  std::vector<std::string> shown;
};

const StatusCase kStatusCases[] = {
    {"a clock that stands names the first and the last", 0,
     {"Extracting: C:\\out\\a.txt", "Extracting: C:\\out\\e.txt"}},
    {"a clock that runs names every entry", 1000,
     {"Extracting: C:\\out\\a.txt", "Extracting: C:\\out\\b.txt", "Extracting: C:\\out\\c.txt",
      "Extracting: C:\\out\\d.txt", "Extracting: C:\\out\\e.txt"}},
};

class StatusTest : public ExtractTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, EntriesAreNamedOnAClock) {
  const StatusCase& c = GetParam();
  host::SetTickStep(c.tickStep);
  WritePackage(Concat(PackageHeader(kConfirm, "", "C:\\out"),
                      ArchiveOf({Stored("a.txt", "a"), Stored("b.txt", "b"), Stored("c.txt", "c"),
                                 Stored("d.txt", "d"), Stored("e.txt", "e")})));
  std::vector<std::string> shown;
  RunProgram([&](HWND d) {
    host::Click(d, IDC_START);
    shown = host::ControlTextHistory(d, IDC_STATUSLINE);
  });
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(MessageTexts(), Messages{kReady});
}

INSTANTIATE_TEST_SUITE_P(Clock, StatusTest, ::testing::ValuesIn(kStatusCases), CaseName());

// A run asks at most one existence question per entry, and none with
// "Overwrite" or in a folder it made itself; a folder is looked at only when
// it is missing: here ten entries in two folders under a target that is not
// there yet, where each folder costs three (the folder and its parent, then
// whether making them worked) and, asking about existing files, its first
// entry one.
struct QuestionCountCase {
  const char* name;
  uint8_t flags;
  int questions;
};

const QuestionCountCase kQuestionCounts[] = {
    {"overwrite: only the missing folders", kOverwrite, 6},
    {"confirm: the first entry of each new folder besides", kConfirm, 8},
};

class QuestionCountTest : public ExtractTest, public ::testing::WithParamInterface<QuestionCountCase> {};

TEST_P(QuestionCountTest, EachEntryAsksAtMostOnce) {
  const QuestionCountCase& c = GetParam();
  std::vector<LocalEntry> entries;
  for (const char* folder : {"one", "two"}) {
    for (const char* file : {"a", "b", "c", "d", "e"}) entries.push_back(Stored(std::string(folder) + "/" + file, file));
  }
  WritePackage(Concat(PackageHeader(c.flags, "", "C:\\out"), ArchiveOf(entries)));
  int before = 0;
  StartOutcome o = PressStart([&](HWND) { before = host::ExistenceQuestions(); });
  EXPECT_EQ(host::ExistenceQuestions() - before, c.questions);
  EXPECT_EQ(o.messages, Messages{kReady});
  EXPECT_EQ(FilesBelow(HostFile("out")).size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Questions, QuestionCountTest, ::testing::ValuesIn(kQuestionCounts), CaseName());

// In a folder the run made itself, a name is asked about only when the
// finished file finds it taken: the second of two entries of one name.
struct TwinCase {
  const char* name;
  uint8_t flags;
  std::function<void(ExtractTest&)> arrange;
  std::string content;  // of the file afterwards
  int questions;
};

const TwinCase kTwins[] = {
    {"confirm, Ja: the second replaces the first", kConfirm, [](ExtractTest& t) { t.AnswerOverwrite(IDOK); }, "second",
     1},
    {"confirm, Nein: the first stays", kConfirm, [](ExtractTest& t) { t.AnswerOverwrite(IDCANCEL); }, "first", 1},
    {"don't overwrite: the first stays, unasked", kKeep, {}, "first", 0},
    {"overwrite: the second replaces the first, unasked", kOverwrite, {}, "second", 0},
};

class TwinTest : public ExtractTest, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinTest, ATakenNameIsSettledWhenTheFileIsDone) {
  const TwinCase& c = GetParam();
  WritePackage(Concat(PackageHeader(c.flags, "", "C:\\out"),
                      ArchiveOf({Stored("new/same.txt", "first"), Stored("new/same.txt", "second")})));
  if (c.arrange) c.arrange(*this);
  StartOutcome o = PressStart();
  EXPECT_EQ(FilesBelow(HostFile("out")), (Files{{"new/", ""}, {"new/same.txt", c.content}}));
  EXPECT_EQ(static_cast<int>(questions_.size()), c.questions);
  EXPECT_EQ(o.messages, Messages{kReady});
}

INSTANTIATE_TEST_SUITE_P(Twins, TwinTest, ::testing::ValuesIn(kTwins), CaseName());

}  // namespace
