// The host layer itself: where it could fail the program's tests by
// answering unlike Windows — path mapping, searches, directory creation,
// list boxes, radio groups, owned dialogs, message boxes, posted commands —
// and the misuse it must report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_control.h"
#include "platform/platform.h"
#include "platform/host/host_internal.h"

namespace {

// Looks up the control by its dialog id and sends it the message, so tests can address controls by
// the ids in the templates and get the control's own answer back.
LRESULT SendItem(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

namespace fs = std::filesystem;

// A misuse case left exactly one error, which says what it should.
void ExpectOneError(const char* name, const char* error) {
  // The count is checked first, and the text is searched only when an error exists, so an empty
  // list never indexes element 0; the name in the message tells which loop case failed.
  EXPECT_EQ(host::Errors().size(), 1u) << name;
  if (!host::Errors().empty()) {
    EXPECT_NE(host::Errors()[0].find(error), std::string::npos) << name << ": " << host::Errors()[0];
  }
}

std::string ReadHostFile(const std::string& path) {
  // Reads straight from the host folder in binary, past the layer, so a test sees the bytes really
  // on disk; a missing file yields an empty string because a failed stream gives an empty iterator
  // range.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- files -------------------------------------------------------------------

// Drive C: is a fresh folder holding Dir\File.TXT, Dir\Sub\, Empty\ and the
// file plain; the current directory is C:\Dir.
class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting first drops drives, handles and errors left by an earlier test, so each test
    // starts with no mapping at all.
    host::Reset();
    // mkdtemp rewrites the Xs in place, which is why the pattern is a writable array and not a
    // string literal.
    char pattern[] = "/tmp/qelp-host-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ + "/Dir/Sub");
    fs::create_directories(root_ + "/Empty");
    // The mixed-case name File.TXT lets the cases show that lookups ignore case yet report the
    // spelling on disk.
    std::ofstream(root_ + "/Dir/File.TXT") << "old text";
    std::ofstream(root_ + "/plain") << "x";
    // The drive must be mapped before the current directory is set, since "C:\Dir" resolves only
    // through this mapping; ASSERT stops the test if it does not.
    host::MapDrive('C', root_);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Dir"));
  }

  void TearDown() override {
    // Every test must close what it opened and leave no error; the streamed front() runs only when
    // the expectation fails, that is only when Errors is not empty. Tests that expect errors call
    // host::Reset themselves before this runs.
    EXPECT_TRUE(host::OpenHandles().empty());
    EXPECT_TRUE(host::Errors().empty()) << host::Errors().front();
    host::Reset();
    fs::remove_all(root_);
  }

  // Builds the host spelling of a path below the drive folder, with forward slashes, for comparing
  // against what the layer resolves.
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

  // The name a search finds first (the program asks no more of a search),
  // or nothing.
  std::string Found(const char* pattern) {
    WIN32_FIND_DATAA data;
    // Only the first match is taken; the handle is closed at once so TearDown's open-handle check
    // stays empty, and cFileName is read from the local copy afterwards.
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return "(none)";
    FindClose(search);
    return data.cFileName;
  }

  std::string root_;
};

TEST_F(HostFilesTest, WindowsPathsResolveUnderTheMappedDriveInAnyCase) {
  struct Case {
    const char* windowsPath;
    // A null host entry means HostPath must answer with an empty string, as the comparison below
    // expects.
    const char* host;  // below the drive's folder; nullptr: no host path
  } cases[] = {
      {"C:\\Dir\\File.TXT", "Dir/File.TXT"},
      {"c:/dir/FILE.txt", "Dir/File.TXT"},        // slashes, any case
      {"file.txt", "Dir/File.TXT"},               // relative to the current directory
      {"\\DIR\\sub", "Dir/Sub"},                  // from the current drive's root
      {"C:sub", "Dir/Sub"},                       // relative to C:'s current directory
      {"..\\dir\\.\\File.txt", "Dir/File.TXT"},
      {"C:\\..\\..\\Empty", "Empty"},             // ".." stops at the root
      {"C:\\dir\\New\\x.TXT", "Dir/New/x.TXT"},   // missing parts as written
      {"C:\\plain\\x", "plain/x"},
      {"D:\\x", nullptr},                         // drive not mapped
      {"C:\\Dir\\a|b", nullptr},                  // not a Windows name
      {"C:\\Dir\\a*", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"", nullptr},
  };
  // Existing parts come back in their on-disk case ("c:/dir/FILE.txt" gives Dir/File.TXT), missing
  // parts as written (New/x.TXT); with the current directory C:\Dir, "C:sub" resolves to Dir/Sub.
  for (const Case& c : cases) {
    EXPECT_EQ(host::HostPath(c.windowsPath), c.host ? Host(c.host) : "") << c.windowsPath;
  }
}

// Creating a file that exists in another case rewrites that file, as the
// file system of Windows has only one of them.
TEST_F(HostFilesTest, CreateAlwaysTruncatesTheFileOfAnyCaseAndReadsBack) {
  // The name differs from File.TXT only in case, so CREATE_ALWAYS must truncate that file rather
  // than add a second one beside it.
  HANDLE out = CreateFileA("C:\\DIR\\file.txt", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(out, "new", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(CloseHandle(out));
  EXPECT_EQ(ReadHostFile(Host("Dir/File.TXT")), "new");
  // The search still finds the original spelling, which shows no file named file.txt was added.
  EXPECT_EQ(Found("C:\\Dir\\f*.*"), "File.TXT");

  // The relative name resolves through the current directory C:\Dir to the same file.
  HANDLE in = CreateFileA("file.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  // got starts at 99 so the check proves ReadFile wrote the count; the 8-byte buffer holds the
  // whole 3-byte file in one read.
  DWORD got = 99;
  EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 3u);
  EXPECT_TRUE(ReadFile(in, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);  // the end of the file is no error
  // SetFilePointer returns the new position, 1, so the next two bytes read are "ew".
  EXPECT_EQ(SetFilePointer(in, 1, nullptr, FILE_BEGIN), 1u);
  EXPECT_TRUE(ReadFile(in, buffer, 2, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "ew");
  // After that read the position is 3; moving back 5 would land at -2, before the start, so the
  // call must fail.
  EXPECT_EQ(SetFilePointer(in, -5, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(CloseHandle(in));
}

TEST_F(HostFilesTest, CreateFileRefusesWhatWindowsRefuses) {
  // The module name resolves to C:\plain through "..", so the case writing "C:\PLAIN" must be
  // caught after both normalising and ignoring case.
  host::SetModuleFileName("C:\\Empty\\..\\plain");
  // This reader shares reading only, which makes the write and the share-nothing cases below
  // conflict with it.
  HANDLE reader = CreateFileA("C:\\Dir\\File.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    const char* path;
    DWORD access, share, disposition;
  } cases[] = {
      {"a directory", "C:\\Dir\\Sub", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING},
      {"a missing parent", "C:\\Nope\\x", GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS},
      {"a file as parent", "C:\\plain\\x", GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS},
      {"a trailing backslash", "C:\\Dir\\new\\", GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS},
      {"a missing file to open", "C:\\Dir\\none", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING},
      {"an existing file to create new", "C:\\plain", GENERIC_READ, FILE_SHARE_READ, CREATE_NEW},
      {"writing the running program", "C:\\PLAIN", GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS},
      {"writing a file opened to read only", "C:\\Dir\\File.TXT", GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ,
       CREATE_ALWAYS},
      {"sharing no reading with a reader", "C:\\Dir\\File.TXT", GENERIC_READ, 0, OPEN_EXISTING},
      {"a drive not mapped", "D:\\x", GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS},
  };
  // A case that wrongly succeeded would also leave a handle open, which TearDown reports as well.
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileA(c.path, c.access, c.share, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE)
        << c.name;
  }
  // None of the refused CREATE_ALWAYS calls may have truncated the file.
  EXPECT_EQ(ReadHostFile(Host("Dir/File.TXT")), "old text");
  HANDLE second = CreateFileA("C:\\Dir\\File.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // A second reader that also shares reading is allowed beside the first.
  EXPECT_NE(second, INVALID_HANDLE_VALUE) << "readers that share reading";
  // Both handles are closed so OpenHandles is empty when TearDown checks it.
  CloseHandle(second);
  CloseHandle(reader);
}

TEST_F(HostFilesTest, FindFirstFileMatchesNamesAndPatternsLikeWindows) {
  struct Case {
    const char* pattern;
    const char* first;  // the entry found first, or "(none)"
  } cases[] = {
      {"C:\\Dir\\*.*", "."},
      {"C:\\Dir\\F?le*x*", "File.TXT"},
      // Forty stars that cannot match: a backtracking matcher never returns.
      {"C:\\Dir\\****************************************Q", "(none)"},
      {"C:\\*.*", "Dir"},        // a drive root has no "." and ".."
      {"C:\\Empty\\*.*", "."},  // an empty directory still finds something
      {"c:/dir/*.TXT", "File.TXT"},
      {"C:\\DIR\\FILE.TXT", "File.TXT"},  // the name as it is on disk
      {"sub", "Sub"},
      {"C:\\plain", "plain"},
      {"C:\\Dir\\Sub\\*.txt", "(none)"},
      {"C:\\Dir\\", "(none)"},  // a trailing backslash finds nothing
      {"C:\\Dir/", "(none)"},
      {"C:\\", "(none)"},
      {"C:\\Nowhere\\*.*", "(none)"},
      {"C:\\plain\\*.*", "(none)"},
      {"", "(none)"},
  };
  // Directory listings find "." first; a pattern with a trailing separator, a missing folder or a
  // file as folder finds nothing.
  for (const Case& c : cases) EXPECT_EQ(Found(c.pattern), c.first) << c.pattern;
}

TEST_F(HostFilesTest, CreateDirectoryMakesOneLevelUnderAnExistingParent) {
  // "C:\" is 3 characters plus 244 gives 247; the case adding one more character, 248, must be
  // refused.
  std::string longest = "C:\\" + std::string(244, 'n');  // 247 characters: the most Windows takes here
  struct Case {
    std::string path;
    BOOL created;
  } cases[] = {
      {"C:\\Dir\\New", TRUE},
      {"C:\\Dir\\Trailing\\", TRUE},
      {"sub2", TRUE},
      {longest, TRUE},
      {longest + "n", FALSE},
      {"C:\\DIR\\sub", FALSE},       // exists, in another case
      {"C:\\Dir\\File.txt", FALSE},  // a file has the name
      {"C:\\Missing\\New", FALSE},   // no parent
      {"C:\\plain\\New", FALSE},     // the parent is a file
      {"C:\\", FALSE},
      {"C:\\Dir\\a:b", FALSE},
      {"D:\\New", FALSE},
  };
  // Cases run in order against one tree: "sub2" is relative to C:\Dir, and a trailing backslash is
  // accepted and dropped.
  for (const Case& c : cases) EXPECT_EQ(CreateDirectoryA(c.path.c_str(), nullptr), c.created) << c.path;
  EXPECT_TRUE(fs::is_directory(Host("Dir/New")));
  EXPECT_TRUE(fs::is_directory(Host("Dir/Trailing")));
  EXPECT_TRUE(fs::is_directory(Host("Dir/sub2")));

  // The injected failure hits only the next call: nothing appears on disk, and the same call then
  // succeeds.
  host::FailNextCreateDirectory();
  EXPECT_FALSE(CreateDirectoryA("C:\\Dir\\Later", nullptr));
  EXPECT_FALSE(fs::exists(Host("Dir/Later")));
  EXPECT_TRUE(CreateDirectoryA("C:\\Dir\\Later", nullptr));
}

TEST_F(HostFilesTest, CurrentDirectoryAndShortNamesAnswerLikeWindows) {
  char small[4] = "abc";
  // The buffer is too small, so the call returns the size needed including the terminator, 6
  // characters plus 1, and leaves the buffer untouched.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), 7u);  // "C:\Dir" and its terminator
  EXPECT_STREQ(small, "abc");
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Dir\\File.TXT"));
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Nowhere"));
  // A relative name with a trailing backslash is accepted; the directory is kept as written rather
  // than as spelled on disk.
  EXPECT_TRUE(SetCurrentDirectoryA("SUB\\"));
  char current[MAX_PATH];
  // When the path fits, the return is its length without the terminator: "C:\Dir\SUB" is 10
  // characters.
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, current), 10u);
  EXPECT_STREQ(current, "C:\\Dir\\SUB");  // as written

  // Registers the short form the layer substitutes for C:\Dir in later GetShortPathNameA calls.
  host::SetShortName("C:\\Dir", "C:\\DIR~1");
  char path[MAX_PATH] = "C:\\dir\\File.TXT";
  // Source and destination are the same buffer; 17 is the length of "C:\DIR~1\File.TXT", and the
  // lower-case "dir" still matches.
  EXPECT_EQ(GetShortPathNameA(path, path, sizeof path), 17u);
  EXPECT_STREQ(path, "C:\\DIR~1\\File.TXT");  // converted in place
  char plain[MAX_PATH] = "C:\\plain";
  // A path with no short name registered comes back unchanged, its length 8 returned.
  EXPECT_EQ(GetShortPathNameA(plain, plain, sizeof plain), 8u);
  EXPECT_STREQ(plain, "C:\\plain");
  char missing[MAX_PATH] = "C:\\Dir\\gone.exe";
  // A missing file yields 0 and leaves the buffer as it was.
  EXPECT_EQ(GetShortPathNameA(missing, missing, sizeof missing), 0u);
  EXPECT_STREQ(missing, "C:\\Dir\\gone.exe");
  char notAPath[MAX_PATH] = "/s";
  // A name that is no Windows path also yields 0.
  EXPECT_EQ(GetShortPathNameA(notAPath, notAPath, sizeof notAPath), 0u);
}

TEST_F(HostFilesTest, MisusedHandlesAreReported) {
  HANDLE file = CreateFileA("C:\\plain", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA("C:\\*.*", &data);
  // Open handles are listed by the path they were opened with, in the order they were opened.
  EXPECT_EQ(host::OpenHandles(), (std::vector<std::string>{"C:\\plain", "C:\\*.*"}));
  // Closing a search handle with CloseHandle is refused and recorded, but the search stays open,
  // so FindClose still succeeds.
  EXPECT_FALSE(CloseHandle(search));  // a search ends with FindClose
  EXPECT_TRUE(FindClose(search));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  char byte;
  DWORD got;
  EXPECT_FALSE(ReadFile(file, &byte, 1, &got, nullptr));
  EXPECT_FALSE(FindClose(search));
  // Four errors: CloseHandle on the search, the second CloseHandle, ReadFile on the closed file
  // and FindClose on the ended search; Reset clears them before TearDown.
  EXPECT_EQ(host::Errors().size(), 4u);
  host::Reset();
}

TEST_F(HostFilesTest, AFailedCloseStillReleasesTheFile) {
  // The failure is registered in another case and with forward case changes, yet it still matches
  // the File.TXT opened next.
  host::FailCloseOf("c:\\DIR\\file.txt");
  HANDLE file = CreateFileA("C:\\Dir\\File.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The close reports failure, but the handle is released anyway; otherwise reopening below, and
  // TearDown's open-handle check, would fail.
  EXPECT_FALSE(CloseHandle(file));
  HANDLE again = CreateFileA("C:\\Dir\\File.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_TRUE(CloseHandle(again));  // one failure only
}

// A rename replaces a file in one step only when asked to, never a
// directory and never a file held open, as Windows refuses; deleting
// likewise. GetFileAttributesA tells a file from a directory and takes no
// pattern.
TEST_F(HostFilesTest, RenamesDeletesAndAttributesAnswerLikeWindows) {
  // The source file is written on the host directly, at the drive root.
  std::ofstream(Host("new")) << "new text";
  EXPECT_FALSE(MoveFileExA("C:\\new", "C:\\Dir\\file.txt", 0)) << "no replacing unasked";
  EXPECT_FALSE(MoveFileExA("C:\\new", "C:\\Dir\\Sub", MOVEFILE_REPLACE_EXISTING)) << "a directory is no file";
  // The handle shares reading and writing but not deletion, which is what blocks the rename and
  // the delete below.
  HANDLE open = CreateFileA("C:\\Dir\\File.TXT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(MoveFileExA("C:\\new", "C:\\Dir\\File.TXT", MOVEFILE_REPLACE_EXISTING)) << "a file in use";
  EXPECT_FALSE(DeleteFileA("C:\\Dir\\File.TXT")) << "a file in use";
  CloseHandle(open);
  // Once the handle is closed, the replacing rename works even with the target named in another
  // case, and the file keeps its on-disk name File.TXT.
  EXPECT_TRUE(MoveFileExA("C:\\new", "C:\\dir\\FILE.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadHostFile(Host("Dir/File.TXT")), "new text");
  EXPECT_FALSE(fs::exists(Host("new")));
  EXPECT_EQ(GetFileAttributesA("C:\\Dir\\file.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA("C:\\Dir\\Sub"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A wildcard is taken as a literal name, so nothing is found.
  EXPECT_EQ(GetFileAttributesA("C:\\Dir\\File.*"), INVALID_FILE_ATTRIBUTES) << "no wildcards";
  EXPECT_EQ(GetFileAttributesA("C:\\Dir\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(DeleteFileA("C:\\Dir\\Sub")) << "a directory is no file";
  EXPECT_TRUE(DeleteFileA("C:\\Dir\\File.TXT"));
  EXPECT_FALSE(fs::exists(Host("Dir/File.TXT")));
}

// CREATE_NEW never takes an existing name and says so, which is how the
// program tells a name in use from a folder it cannot write to.
TEST_F(HostFilesTest, CreateNewSaysWhenTheNameIsTaken) {
  // The existing file is named in another case; the refusal must still set ERROR_FILE_EXISTS.
  EXPECT_EQ(CreateFileA("C:\\Dir\\file.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // A missing parent also fails, but with a different code, which lets the program tell the two
  // apart.
  EXPECT_EQ(CreateFileA("C:\\Missing\\f", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

// NameOpenFile names an open file and never replaces: a taken name (in any
// case) or a folder refuses it, as a rename fault or older Windows do; the
// handle goes on under the new name.
TEST_F(HostFilesTest, NameOpenFileNamesAFileWhileOpenAndReplacesNothing) {
  struct Case {
    const char* name;
    const char* target;
    // Optional setup run after the reset, to inject a failure or switch off NameOpenFile for one
    // case.
    std::function<void()> arrange;
    bool named;
  };
  const Case cases[] = {
      {"a free name", "C:\\Dir\\new.txt", {}, true},
      {"a file of that name, in another case", "C:\\dir\\file.txt", {}, false},
      {"a folder of that name", "C:\\Dir\\Sub", {}, false},
      {"a folder that is not there", "C:\\Missing\\new.txt", {}, false},
      {"a rename fault on the name", "C:\\Dir\\new.txt", [] { host::FailRenameTo("C:\\Dir\\new.txt"); }, false},
      {"Windows without the call", "C:\\Dir\\new.txt", [] { host::SetNameOpenFile(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts the layer and remaps C so a switch set by an earlier case does not carry
    // over; the files on disk stay, as the reads of Dir/File.TXT below rely on.
    host::Reset();
    host::MapDrive('C', root_);
    if (c.arrange) c.arrange();
    // The temporary file is created new, with DELETE access, which NameOpenFile needs.
    HANDLE file = CreateFileA("C:\\Empty\\~0001", GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, "fresh", 5, &written, nullptr);
    // On success the open file moves to the target, so the temporary name must be gone; on refusal
    // it stays.
    EXPECT_EQ(NameOpenFile(file, c.target), c.named);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(fs::exists(Host("Empty/~0001")), !c.named);
    // No case may replace the existing File.TXT, whatever the target.
    EXPECT_EQ(ReadHostFile(Host("Dir/File.TXT")), "old text");
    // Each case removes the file it left, so the next case's CREATE_NEW of ~0001 finds the name
    // free.
    if (c.named) {
      EXPECT_EQ(ReadHostFile(Host("Dir/new.txt")), "fresh");
      EXPECT_TRUE(DeleteFileA(c.target));
    } else {
      EXPECT_TRUE(DeleteFileA("C:\\Empty\\~0001"));
    }
  }
}

// Without DELETE access Windows refuses the rename: the layer says the
// program forgot it.
TEST_F(HostFilesTest, NameOpenFileWantsDeleteAccess) {
  // Opened without DELETE, so the rename must be refused and recorded as one error.
  HANDLE file = CreateFileA("C:\\Empty\\~0001", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_FALSE(NameOpenFile(file, "C:\\Dir\\new.txt"));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(host::Errors().size(), 1u);
  // Clears the expected error before TearDown; the temporary file is left in the folder TearDown
  // removes.
  host::Reset();
}

// ---- dialogs -----------------------------------------------------------------

constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Control 301 is a sorted multi-select list and 302 a sorted single-select list, its class given
// in another case. The radio group begins at 503's WS_GROUP and runs through 501, 502 and the
// check box 1007 until the group box 509; 701 and 702 form a second group.
const HostControlTemplate kMainControls[] = {
    {1, "BUTTON", "Start", BS_DEFPUSHBUTTON | WS_TABSTOP, 207, 25, 35, 13},
    {101, "EDIT", "", WS_BORDER | WS_TABSTOP, 55, 5, 145, 12},
    {775, "BUTTON", "...", BS_PUSHBUTTON | WS_TABSTOP, 207, 5, 15, 12},
    {301, "LISTBOX", "", WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | LBS_HASSTRINGS, 8, 24, 192, 44},
    {302, "ListBox", "", WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_HASSTRINGS, 8, 24, 192, 44},
    {503, "BUTTON", "&Confirm", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 76, 78, 9},
    {501, "BUTTON", "&Overwrite", BS_AUTORADIOBUTTON, 83, 76, 54, 9},
    {502, "BUTTON", "&Don't", BS_AUTORADIOBUTTON, 130, 76, 69, 9},
    {1007, "BUTTON", "Run", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 90, 74, 12},
    {2, "BUTTON", "Exit", BS_PUSHBUTTON | WS_TABSTOP, 207, 47, 35, 12},
    {509, "BUTTON", "Frame", BS_GROUPBOX | WS_GROUP, 8, 67, 193, 22},
    {601, "EDIT", "", ES_READONLY, 0, 104, 247, 13},
    {701, "BUTTON", "A", BS_AUTORADIOBUTTON | WS_GROUP, 8, 120, 30, 9},  // a second group
    {702, "BUTTON", "B", BS_AUTORADIOBUTTON, 40, 120, 30, 9},
};
// Ids 1 and 2 are IDOK and IDCANCEL, which RecordingProc answers by ending the dialog.
const HostControlTemplate kChildControls[] = {
    {1, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 30, 40, 14},
    {2, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 50, 30, 40, 14},
};
// Template names are upper case while the tests open "maindialog" and "child", so lookup ignores
// case.
const HostDialogTemplate kTemplates[] = {
    {"MAINDIALOG", kDialogStyle | DS_CENTER, "Qelp32", 58, 69, 248, 116, kMainControls,
     static_cast<int>(std::size(kMainControls))},
    {"CHILD", kDialogStyle, "Child", 10, 10, 100, 50, kChildControls, static_cast<int>(std::size(kChildControls))},
};

// What the procedure heard, and what the child dialog answered.
std::vector<std::pair<int, int>> commands;  // id, notification
// What the child dialog returned to the click on "...", read after the click by the owner's
// script.
INT_PTR childResult = 0;

// Ends on OK and Cancel; "..." opens the child dialog, owned by this one.
INT_PTR CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  // Every message but WM_COMMAND is left to the default handling.
  if (message != WM_COMMAND) return FALSE;
  // Records the control id and notification code of each command, in order, for the tests to check
  // afterwards.
  commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
  switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL: EndDialog(window, LOWORD(wParam)); break;
    // The child runs modally inside this handler with this dialog as owner, so the call returns
    // only after the child has ended.
    case 775: childResult = DialogBoxParamA(nullptr, "child", window, RecordingProc, 0); break;
    default: break;
  }
  return TRUE;
}

class HostDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }

  // As in the file tests, front() is evaluated only when the expectation fails.
  void TearDown() override {
    EXPECT_TRUE(host::Errors().empty()) << host::Errors().front();
    host::Reset();
  }

  // Static so the misuse loop can restart between cases; the templates are set again after every
  // Reset, and the shared globals are cleared.
  static void Fresh() {
    host::Reset();
    host::SetDialogTemplates(kTemplates, static_cast<int>(std::size(kTemplates)));
    commands.clear();
    childResult = 0;
  }

  // Runs the main dialog with body as the person's work; Escape ends it.
  static INT_PTR RunMain(const std::function<void(HWND)>& body) {
    // The script runs once the dialog is open; pressing Escape when the body did not end it avoids
    // the "returned before EndDialog" misuse.
    host::OnDialog("MainDialog", [body](HWND d) {
      body(d);
      if (!host::DialogEnded(d)) host::PressEscape(d);
    });
    // Escape reaches RecordingProc as IDCANCEL, which becomes the returned value.
    return DialogBoxParamA(nullptr, "maindialog", nullptr, RecordingProc, 0);
  }

  static void Add(HWND d, int id, const std::vector<std::string>& texts) {
    // Each string is added with LB_ADDSTRING, so a sorted list places it as it arrives.
    for (const std::string& t : texts) SendItem(d, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
};

TEST_F(HostDialogTest, SortedListsOrderAsWindowsDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> added, sorted;
  } cases[] = {
      {"case ignored: a new item goes before the equal one it meets", {"b", "A", "a"}, {"a", "A", "b"}},
      {"a run of equal items", {"b.txt", "a.txt", "A.TXT", "a.txt", "a.TXT"},
       {"A.TXT", "a.TXT", "a.txt", "a.txt", "b.txt"}},
      {"symbols, then digits, then letters", {"a", "1", "~", "_x"}, {"_x", "~", "1", "a"}},
      {"digits by character, not by value", {"file9", "file10", "file2"}, {"file10", "file2", "file9"}},
      {"a hyphen weighs nothing at first", {"file3", "co-op", "file-2", "coop", "file1"},
       {"coop", "co-op", "file1", "file-2", "file3"}},
      {"an accented letter sorts with its base", {"Zebra", "\xC4pfel", "Bahn", "Apfel"},
       {"Apfel", "\xC4pfel", "Bahn", "Zebra"}},
      {"symbols among themselves", {"ab", "a_b", "a.b", "a!b", "a b", "A"}, {"A", "a b", "a!b", "a.b", "a_b", "ab"}},
      {"directory and drive entries", {"[sub]", "[-d-]", "[-c-]", "[data]", "[..]", "[-a-]"},
       {"[..]", "[-a-]", "[-c-]", "[-d-]", "[data]", "[sub]"}},
  };
  // Each case runs a fresh dialog, so list 302 starts empty.
  for (const Case& c : cases) {
    RunMain([&](HWND d) {
      Add(d, 302, c.added);
      // For {"b", "A", "a"}: "A" goes before "b"; "a" equals "A" ignoring case and is inserted
      // before it, giving a, A, b.
      EXPECT_EQ(host::ListItems(d, 302), c.sorted) << c.name;
    });
  }
}

// With A.TXT, a.txt, b.txt: -1 searches from the start and finds A.TXT, as case is ignored; after
// 0 finds 1; after 1 checks b.txt, wraps and finds 0; after 2 wraps all the way back to 2.
TEST_F(HostDialogTest, FindStringExactStartsAfterTheIndexAndWraps) {
  struct Case {
    int after;
    const char* text;
    LRESULT found;
  } cases[] = {
      {-1, "a.txt", 0},  {0, "a.txt", 1},         {1, "A.TXT", 0},  // wraps past the last item
      {2, "b.txt", 2},                                             // round to the index itself
      {-1, "a", LB_ERR}, {-1, "a.txt ", LB_ERR},  {-1, "c.txt", LB_ERR},
  };
  RunMain([&](HWND d) {
    Add(d, 301, {"b.txt", "a.txt", "A.TXT"});  // sorted: A.TXT, a.txt, b.txt
    for (const Case& c : cases) {
      EXPECT_EQ(SendItem(d, 301, LB_FINDSTRINGEXACT, static_cast<WPARAM>(c.after),
                                    reinterpret_cast<LPARAM>(c.text)),
                c.found)
          << c.text << " after " << c.after;
    }
  });
}

TEST_F(HostDialogTest, SelectionBelongsToItemsAndFollowsTheListKind) {
  RunMain([](HWND d) {
    Add(d, 301, {"b", "c", "d"});
    // TRUE with index -1 selects every item of the multi-select list; deselecting index 1 leaves b
    // and d, a count of 2.
    EXPECT_EQ(SendItem(d, 301, LB_SETSEL, TRUE, -1), 0);
    EXPECT_EQ(SendItem(d, 301, LB_SETSEL, FALSE, 1), 0);
    EXPECT_EQ(SendItem(d, 301, LB_GETSELCOUNT, 0, 0), 2);
    // "a" sorts in front, shifting b and d to indices 1 and 3 with their selection.
    Add(d, 301, {"a"});  // sorts first: the selection moves with its items
    EXPECT_EQ(host::ListSelection(d, 301), (std::vector<int>{1, 3}));
    // With four items, index 4 and -1 are out of range.
    EXPECT_EQ(SendItem(d, 301, LB_GETSEL, 4, 0), LB_ERR);
    EXPECT_EQ(SendItem(d, 301, LB_GETSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendItem(d, 301, LB_SETSEL, TRUE, 4), LB_ERR);

    Add(d, 302, {"x", "y"});
    // A single-select list ignores LB_SETSEL, and LB_GETSELCOUNT is refused there.
    EXPECT_EQ(SendItem(d, 302, LB_SETSEL, TRUE, -1), 0);  // single selection: selects nothing
    EXPECT_EQ(SendItem(d, 302, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendItem(d, 302, LB_GETSELCOUNT, 0, 0), LB_ERR);
    // Index 5 is past the two items; index 1 is accepted and returned.
    EXPECT_EQ(SendItem(d, 302, LB_SETCURSEL, 5, 0), LB_ERR);
    EXPECT_EQ(SendItem(d, 302, LB_SETCURSEL, 1, 0), 1);
    // A simulated click: it moves the selection to item 0 and sends the notifications checked
    // after the dialog.
    host::Select(d, 302, 0, true);
    EXPECT_EQ(host::ListSelection(d, 302), (std::vector<int>{0}));
  });
  // A click gives the list the focus first, then changes its selection.
  ASSERT_GE(commands.size(), 2u);
  // The first command is 302's, which shows the messages sent to 301 notified nothing.
  EXPECT_EQ(commands[0], std::make_pair(302, static_cast<int>(LBN_SETFOCUS)));
  EXPECT_EQ(commands[1], std::make_pair(302, static_cast<int>(LBN_SELCHANGE)));
}

TEST_F(HostDialogTest, AClickChecksOneAutoRadioButtonOfItsGroup) {
  RunMain([](HWND d) {
    // BM_SETCHECK checks 503 and 701 and the check box without any notification or group effect.
    SendItem(d, 503, BM_SETCHECK, BST_CHECKED, 0);
    SendItem(d, 701, BM_SETCHECK, BST_CHECKED, 0);
    SendItem(d, 1007, BM_SETCHECK, BST_CHECKED, 0);
    // The click unchecks 503 in the same group but leaves 701 and the check box 1007, which lies
    // inside the group's span.
    host::Click(d, 501);
    EXPECT_TRUE(host::ControlChecked(d, 501));
    EXPECT_FALSE(host::ControlChecked(d, 503));
    EXPECT_TRUE(host::ControlChecked(d, 701)) << "another group";
    EXPECT_TRUE(host::ControlChecked(d, 1007)) << "a check box in the group";
    SendItem(d, 502, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(host::ControlChecked(d, 501)) << "BM_SETCHECK leaves the group alone";
    // A click on an auto check box toggles it, here from checked to unchecked.
    host::Click(d, 1007);
    EXPECT_FALSE(host::ControlChecked(d, 1007));
  });
  // The first command is the click on 501, since BM_SETCHECK sends none.
  EXPECT_EQ(commands.front(), std::make_pair(501, static_cast<int>(BN_CLICKED)));
}

TEST_F(HostDialogTest, AnOwnedDialogRunsInsideAClickAndDisablesItsOwner) {
  HWND main = nullptr;
  host::OnDialog("CHILD", [&](HWND child) {
    // The child script runs while the click on "..." is still in progress, so the main dialog must
    // be disabled then.
    EXPECT_FALSE(host::WindowEnabled(main));
    EXPECT_TRUE(host::WindowEnabled(child));
    EXPECT_EQ(host::WindowText(child), "Child");
    // Clicking OK ends the child with IDOK, which RecordingProc stores in childResult.
    host::Click(child, 1);
  });
  INT_PTR result = RunMain([&](HWND d) {
    main = d;
    EXPECT_TRUE(host::WindowEnabled(d));
    host::Click(d, 775);
    // After the click returns, the child has ended and the owner is enabled again.
    EXPECT_EQ(childResult, IDOK);
    EXPECT_TRUE(host::WindowEnabled(d));
  });
  // Escape, pressed by RunMain, ends the main dialog with IDCANCEL.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(host::DialogEnded(main));
}

TEST_F(HostDialogTest, MessageBoxesAreRecordedAndAnsweredInTurn) {
  // Queued answers are used one per box, in order.
  host::QueueMessageBoxAnswer(IDYES);
  host::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "one", "Fehler :", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "two", "Fehler :", MB_YESNO), IDNO);
  // With the queue used up, this box answers IDOK; its owner is the open dialog.
  RunMain([](HWND d) { EXPECT_EQ(MessageBoxA(d, "C:\\x", "Ready", MB_ICONHAND), IDOK); });
  // All boxes are recorded, the two before the dialog included.
  ASSERT_EQ(host::MessageBoxes().size(), 3u);
  const host::MessageBoxRecord& last = host::MessageBoxes().back();
  EXPECT_NE(last.owner, nullptr);
  EXPECT_EQ(last.text, "C:\\x");
  EXPECT_EQ(last.caption, "Ready");
  EXPECT_EQ(last.type, static_cast<UINT>(MB_ICONHAND));
}

// A posted click changes the radio group only when it is dispatched.
TEST_F(HostDialogTest, APostedClickActsWhenDispatched) {
  RunMain([](HWND d) {
    // Posts the click; it must not act until the message is dispatched.
    host::QueueCommand(d, 502);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(host::ControlChecked(d, 502));
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    EXPECT_TRUE(host::ControlChecked(d, 502));
    // The queue held only that message, so it is now empty.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  });
  EXPECT_EQ(commands.front(), std::make_pair(502, static_cast<int>(BN_CLICKED)));
}

TEST_F(HostDialogTest, ControlsMoveWithTheirDialog) {
  RunMain([](HWND d) {
    RECT before = host::WindowRect(GetDlgItem(d, 1));
    RECT dialog = host::WindowRect(d);
    // Moves the dialog 10 right and 5 up; SWP_NOSIZE keeps its size.
    SetWindowPos(d, HWND_TOP, dialog.left + 10, dialog.top - 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT moved = host::WindowRect(d);
    EXPECT_EQ(moved.right - moved.left, dialog.right - dialog.left);
    EXPECT_EQ(moved.bottom - moved.top, dialog.bottom - dialog.top);
    RECT after = host::WindowRect(GetDlgItem(d, 1));
    // The OK button moves by the same offset as its dialog.
    EXPECT_EQ(after.left, before.left + 10);
    EXPECT_EQ(after.top, before.top - 5);
  });
}

TEST_F(HostDialogTest, MisuseIsReported) {
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* error;  // a part of the one error recorded
  } cases[] = {
      {"an unknown template",
       [] { EXPECT_EQ(DialogBoxParamA(nullptr, "NOPE", nullptr, RecordingProc, 0), -1); }, "no dialog template NOPE"},
      {"a dialog without a script",
       [] { EXPECT_EQ(DialogBoxParamA(nullptr, "CHILD", nullptr, RecordingProc, 0), -1); }, "no script"},
      {"a script that returns before EndDialog",
       [] {
         // Registered in lower case yet found for "CHILD"; the script returns without ending the
         // dialog.
         host::OnDialog("child", [](HWND) {});
         EXPECT_EQ(DialogBoxParamA(nullptr, "CHILD", nullptr, RecordingProc, 0), -1);
       },
       "returned before EndDialog"},
      {"a destroyed control used",
       [] {
         RunMain([](HWND d) {
           HWND radio = GetDlgItem(d, 501);
           // Destroying succeeds and the id no longer finds the control; using the stale handle is
           // then the one reported error.
           EXPECT_TRUE(DestroyWindow(radio));
           EXPECT_EQ(GetDlgItem(d, 501), nullptr);
           SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
         });
       },
       "destroyed"},
      {"a click on the owner of a running dialog",
       [] {
         HWND main = nullptr;
         host::OnDialog("CHILD", [&](HWND child) {
           // The click on the disabled owner is reported; clicking Cancel ends the child so the
           // main dialog can finish.
           host::Click(main, 2);
           host::Click(child, 2);
         });
         RunMain([&](HWND d) {
           main = d;
           host::Click(d, 775);
         });
       },
       "disabled"},
      {"a click on a hidden control",
       [] {
         RunMain([](HWND d) {
           ShowWindow(GetDlgItem(d, 1007), SW_HIDE);
           host::Click(d, 1007);
         });
       },
       "hidden"},
      {"a list message to a button",
       [] { RunMain([](HWND d) { SendItem(d, 1, LB_GETCOUNT, 0, 0); }); }, "not modelled"},
  };
  // Each case starts fresh and must leave exactly one error containing the expected text.
  for (const Case& c : cases) {
    Fresh();
    c.act();
    ExpectOneError(c.name, c.error);
  }
  // Clears the last case's error so TearDown finds none.
  Fresh();
}

// ---- directory lists, the shell and owner drawing ----------------------------

const HostControlTemplate kBrowseControls[] = {
    {1, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 98, 55, 14},
    {2, "BUTTON", "Cancel", WS_GROUP | WS_TABSTOP, 79, 98, 55, 14},
    {2002, "BUTTON", "Net", WS_GROUP | WS_TABSTOP, 151, 98, 55, 14},
    {2003, "LISTBOX", "", LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_TABSTOP, 7, 35, 200, 63},
    {2001, "STATIC", "", SS_SIMPLE | SS_NOPREFIX, 7, 16, 150, 15},
};
// The browsing dialog's single template, set again by every SetUp after Reset.
const HostDialogTemplate kBrowseTemplates[] = {
    {"BROWSE", kDialogStyle, "Browse", 54, 13, 214, 115, kBrowseControls, static_cast<int>(std::size(kBrowseControls))},
};

// What the browsing procedure was asked to draw, item by item.
std::vector<DRAWITEMSTRUCT> drawRequests;

// Draws each item as its text at the item's corner, from the small system
// image list it was handed; ends on OK and Cancel.
HIMAGELIST browseImages = nullptr;
// Records each command and ends on OK and Cancel; for each WM_DRAWITEM it keeps a copy of the
// request, reads the item's text, then draws image 5 and the text at the item's top left. It
// returns FALSE for every message.
INT_PTR CALLBACK BrowseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(window, LOWORD(wParam));
  } else if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    drawRequests.push_back(*item);
    char text[MAX_PATH];
    // The returned text length is used as the count for TextOutA.
    LRESULT n = SendMessageA(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
    ImageList_Draw(browseImages, 5, item->hDC, item->rcItem.left, item->rcItem.top, ILD_TRANSPARENT);
    TextOutA(item->hDC, item->rcItem.left, item->rcItem.top, text, static_cast<int>(n));
  }
  return FALSE;
}

// Drive C: holds Dir\ with the directories Sub, Zeta and !bang and the file
// file.txt, and Empty\; drive D: is a second folder with Data\.
class HostBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset drops everything, so the templates and the globals used by BrowseProc are set up again
    // here.
    host::Reset();
    host::SetDialogTemplates(kBrowseTemplates, static_cast<int>(std::size(kBrowseTemplates)));
    commands.clear();
    drawRequests.clear();
    browseImages = nullptr;
    char pattern[] = "/tmp/qelp-host-XXXXXX";
    root_ = mkdtemp(pattern);
    // "!bang" sorts before "[..]", since symbols come before letters and dots; file.txt tests that
    // directory lists leave files out.
    for (const char* dir : {"c/Dir/Sub", "c/Dir/Zeta", "c/Dir/!bang", "c/Empty", "d/Data"}) {
      fs::create_directories(root_ + "/" + dir);
    }
    std::ofstream(root_ + "/c/Dir/file.txt") << "x";
    host::MapDrive('C', root_ + "/c");
    host::MapDrive('D', root_ + "/d");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Dir"));
  }

  void TearDown() override {
    // front() runs only when the expectation fails, as in the other fixtures.
    EXPECT_TRUE(host::Errors().empty()) << host::Errors().front();
    host::Reset();
    fs::remove_all(root_);
  }

  // Runs the browsing dialog with body as the person's work; Escape ends it.
  static void RunBrowse(const std::function<void(HWND)>& body) {
    // As in RunMain, Escape ends the dialog when the body did not.
    host::OnDialog("BROWSE", [body](HWND d) {
      body(d);
      if (!host::DialogEnded(d)) host::PressEscape(d);
    });
    DialogBoxParamA(nullptr, "BROWSE", nullptr, BrowseProc, 0);
  }

  // The current directory as the layer reports it.
  static std::string Current() {
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    return current;
  }

  std::string root_;
};

TEST_F(HostBrowseTest, DirectoryListsShowSubdirectoriesAndDrivesAndMoveThere) {
  using Items = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* asked;
    int result;
    Items items;         // afterwards
    const char* shown;   // the static's text afterwards
    const char* current;
    const char* buffer;  // what the path buffer holds afterwards
  } cases[] = {
      {"a directory", "C:\\Dir\\", TRUE, {"[!bang]", "[..]", "[-c-]", "[-d-]", "[Sub]", "[Zeta]"}, "c:\\dir", "C:\\Dir",
       "*"},
      {"a drive root has no parent", "\\", TRUE, {"[-c-]", "[-d-]", "[Dir]", "[Empty]"}, "c:\\", "C:\\", "*"},
      {"relative to the current directory", "sub\\", TRUE, {"[..]", "[-c-]", "[-d-]"}, "c:\\dir\\sub", "C:\\Dir\\sub",
       "*"},
      {"a directory named without a backslash", "C:\\Empty", TRUE, {"[..]", "[-c-]", "[-d-]"}, "c:\\empty",
       "C:\\Empty", "*"},
      {"another drive", "d:", TRUE, {"[-c-]", "[-d-]", "[Data]"}, "d:\\", "D:\\", "*"},
      {"a pattern", "C:\\Dir\\S*", TRUE, {"[-c-]", "[-d-]", "[Sub]"}, "c:\\dir", "C:\\Dir", "S*"},
      {"a directory that is not there changes nothing", "C:\\Nowhere\\", FALSE, {"[old]"}, "before", "C:\\Dir",
       "C:\\Nowhere\\"},
      {"a drive that is not there changes nothing", "q:\\", FALSE, {"[old]"}, "before", "C:\\Dir", "q:\\"},
  };
  // Each case calls SetUp and TearDown itself for a fresh folder and layer state; the SetUp after
  // the loop leaves a state for the fixture's own TearDown.
  for (const Case& c : cases) {
    SetUp();
    RunBrowse([&](HWND d) {
      // Seeds the list and the static so the refused cases can show they changed nothing.
      SendItem(d, 2003, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[old]"));
      SetDlgItemTextA(d, 2001, "before");
      char buffer[MAX_PATH];
      // The buffer is copied because DlgDirListA rewrites it: to the pattern, "*" or "S*", on
      // success, and not at all on failure.
      std::strcpy(buffer, c.asked);
      // With DDL_EXCLUSIVE only directories and drives are listed, so file.txt never appears; the
      // static shows the path in lower case, and the current directory moves there, keeping the
      // case as written, as with "sub\".
      EXPECT_EQ(DlgDirListA(d, buffer, 2003, 2001, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY), c.result) << c.name;
      EXPECT_EQ(host::ListItems(d, 2003), c.items) << c.name;
      EXPECT_EQ(host::ControlText(d, 2001), c.shown) << c.name;
      EXPECT_EQ(Current(), c.current) << c.name;
      EXPECT_STREQ(buffer, c.buffer) << c.name;
    });
    TearDown();
  }
  SetUp();
}

TEST_F(HostBrowseTest, TheSelectedEntryComesBackAsAPath) {
  RunBrowse([](HWND d) {
    // An empty name lists the current directory C:\Dir.
    char buffer[MAX_PATH] = "";  // the current directory
    DlgDirListA(d, buffer, 2003, 2001, DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY);
    // Nothing is selected yet, so the call returns FALSE and the buffer still holds the pattern
    // the listing left.
    EXPECT_FALSE(DlgDirSelectExA(d, buffer, sizeof buffer, 2003)) << "nothing selected";
    EXPECT_STREQ(buffer, "*");
    struct Case {
      int index;
      const char* path;
    } cases[] = {{0, "!bang\\"}, {1, "..\\"}, {2, "c:"}, {3, "d:"}, {5, "Zeta\\"}};
    for (const Case& c : cases) {
      SendItem(d, 2003, LB_SETCURSEL, static_cast<WPARAM>(c.index), 0);
      EXPECT_TRUE(DlgDirSelectExA(d, buffer, sizeof buffer, 2003)) << c.path;
      EXPECT_STREQ(buffer, c.path);
      EXPECT_EQ(SendItem(d, 2003, LB_GETTEXTLEN, static_cast<WPARAM>(c.index), 0),
                static_cast<LRESULT>(host::ListItems(d, 2003)[c.index].size()));
    }
    // Six items, so index 6 is out of range.
    EXPECT_EQ(SendItem(d, 2003, LB_GETTEXTLEN, 6, 0), LB_ERR);
    char small[4];
    // Zeta is still selected; with room for 4 bytes the path is cut to 3 characters and the
    // terminator.
    EXPECT_TRUE(DlgDirSelectExA(d, small, sizeof small, 2003));
    EXPECT_STREQ(small, "Zet");  // cut to the count given
  });
}

TEST_F(HostBrowseTest, TheShellAnswersWhatTheTestSet) {
  // Sets the answer for a path: its display name and icon index.
  host::SetShellInfo("C:\\Dir\\Sub", "Sub as shown", 7);
  host::SetShellInfo("d:\\", "Data disk (D:)", 8);
  struct Case {
    const char* name;
    const char* path;
    DWORD attributes;
    UINT flags;
    bool answered;
    bool smallList;
    int icon;
    const char* displayName;
  } cases[] = {
      {"relative, any case", "SUB", 0, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON, true, true, 7,
       "Sub as shown"},
      {"a drive root", "D:\\", 0, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON, true, true, 8,
       "Data disk (D:)"},
      {"the large icons", "C:\\Dir\\Sub", 0, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME, true, false, 7, "Sub as shown"},
      {"no answer set fails", "Zeta", 0, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON, false, false, 0,
       ""},
      {"a folder by its attributes", "any", FILE_ATTRIBUTE_DIRECTORY,
       SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES, true, true, 3, ""},
  };
  for (const Case& c : cases) {
    SHFILEINFOA info;
    DWORD_PTR list = SHGetFileInfoA(c.path, c.attributes, &info, sizeof info, c.flags);
    // The returned value is an image list handle, 0 when the shell has no answer.
    EXPECT_EQ(list != 0, c.answered) << c.name;
    if (!list) continue;
    bool small = false;
    // The handle must be the layer's system image list, the small one only when SHGFI_SMALLICON
    // was asked.
    EXPECT_TRUE(host::internal::IsSystemImageList(reinterpret_cast<HIMAGELIST>(list), &small)) << c.name;
    EXPECT_EQ(small, c.smallList) << c.name;
    EXPECT_EQ(info.iIcon, c.icon) << c.name;
    EXPECT_STREQ(info.szDisplayName, c.displayName) << c.name;
  }
  // Changes the folder icon answered for SHGFI_USEFILEATTRIBUTES with the directory attribute, 3
  // in the case above.
  host::SetFolderIcon(2);
  SHFILEINFOA info;
  SHGetFileInfoA("x", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES);
  EXPECT_EQ(info.iIcon, 2);
}

// The owner-drawn list paints every item in its own rectangle, the caret
// item with the focus state only while the list has the keyboard focus.
TEST_F(HostBrowseTest, AnOwnerDrawnListPaintsItsItemsWithTheirState) {
  SHFILEINFOA info;
  // The small system list, which BrowseProc draws from.
  browseImages = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("x", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
  RunBrowse([](HWND d) {
    for (const char* text : {"[b]", "[a]", "[c]"}) SendItem(d, 2003, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // A fixed owner-drawn list has one height for all items, so 18 places item i from 18 * i to 18
    // * i + 18.
    SendItem(d, 2003, LB_SETITEMHEIGHT, 0, 18);
    // After sorting, index 1 is "[b]"; selecting it and focusing the list gives that item
    // ODS_SELECTED and ODS_FOCUS.
    SendItem(d, 2003, LB_SETCURSEL, 1, 0);
    SetFocus(GetDlgItem(d, 2003));
    // Sends one WM_DRAWITEM per item and returns the drawing calls made meanwhile.
    std::vector<host::DrawCall> calls = host::PaintList(d, 2003);
    ASSERT_EQ(drawRequests.size(), 3u);
    RECT list = host::WindowRect(GetDlgItem(d, 2003));
    for (int i = 0; i < 3; ++i) {
      const DRAWITEMSTRUCT& r = drawRequests[i];
      EXPECT_EQ(r.CtlType, static_cast<UINT>(ODT_LISTBOX));
      EXPECT_EQ(r.CtlID, 2003u);
      EXPECT_EQ(r.itemID, static_cast<UINT>(i));
      EXPECT_EQ(r.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
      EXPECT_EQ(r.itemState, i == 1 ? static_cast<UINT>(ODS_SELECTED | ODS_FOCUS) : 0u) << i;
      EXPECT_EQ(r.rcItem.top, 18 * i);
      EXPECT_EQ(r.rcItem.bottom, 18 * i + 18);
      EXPECT_EQ(r.rcItem.right - r.rcItem.left, list.right - list.left);
    }
    // Each item gives an image call then a text call, so calls 2 and 3 belong to item 1, drawn at
    // y 18.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2].call, "ImageList_Draw");
    EXPECT_EQ(calls[2].item, 1);
    EXPECT_EQ(calls[2].value, 5);
    EXPECT_EQ(calls[2].y, 18);
    EXPECT_TRUE(calls[2].smallIcons);
    EXPECT_EQ(calls[2].style, static_cast<UINT>(ILD_TRANSPARENT));
    EXPECT_EQ(calls[3].call, "TextOutA");
    EXPECT_EQ(calls[3].text, "[b]");

    // The click moves the focus to the button, so the repaint marks item 1 only as selected.
    host::Click(d, 2002);  // the focus leaves the list
    drawRequests.clear();
    host::PaintList(d, 2003);
    ASSERT_EQ(drawRequests.size(), 3u);
    EXPECT_EQ(drawRequests[1].itemState, static_cast<UINT>(ODS_SELECTED));

    // With a null image list, ImageList_Draw records nothing, leaving the three text calls.
    browseImages = nullptr;  // a list that is no image list draws nothing
    calls = host::PaintList(d, 2003);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "TextOutA");
  });
}

TEST_F(HostBrowseTest, AListThatNotifiesHearsItsFocusComeAndGo) {
  RunBrowse([](HWND d) {
    commands.clear();
    // The first SetFocus notifies LBN_SETFOCUS; the second changes nothing and sends no
    // notification.
    SetFocus(GetDlgItem(d, 2003));
    SetFocus(GetDlgItem(d, 2003));  // no move, no word
    // The click first takes the focus from the list, LBN_KILLFOCUS, then notifies BN_CLICKED; the
    // final IDCANCEL comes from Escape.
    host::Click(d, 2002);
    // A null rectangle invalidates the whole window, recorded with the erase flag.
    InvalidateRect(GetDlgItem(d, 2003), nullptr, TRUE);
  });
  using Heard = std::vector<std::pair<int, int>>;
  EXPECT_EQ(commands, (Heard{{2003, LBN_SETFOCUS}, {2003, LBN_KILLFOCUS}, {2002, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));
  ASSERT_EQ(host::Invalidations().size(), 1u);
  EXPECT_TRUE(host::Invalidations()[0].wholeWindow);
  EXPECT_TRUE(host::Invalidations()[0].erase);
}

TEST_F(HostBrowseTest, SystemColoursDifferByIndex) {
  std::vector<DWORD> colours;
  for (int index : {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT}) {
    // Each colour must differ from those before it and be the same when asked again.
    DWORD colour = GetSysColor(index);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), colour), 0) << index;
    EXPECT_EQ(GetSysColor(index), colour);
    colours.push_back(colour);
  }
}

TEST_F(HostBrowseTest, TheNetworkDialogAnswersAsTheTestSaysAndMayConnectADrive) {
  RunBrowse([&](HWND d) {
    // The script answers the dialog and maps E to D's folder, as a connection would.
    host::OnNetworkDialog([&](HWND owner) {
      EXPECT_EQ(owner, d);
      host::MapDrive('E', root_ + "/d");
      return static_cast<DWORD>(NO_ERROR);
    });
    EXPECT_EQ(WNetConnectionDialog(d, RESOURCETYPE_DISK), static_cast<DWORD>(NO_ERROR));
    char asked[MAX_PATH] = "\\";
    // Drives only, so the list shows the new drive E beside C and D.
    DlgDirListA(d, asked, 2003, 2001, DDL_EXCLUSIVE | DDL_DRIVES);
    EXPECT_EQ(host::ListItems(d, 2003), (std::vector<std::string>{"[-c-]", "[-d-]", "[-e-]"}));
    // The script's answer is passed back unchanged.
    host::OnNetworkDialog([](HWND) { return static_cast<DWORD>(ERROR_CANCELLED); });
    EXPECT_EQ(WNetConnectionDialog(d, RESOURCETYPE_DISK), static_cast<DWORD>(ERROR_CANCELLED));
  });
}

TEST_F(HostBrowseTest, LaunchesAreRecorded) {
  // A value above 32 is success for ShellExecuteA; the call is recorded rather than run.
  EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, "open", "C:\\a b\\x.exe", "/s", "", SW_SHOW)), 32u);
  ASSERT_EQ(host::ShellExecutes().size(), 1u);
  const host::ShellExecuteRecord& r = host::ShellExecutes()[0];
  EXPECT_EQ(r.owner, nullptr);
  EXPECT_EQ(r.verb, "open");
  EXPECT_EQ(r.file, "C:\\a b\\x.exe");
  EXPECT_EQ(r.parameters, "/s");
  EXPECT_EQ(r.directory, "");
  EXPECT_EQ(r.show, SW_SHOW);
}

// Each case makes a fresh folder, must leave exactly one error with the expected text, then clears
// the layer and removes the folder; the final SetUp serves the fixture's TearDown.
TEST_F(HostBrowseTest, MisuseIsReported) {
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* error;
  } cases[] = {
      {"drawing outside a paint", [] { RunBrowse([](HWND) { TextOutA(nullptr, 0, 0, "x", 1); }); }, "outside WM_DRAWITEM"},
      {"painting a list that is not owner-drawn",
       [] { RunBrowse([](HWND d) { host::PaintList(d, 2001); }); }, "no owner-drawn list"},
      {"the network dialog without an answer",
       [] { RunBrowse([](HWND d) { WNetConnectionDialog(d, RESOURCETYPE_DISK); }); }, "no answer"},
      {"an icon handle from the shell",
       [] {
         SHFILEINFOA info;
         // SHGFI_ICON asks for an icon handle, which the layer refuses and records.
         SHGetFileInfoA("x", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, SHGFI_ICON | SHGFI_USEFILEATTRIBUTES);
       },
       "icon handle"},
      {"listing files", [] {
         RunBrowse([](HWND d) {
           char asked[MAX_PATH] = "\\";
           // DDL_DIRECTORY without DDL_EXCLUSIVE would list files as well, which the layer reports
           // as not modelled.
           DlgDirListA(d, asked, 2003, 2001, DDL_DIRECTORY);
         });
       },
       "not modelled"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.act();
    ExpectOneError(c.name, c.error);
    host::Reset();
    fs::remove_all(root_);
  }
  SetUp();
}

}  // namespace
