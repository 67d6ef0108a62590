#include "paths/paths.h"

#include <cstring>

#include "stub_test_support.h"

namespace {

struct SplitCase {
  const char* path;
  const char* parent;
  const char* name;
};

const SplitCase kSplits[] = {
    {"C:\\dir\\file", "C:\\dir", "file"},
    {"C:\\file", "C:\\", "file"},
    {"C:\\", "C:\\", ""},
    {"C:", "C:", ""},
    {"C:file", "C:", "file"},
    {"dir/sub/file", "dir/sub", "file"},
    {"file", "", "file"},
    {"\\file", "", "file"},
    {"ab\\c", "ab", "c"},
    {"a\\b\\", "a\\b", ""},
    {"C:\\dir\\file.txt", "C:\\dir", "file.txt"},
    {"C:\\dir\\", "C:\\dir", ""},
    {"", "", ""},
    {"x:\\a", "x:\\", "a"},
    {"ab:", "ab:", ""},  // three characters with a colon: kept whole
};

TEST(PathSplit, ParentAndNameParts) {
  for (const SplitCase& c : kSplits) {
    Text path = TextOf(c.path);
    EXPECT_STREQ(ParentPath(path).s, c.parent) << "ParentPath(" << c.path << ")";
    EXPECT_STREQ(NamePart(path).s, c.name) << "NamePart(" << c.path << ")";
  }
}

TEST(PathSplit, NamePartKeepsAtMost255Characters) {
  std::string longName(300, 'n');
  EXPECT_EQ(NamePart(TextOf(("C:\\" + longName).c_str())).len, 255);
}

struct EditCase {
  const char* in;
  const char* appended;
  const char* stripped;
};

const EditCase kEdits[] = {
    {"C:\\dir", "C:\\dir\\", "C:\\dir"},
    {"C:\\dir\\", "C:\\dir\\", "C:\\dir"},
    {"", "\\", ""},
    {"C:\\", "C:\\", "C:"},
    {"a\\\\", "a\\\\", "a\\"},  // one backslash only
};

TEST(PathEdit, AppendAndStripOneBackslash) {
  for (const EditCase& c : kEdits) {
    char a[256], s[256];
    std::strcpy(a, c.in);
    std::strcpy(s, c.in);
    EXPECT_STREQ(AppendBackslash(a), c.appended) << c.in;
    EXPECT_STREQ(StripBackslash(s), c.stripped) << c.in;
  }
}

// Only a path that Windows' own conversion leaves as it is may go to the
// system as an NT path: there a trailing dot or ".." would be taken
// literally and make a name Windows programs cannot open.
TEST(PathPlain, OnlyDrivePathsThatNeedNoConversion) {
  struct Case {
    const char* path;
    bool plain;
  };
  const Case cases[] = {
      {"C:\\out\\a.txt", true},
      {"c:\\x", true},
      {"C:\\out\\.profile", true},  // a leading dot is part of the name
      {"C:\\my dir\\a b.c.d", true},
      {"C:\\out\\a.", false},  // Windows drops a trailing dot
      {"C:\\out\\a ", false},  // and a trailing space
      {"C:\\out.\\a", false},  // in any component
      {"C:\\out\\.\\a", false},
      {"C:\\out\\..\\a", false},
      {"C:\\out\\\\a", false},  // an empty component
      {"C:\\out\\a\\", false},
      {"C:\\out/a", false},  // Windows turns a slash into a backslash
      {"C:\\", false},
      {"C:a", false},    // relative to the drive's current folder
      {"out\\a", false},  // relative to the current folder
      {"\\\\server\\share\\a", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainDrivePath(c.path), c.plain) << c.path;
}

TEST(PathEdit, AppendBackslashLeavesAFullBufferAlone) {
  char full[256];
  std::memset(full, 'x', 255);
  full[255] = 0;
  AppendBackslash(full);
  EXPECT_EQ(TextLength(full), 255);
  char roomy[261];
  std::memset(roomy, 'x', 255);
  roomy[255] = 0;
  AppendBackslash(roomy, sizeof roomy);
  EXPECT_EQ(TextLength(roomy), 256);
}

TEST(PathText, TextFromBufferCutsAtNulAndCount) {
  const char bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_STREQ(TextFromBuffer(bytes, 4).s, "ab");
  EXPECT_STREQ(TextFromBuffer(bytes, 2).s, "ab");
  EXPECT_STREQ(TextFromBuffer(bytes, 1).s, "a");
  EXPECT_EQ(TextFromBuffer(bytes, 0).len, 0);
}

class PathFilesTest : public StubTest {
 protected:
  void MakeDir(const std::string& rel) { std::filesystem::create_directories(HostFile(rel)); }
  void MakeFile(const std::string& rel) { std::ofstream(HostFile(rel)) << "x"; }
};

// Slashes count as backslashes; the caller's text is asked about, never
// changed.
TEST_F(PathFilesTest, PathExistsTakesSlashesAsBackslashesAndLeavesTheTextAlone) {
  MakeDir("Temp/sub");
  MakeFile("Temp/sub/x.txt");
  struct Case {
    const char* in;
    bool exists;
  } cases[] = {
      {"C:\\Temp/sub/x.txt", true},
      {"C:\\Temp/sub/y.txt", false},
      {"C:\\Temp/sub\\", true},  // a directory with entries, searched as a pattern
      // A trailing slash is no trailing backslash: the text is searched
      // itself, and a search for a name ending in a separator finds nothing
      // on Windows.
      {"C:\\Temp/sub/", false},
      {"C:\\TEMP\\SUB", true},  // names match in any case
      {"", false},
      {"C:\\Nowhere\\", false},
  };
  for (const Case& c : cases) {
    char buffer[256];
    std::strcpy(buffer, c.in);
    EXPECT_EQ(PathExists(buffer), c.exists) << c.in;
    EXPECT_STREQ(buffer, c.in);
  }
}

TEST_F(PathFilesTest, PathExistsRefusesADirectoryTextWithNoRoomForThePattern) {
  std::string text = "C:\\" + std::string(248, 'd') + "\\";  // 252 characters: no room for "*.*"
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  EXPECT_FALSE(PathExists(buffer.data()));
}

TEST_F(PathFilesTest, CreateMissingDirectoriesFromTheOutermostLevel) {
  MakeDir("a");
  CreateMissingDirectories(TextOf("C:\\a\\b\\c\\"));
  EXPECT_TRUE(std::filesystem::is_directory(HostFile("a/b/c")));
  CreateMissingDirectories(TextOf("C:/x/y"));  // entry names bring slashes
  EXPECT_TRUE(std::filesystem::is_directory(HostFile("x/y")));
  CreateMissingDirectories(TextOf("C:\\"));
  CreateMissingDirectories(TextOf("C:"));
  CreateMissingDirectories(TextOf(""));
}

TEST_F(PathFilesTest, CreateMissingDirectoriesStopsBelowAFailedLevel) {
  host::FailNextCreateDirectory(1);
  CreateMissingDirectories(TextOf("C:\\p\\q\\r"));
  EXPECT_FALSE(std::filesystem::exists(HostFile("p")));
  EXPECT_FALSE(std::filesystem::exists(HostFile("p/q")));
}

// A colon ends the part ParentPath strips, so these paths are their own
// parents: nothing can be made, and the recursion must still end.
TEST_F(PathFilesTest, CreateMissingDirectoriesStopsAtAPathThatIsItsOwnParent) {
  for (const char* path : {"C:x", "C:\\t\\a:", "D:x\\y", "C:\\t\\a:b\\c"}) {
    CreateMissingDirectories(TextOf(path));
    char probe[64];
    std::strcpy(probe, path);
    EXPECT_FALSE(PathExists(probe)) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(HostFile("t"))) << "nothing is made on the way to a path that cannot be";
}

TEST_F(PathFilesTest, CreateMissingDirectoriesFailsUnderAFile) {
  MakeFile("plain");
  CreateMissingDirectories(TextOf("C:\\plain\\sub"));
  char probe[] = "C:\\plain\\sub";
  EXPECT_FALSE(PathExists(probe));
}

// The dialog manager would centre a DS_CENTER template by itself; this one
// starts at its template position, so only the program can centre it.
TEST_F(PathFilesTest, CenterOnScreenPlacesTheWindowInTheMiddle) {
  std::vector<HostDialogTemplate> templates(kHostDialogTemplates, kHostDialogTemplates + kHostDialogTemplateCount);
  for (HostDialogTemplate& t : templates) t.style &= ~static_cast<DWORD>(DS_CENTER);
  host::SetDialogTemplates(templates.data(), static_cast<int>(templates.size()));
  host::SetScreenSize(1600, 1000);
  WritePackage(PackageHeader(0x03));
  RunProgram([](HWND d) {
    RECT r = host::WindowRect(d);
    int width = r.right - r.left, height = r.bottom - r.top;
    EXPECT_EQ(r.left, (1600 - width) / 2);
    EXPECT_EQ(r.top, (1000 - height) / 2);
    host::PressEscape(d);
  });
}

}  // namespace
