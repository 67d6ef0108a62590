// The run command: how it splits and expands, what is started after a
// successful Start, and what is refused.
#include <cstring>

#include "extract_support.h"
#include "launch/launch.h"
#include "paths/paths.h"

namespace {

// Bit of the header's flag byte that shows the run checkbox; the launch cases pass it to
// PackageHeader alongside kOfferSelection.
constexpr uint8_t kShowRunCheckbox = 0x01;
// Bit of the same flag byte; the hidden-checkbox case sets only this one and still expects a
// launch.
constexpr uint8_t kOfferSelection = 0x02;

// One CommandPart case: the command and target directory in, and both halves out as CommandPart
// should produce them.
struct ExpansionCase {
  const char* name;
  std::string command;
  std::string target;         // TargetDir before
  std::string program;        // part 1, or "(too long)"
  std::string parameters;     // part 2, or "(too long)"
};

// With its added backslash each expansion is 254 characters, so two of them plus 11 characters
// (519) still fit a text, and 12 characters (520) do not.
const std::string kLongTarget = "C:\\" + std::string(250, 'a');  // 253 characters, 254 with the backslash

// The first bar splits the command and blanks are kept. Each "><" becomes the target with exactly
// one trailing backslash. A backslash that lands before a closing quote is doubled only in the
// parameters half, so the started program does not read the quote as escaped.
const ExpansionCase kExpansions[] = {
    {"setup in the target with a switch", "><setup.exe|/s", "C:\\Temp\\pkg", "C:\\Temp\\pkg\\setup.exe", "/s"},
    {"a document alone", "><readme.txt", "C:\\Temp\\pkg", "C:\\Temp\\pkg\\readme.txt", ""},
    {"a viewer given the document", "viewer.exe|><readme.txt", "C:\\Temp\\pkg", "viewer.exe",
     "C:\\Temp\\pkg\\readme.txt"},
    {"the first bar separates", "a|b|c", "C:\\t", "a", "b|c"},
    {"blanks around the bar stay", "run.exe | -x ", "C:\\t", "run.exe ", " -x "},
    {"every placeholder, in both halves", "><x.exe|><y.txt", "C:\\t", "C:\\t\\x.exe", "C:\\t\\y.txt"},
    {"two placeholders in one half", "><a;><b", "C:\\t", "C:\\t\\a;C:\\t\\b", ""},
    {"a drive target gets its backslash back", "><x.exe", "C:", "C:\\x.exe", ""},
    {"a target ending in a backslash keeps one", "><x.exe", "C:\\t\\", "C:\\t\\x.exe", ""},
    {"a target holding the placeholder is inserted once", "><x|><", "C:\\a><b", "C:\\a><b\\x", "C:\\a><b\\"},
    {"a lone angle bracket is text", "a>b<c|<>", "C:\\t", "a>b<c", "<>"},
    {"a placeholder cut by the bar is no placeholder", ">|<", "C:\\t", ">", "<"},
    {"only a bar", "|", "C:\\t", "", ""},
    {"nothing before the bar", "|/s", "C:\\t", "", "/s"},
    {"fits exactly", "><><" + std::string(11, 'x'), kLongTarget, kLongTarget + "\\" + kLongTarget + "\\" +
                                                                   std::string(11, 'x'), ""},
    {"one character too many", "><><" + std::string(12, 'x'), kLongTarget, "(too long)", ""},
    {"three long targets in the parameters", "x|><><><", kLongTarget, "x", "(too long)"},
    // A backslash before a quote escapes it for the C runtime: the started
    // program would get C:\t" second as one argument.
    {"a quoted target keeps its closing quote", "x.exe|\"><\" second", "C:\\t", "x.exe",
     "\"C:\\t\\\\\" second"},
    {"a quoted drive root keeps its closing quote", "x.exe|\"><\"", "C:", "x.exe", "\"C:\\\\\""},
    {"a quote after a name inside the target is left alone", "x.exe|\"><sub\"", "C:\\t", "x.exe",
     "\"C:\\t\\sub\""},
    {"the program half is no command line", "\"><\"|x", "C:\\t", "\"C:\\t\\\"", "x"},
};

// Each case starts from a fresh host, and any host error recorded during the case fails it.
class ExpansionTest : public ::testing::TestWithParam<ExpansionCase> {
 protected:
  void SetUp() override { host::Reset(); }
  // gtest builds the streamed message only when the check fails, so front() is read only when the
  // error list is not empty.
  void TearDown() override { EXPECT_TRUE(host::Errors().empty()) << host::Errors().front(); }
};

// Returns the requested half (1 for program, 2 for parameters). A false result from CommandPart is
// shown as "(too long)" so it can be compared with the table.
std::string Part(const std::string& command, const std::string& target, int part) {
  Text text;
  // The text is not read as a C string; exactly len bytes are taken.
  return CommandPart(command.c_str(), target.c_str(), part, text) ? std::string(text.s, static_cast<size_t>(text.len))
                                                                    : "(too long)";
}

// The target is put in with a trailing backslash; the text it is taken
// from is not changed.
TEST_P(ExpansionTest, HalvesExpandToTheTarget) {
  const ExpansionCase& c = GetParam();
  // The target is copied into a zeroed path-sized buffer with room kept for the terminator, as
  // callers pass it.
  char target[PathBufferSize] = {};
  c.target.copy(target, sizeof target - 1);
  EXPECT_EQ(Part(c.command, target, 1), c.program);
  EXPECT_EQ(Part(c.command, target, 2), c.parameters);
  // The caller's target must come back unchanged, even though each expansion gains a backslash.
  EXPECT_EQ(std::string(target), c.target);
}

INSTANTIATE_TEST_SUITE_P(Commands, ExpansionTest, ::testing::ValuesIn(kExpansions), CaseName());

// Each half becomes its short form when it names an existing file and that
// form is shorter; anything else stays as written.
TEST_F(StubTest, HalvesThatNameExistingFilesBecomeTheirShortForm) {
  // The files must exist on disk, because a half is shortened only when it names an existing file.
  std::filesystem::create_directories(HostFile("Program Files/Long Name"));
  std::ofstream(HostFile("Program Files/Long Name/setup program.exe")) << "x";
  std::ofstream(HostFile("Program Files/Long Name/read.txt")) << "x";
  // Every level gets its own short name so the whole path has a short form to offer.
  host::SetShortName("C:\\Program Files", "C:\\PROGRA~1");
  host::SetShortName("C:\\Program Files\\Long Name", "C:\\PROGRA~1\\LONGNA~1");
  host::SetShortName("C:\\Program Files\\Long Name\\setup program.exe", "C:\\PROGRA~1\\LONGNA~1\\SETUPP~1.EXE");
  host::SetShortName("C:\\Program Files\\Long Name\\read.txt", "C:\\PROGRA~1\\LONGNA~1\\READ.TXT");
  const char* target = "C:\\Program Files\\Long Name";
  struct Case {
    const char* command;
    const char* program;
    const char* parameters;
  } cases[] = {
      {"><setup program.exe|><read.txt", "C:\\PROGRA~1\\LONGNA~1\\SETUPP~1.EXE", "C:\\PROGRA~1\\LONGNA~1\\READ.TXT"},
      {"><missing.exe|/s", "C:\\Program Files\\Long Name\\missing.exe", "/s"},
      {"C:\\PROGRA~1|C:\\Program Files", "C:\\PROGRA~1", "C:\\PROGRA~1"},  // not shorter, shorter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Part(c.command, target, 1), c.program) << c.command;
    EXPECT_EQ(Part(c.command, target, 2), c.parameters) << c.command;
  }
}

// ---- the launch after Start ----------------------------------------------------

struct LaunchCase {
  const char* name;
  uint8_t flags;
  std::string target;
  std::string command;
  std::vector<LocalEntry> entries;
  // When true, the case clicks the run checkbox once, which unchecks it.
  bool untick;                           // the user unchecks "Programm starten ?"
  // Five values: ShellExecute's verb, file, parameters, directory and show command. 5 is SW_SHOW.
  std::vector<std::string> launched;     // "verb|file|parameters|directory|show"
  // The message box texts shown during the run, in order.
  std::vector<std::string> messages;
};

// Shown after a successful extraction. It is the only message in most cases.
const char kReady[] = "Alle Files sind entpackt . / Ready";
// Shown when the expanded command does not fit, in place of a launch.
const char kTooLong[] = "Startbefehl zu lang , nicht gestartet . / Fehler :";

const std::vector<LocalEntry> kOneFile = {Stored("setup.exe", "MZ")};

// Flipping the lowest CRC bit makes the stored data fail its check, so the extraction fails and no
// launch follows.
LocalEntry WithWrongCrc(LocalEntry e) {
  e.crc ^= 1;
  return e;
}

// 104 characters with its backslash: five of them (520) do not fit a text.
const std::string kHundredCharTarget = "C:\\" + std::string(100, 'o');

// A batch or .CMD. program is refused only when the expanded target it receives holds characters
// such as & or %. A program of another type, or a batch file that never receives the target, is
// started.
const LaunchCase kLaunches[] = {
    {"checked: started from the target", kShowRunCheckbox | kOfferSelection, "C:\\out", "><setup.exe|/s ><",
     kOneFile, false, {"open|C:\\out\\setup.exe|/s C:\\out\\||5"}, {kReady}},
    {"hidden but checked: started all the same", kOfferSelection, "C:\\out", "><setup.exe", kOneFile, false,
     {"open|C:\\out\\setup.exe|||5"}, {kReady}},
    {"unchecked by the user: nothing started", kShowRunCheckbox | kOfferSelection, "C:\\out", "><setup.exe",
     kOneFile, true, {}, {kReady}},
    {"no run command: nothing started", kShowRunCheckbox | kOfferSelection, "C:\\out", "", kOneFile, false, {},
     {kReady}},
    {"a failed run: nothing started", kShowRunCheckbox | kOfferSelection, "C:\\out", "><setup.exe",
     {WithWrongCrc(Stored("setup.exe", "MZ"))}, false, {},
     {"Das selektierte File kann nicht entpackt werden . / Fehler :"}},
    {"only a bar: nothing started, nothing said", kShowRunCheckbox | kOfferSelection, "C:\\out", "|", kOneFile,
     false, {}, {kReady}},
    {"a batch file given a target cmd.exe would run: not started, said", kShowRunCheckbox | kOfferSelection,
     "C:\\a&calc", "><setup.bat|/s", {Stored("setup.bat", "@echo off")}, false, {},
     {kReady, "C:\\a&calc\\setup.bat / Programm kann nicht gestartet werden ."}},
    {"a .CMD. given a target with a variable: not started", kShowRunCheckbox | kOfferSelection, "C:\\%PATH%",
     "run.CMD.|><", {Stored("x.txt", "x")}, false, {},
     {kReady, "run.CMD. / Programm kann nicht gestartet werden ."}},
    {"a batch file given a plain target is started", kShowRunCheckbox | kOfferSelection, "C:\\out",
     "><setup.bat|><", {Stored("setup.bat", "@echo off")}, false, {"open|C:\\out\\setup.bat|C:\\out\\||5"},
     {kReady}},
    {"a batch file that is not given the target is started", kShowRunCheckbox | kOfferSelection, "C:\\a&b",
     "C:\\tools\\setup.bat|/s", {Stored("x.txt", "x")}, false, {"open|C:\\tools\\setup.bat|/s||5"}, {kReady}},
    {"a program given such a target is started", kShowRunCheckbox | kOfferSelection, "C:\\a&calc",
     "><setup.exe|\"><\"", kOneFile, false, {"open|C:\\a&calc\\setup.exe|\"C:\\a&calc\\\\\"||5"}, {kReady}},
    {"too long once expanded: refused, never started cut", kShowRunCheckbox | kOfferSelection, kHundredCharTarget,
     "><><><><><|x", kOneFile, false, {}, {kReady, kTooLong}},
};

class LaunchTest : public ExtractTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, StartLaunchesOnlyWhatItShould) {
  const LaunchCase& c = GetParam();
  // The package is a header, holding the flags, an empty caption, the target directory and the run
  // command, followed by the entries' archive.
  WritePackage(Concat(PackageHeader(c.flags, "", c.target, c.command), ArchiveOf(c.entries)));
  // The click happens inside the callback, so unticking takes effect for this Start.
  PressStart([&](HWND d) {
    if (c.untick) host::Click(d, IDC_RUNCHECK);
  });
  std::vector<std::string> launched;
  for (const auto& l : host::ShellExecutes()) {
    // No launch is tied to an owner window.
    EXPECT_EQ(l.owner, nullptr);
    launched.push_back(l.verb + "|" + l.file + "|" + l.parameters + "|" + l.directory + "|" + std::to_string(l.show));
  }
  // Comparing the whole list checks both what is started and that nothing else is started.
  EXPECT_EQ(launched, c.launched);
  // Checked apart from the launches, because refused and failed cases are told only through these
  // messages.
  EXPECT_EQ(MessageTexts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Packages, LaunchTest, ::testing::ValuesIn(kLaunches), CaseName());

}  // namespace
