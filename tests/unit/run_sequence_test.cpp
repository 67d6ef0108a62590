// The process from start to exit: opening its own file, the main dialog's
// start-up state, Exit, and the messages when the file cannot be opened or
// closed.
#include "stub_test_support.h"

namespace {

// One stored entry with the data "hello", then a central directory naming the same entry, so the
// walk lists exactly the name given: readme.txt by default.
Bytes OneEntry(const std::string& name = "readme.txt") {
  ByteWriter w;
  LocalEntry e;
  e.name = name;
  e.data = "hello";
  e.WriteTo(w);
  WriteCentralDirectory(w, name);
  return w.bytes;
}

// No package is written, so no file exists at the given path. The dialog script must never run,
// and the run's only message box carries that path as its text.
TEST_F(StubTest, OwnFileThatCannotBeOpenedIsNamedInTheMessage) {
  RunProgram([](HWND) { ADD_FAILURE() << "no dialog expected"; }, "C:\\pkg\\missing.exe");
  ASSERT_EQ(host::MessageBoxes().size(), 1u);
  EXPECT_EQ(host::MessageBoxes()[0].text, "C:\\pkg\\missing.exe");
  EXPECT_EQ(host::MessageBoxes()[0].caption, "Cannot open file ..");
}

// The host makes closing the package fail. The failure is shown only after Escape has ended the
// dialog, and it is the only message box of the run.
TEST_F(StubTest, FailedCloseIsReportedAfterTheDialog) {
  WritePackage(Concat(PackageHeader(0x03), OneEntry()));
  host::FailCloseOf(kPackagePath);
  RunProgram([](HWND d) { host::PressEscape(d); });
  ASSERT_EQ(host::MessageBoxes().size(), 1u);
  EXPECT_EQ(host::MessageBoxes()[0].text, "Cannot close the file");
  EXPECT_EQ(host::MessageBoxes()[0].caption, "Error");
}

TEST_F(StubTest, RenamedPackageStillFindsItself) {
  // The package lies under a name other than kPackagePath, and the module name is set to that
  // name. The entry can therefore only be found through the path the program is told it runs from.
  WritePackage(Concat(PackageHeader(0x03), OneEntry()), "C:\\pkg\\other name.exe");
  MainDialogView view;
  RunProgram(
      [&](HWND d) {
        view = ReadMainDialog(d);
        host::PressEscape(d);
      },
      "C:\\pkg\\other name.exe");
  EXPECT_EQ(view.selectionList, std::vector<std::string>{"readme.txt"});
}

// One package header and the main dialog state it must produce right after opening; target is the
// expected text of IDC_TARGETDIR.
struct DialogCase {
  const char* name;
  Bytes header;  // empty: no header
  std::string caption, target;
  bool selectionShown, radioGroup, runVisible, runChecked;
  int checkedRadio;  // 0 when the group is gone
};

// Rows whose header has no directory, or that have no header at all, expect the current directory
// as the target, and the test sets that to C:\work.
const DialogCase kDialogs[] = {
    {"no header", {}, "Qelp32", "C:\\work", true, true, false, false, IDC_CONFIRMOVERWRITE},
    {"caption and default directory", PackageHeader(0x03, "Demo 1.0", "C:\\Demo"), "Demo 1.0", "C:\\Demo", true, true,
     false, false, IDC_CONFIRMOVERWRITE},
    {"no selection offered", PackageHeader(0x01), "Qelp32", "C:\\work", false, true, false, false, IDC_CONFIRMOVERWRITE},
    {"run command with its box shown", PackageHeader(0x03, "", "", "><setup.exe"), "Qelp32", "C:\\work", true, true,
     true, true, IDC_CONFIRMOVERWRITE},
    {"run command with its box hidden stays checked", PackageHeader(0x02, "", "", "x.exe"), "Qelp32", "C:\\work",
     true, true, false, true, IDC_CONFIRMOVERWRITE},
    {"overwrite preset", PackageHeader(0x0B), "Qelp32", "C:\\work", true, true, false, false, IDC_OVERWRITE},
    {"don't-overwrite preset", PackageHeader(0x13), "Qelp32", "C:\\work", true, true, false, false, IDC_DONTOVERWRITE},
    {"radio group hidden", PackageHeader(0x0F), "Qelp32", "C:\\work", true, false, false, false, 0},
    {"temporary directory", PackageHeader(0x03, "", "><"), "Qelp32", "C:\\TEMP\\", true, true, false, false, IDC_CONFIRMOVERWRITE},
};

class MainDialogStartTest : public StubTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(MainDialogStartTest, ControlsFollowThePackage) {
  const DialogCase& c = GetParam();
  std::filesystem::create_directories(HostFile("work"));
  // Makes C:\work the directory that rows without a directory of their own expect as the target.
  SetCurrentDirectoryA("C:\\work");
  WritePackage(Concat(c.header, OneEntry()));
  MainDialogView view;
  HWND focus = nullptr, edit = nullptr;
  RunProgram([&](HWND d) {
    view = ReadMainDialog(d);
    focus = host::Focus();
    edit = GetDlgItem(d, IDC_TARGETDIR);
    host::PressEscape(d);
  });
  EXPECT_EQ(view.caption, c.caption);
  EXPECT_EQ(view.target, c.target);
  // The target edit must hold the focus when the dialog opens.
  EXPECT_EQ(focus, edit);
  EXPECT_EQ(view.selectionListVisible, c.selectionShown);
  EXPECT_EQ(view.displayListVisible, !c.selectionShown);
  // Only the list that is shown is filled; without a selection offer the
  // selection list gets its items at the first Start.
  const std::vector<std::string> one = {"readme.txt"};
  EXPECT_EQ(view.selectionList, c.selectionShown ? one : std::vector<std::string>{});
  EXPECT_EQ(view.displayList, c.selectionShown ? std::vector<std::string>{} : one);
  // Item 0, the single entry, starts selected, and this holds only when the selection list is the
  // one shown.
  EXPECT_EQ(view.selected, c.selectionShown ? std::vector<int>{0} : std::vector<int>{});
  EXPECT_EQ(view.radioGroupExists, c.radioGroup);
  EXPECT_EQ(view.checkedRadio, c.checkedRadio);
  EXPECT_EQ(view.runCheckVisible, c.runVisible);
  EXPECT_EQ(view.runChecked, c.runChecked);
  EXPECT_EQ(view.messagesAtOpen, 0u);
  EXPECT_EQ(host::DialogClassIcon(), "MNICON");
}

INSTANTIATE_TEST_SUITE_P(Packages, MainDialogStartTest, ::testing::ValuesIn(kDialogs), CaseName());

// Flags mapped to the overwrite mode the run keeps. 0x1B carries both bits that 0x0B and 0x13 add
// to 0x03, and it ends in mode 2 like 0x03. 0x0F, whose radio group is hidden, gives 0.
TEST_F(StubTest, OverwriteModeFollowsTheCheckedButton) {
  struct {
    uint8_t flags;
    uint8_t mode;
  } cases[] = {{0x03, 2}, {0x0B, 0}, {0x13, 1}, {0x1B, 2}, {0x0F, 0}};
  for (const auto& c : cases) {
    WritePackage(Concat(PackageHeader(c.flags), OneEntry()));
    RunProgram([](HWND d) { host::PressEscape(d); });
    // state_ outlives RunProgram, so the mode is read after the program has ended.
    EXPECT_EQ(state_->Run.OverwriteMode, c.mode) << "flags " << int(c.flags);
  }
}

TEST_F(StubTest, ExitMakesAnExistingTargetTheCurrentDirectory) {
  std::filesystem::create_directories(HostFile("out/sub"));
  struct {
    const char* typed;
    const char* current;
  } cases[] = {{"C:\\out/sub", "C:\\out\\sub"}, {"C:\\does\\not\\exist", "C:\\"}};
  for (const auto& c : cases) {
    SetCurrentDirectoryA("C:\\");
    WritePackage(Concat(PackageHeader(0x03), OneEntry()));
    RunProgram([&](HWND d) {
      host::Type(d, IDC_TARGETDIR, c.typed);
      host::Click(d, 2);
      EXPECT_TRUE(host::DialogEnded(d));
      EXPECT_EQ(host::DialogResult(d), 2);
    });
    char current[256];
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_STREQ(current, c.current) << c.typed;
  }
}

}  // namespace
