// "..." in the main dialog: browsing drives and directories, the long
// names handed back, the owner-drawn entries, new subdirectories and the
// network drive, and what is refused on the way.
#include <cstring>

#include "dialogs/directory_dialogs.h"
#include "extract_support.h"

namespace {

namespace fs = std::filesystem;
using Items = std::vector<std::string>;
using Messages = std::vector<std::string>;

constexpr uint8_t kOfferSelection = 0x02;
const char kCannotCreate[] = "Verzeichnis kann nicht erstellt werden  / Fehler :";

// Drive C: holds Program Files\Long Name\Sub, Program Files\!bang (which
// sorts before "[..]"), Data\file.txt and the package; drive D: holds Docs.
class BrowseTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    for (const char* dir : {"c/Program Files/Long Name/Sub", "c/Program Files/!bang", "c/Data", "d/Docs"}) {
      fs::create_directories(root_ + "/" + dir);
    }
    std::ofstream(HostFile("Data/file.txt")) << "x";
    host::MapDrive('D', root_ + "/d");
    WritePackage(Concat(PackageHeader(kOfferSelection), ArchiveOf({Stored("a.txt", "a")})));
  }

  // Types the target, presses "..." and lets `inDialog` work in the
  // directory dialog; returns the target edit's text afterwards.
  std::string Browse(const std::string& typed, const std::function<void(HWND)>& inDialog) {
    std::string after;
    host::OnDialog("DLGSEL", [&](HWND d) {
      ++dialogsOpened_;
      inDialog(d);
      if (!host::DialogEnded(d)) {
        ADD_FAILURE() << "the directory dialog was left open";
        host::PressEscape(d);
      }
    });
    RunProgram([&](HWND main) {
      host::Type(main, IDC_TARGETDIR, typed);
      host::Click(main, IDC_BROWSE);
      after = host::ControlText(main, IDC_TARGETDIR);
      currentAfterBrowsing_ = Current();
      host::PressEscape(main);
    });
    return after;
  }

  static std::string Current() {
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    return current;
  }

  int dialogsOpened_ = 0;
  std::string currentAfterBrowsing_;
};

// What a person sees in the directory dialog.
struct Listing {
  std::string shown;  // the static above the list
  Items items;
  std::vector<int> selected;
  bool listFocused = false;
};

Listing Read(HWND d) {
  return Listing{host::ControlText(d, IDC_DIRPATH), host::ListItems(d, IDC_DIRLIST),
                 host::ListSelection(d, IDC_DIRLIST), host::Focus() == GetDlgItem(d, IDC_DIRLIST)};
}

// ---- what the dialog lists and hands back ------------------------------------

struct BrowseCase {
  const char* name;
  std::string typed;                   // the main dialog's target when "..." is pressed
  std::vector<std::string> doubleClicks;  // entries double-clicked in turn, by text
  Items items;                         // the list at the end
  std::string shown;                   // and the path above it
  std::string edit;                    // the target after OK
};

const Items kDrives = {"[-c-]", "[-d-]"};
const Items kInProgramFiles = {"[..]", "[!bang]", "[-c-]", "[-d-]", "[Long Name]"};

const BrowseCase kBrowsing[] = {
    {"OK at once: the start directory in long form", "c:\\PROGRAM files", {}, kInProgramFiles,
     "c:\\Program Files\\", "c:\\Program Files\\"},
    {"a start directory that is not there: the current one", "C:\\Nowhere", {}, {"[-c-]", "[-d-]", "[Data]",
     "[pkg]", "[Program Files]"}, "c:\\", "c:\\"},
    {"an empty start: the root of the current drive", "", {}, {"[-c-]", "[-d-]", "[Data]", "[pkg]",
     "[Program Files]"}, "c:\\", "c:\\"},
    {"into a directory and deeper", "C:\\Program Files", {"[Long Name]", "[Sub]"}, {"[..]", "[-c-]", "[-d-]"},
     "c:\\Program Files\\Long Name\\Sub\\", "c:\\Program Files\\Long Name\\Sub\\"},
    {"up to the parent", "C:\\Program Files\\Long Name", {"[..]"}, kInProgramFiles, "c:\\Program Files\\",
     "c:\\Program Files\\"},
    {"to another drive's root", "C:\\Data", {"[-d-]"}, {"[-c-]", "[-d-]", "[Docs]"}, "d:\\", "d:\\"},
};

class BrowsingTest : public BrowseTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowsingTest, OkHandsBackTheListedDirectory) {
  const BrowseCase& c = GetParam();
  Listing end;
  std::string edit = Browse(c.typed, [&](HWND d) {
    for (const std::string& entry : c.doubleClicks) {
      Items items = host::ListItems(d, IDC_DIRLIST);
      auto at = std::find(items.begin(), items.end(), entry);
      ASSERT_NE(at, items.end()) << entry;
      host::DoubleClick(d, IDC_DIRLIST, static_cast<int>(at - items.begin()));
    }
    end = Read(d);
    host::Click(d, IDOK);
  });
  EXPECT_EQ(end.items, c.items);
  EXPECT_EQ(end.shown, c.shown);
  EXPECT_EQ(end.selected, std::vector<int>{0}) << "the first entry is selected";
  EXPECT_TRUE(end.listFocused);
  EXPECT_EQ(edit, c.edit);
  EXPECT_TRUE(host::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Browsing, BrowsingTest, ::testing::ValuesIn(kBrowsing), CaseName());

// A drive that cannot be listed (no medium) leaves the dialog where it was.
TEST_F(BrowseTest, ADriveWithoutAMediumKeepsTheListing) {
  host::MapDrive('E', root_ + "/no medium");
  Listing before, after;
  std::string edit = Browse("C:\\Data", [&](HWND d) {
    before = Read(d);
    host::DoubleClick(d, IDC_DIRLIST, 3);  // [-e-]
    after = Read(d);
    host::Click(d, IDOK);
  });
  EXPECT_EQ(before.items, (Items{"[..]", "[-c-]", "[-d-]", "[-e-]"}));
  EXPECT_EQ(after.items, before.items);
  EXPECT_EQ(after.shown, "c:\\Data\\");
  EXPECT_EQ(edit, "c:\\Data\\");
  EXPECT_TRUE(host::MessageBoxes().empty());
}

// The listed directory stays current whether the dialog ends with OK or not.
TEST_F(BrowseTest, CancelLeavesTheTargetButNotTheCurrentDirectory) {
  std::string edit = Browse("C:\\Program Files", [](HWND d) {
    host::DoubleClick(d, IDC_DIRLIST, 4);  // [Long Name]
    host::Click(d, IDCANCEL);
  });
  EXPECT_EQ(edit, "C:\\Program Files");
  EXPECT_EQ(currentAfterBrowsing_, "C:\\Program Files\\Long Name");
}

// A path of 255 characters with its backslash is the most the main dialog
// takes; one more is refused in the dialog, which stays open.
TEST_F(BrowseTest, ADirectoryTooLongForTheTargetIsRefused) {
  std::string fits(251, 'f'), over(252, 'o');  // C:\ + name: 254 and 255 characters
  fs::create_directories(HostFile(fits));
  fs::create_directories(HostFile(over));
  struct Case {
    std::string name;
    bool taken;
  } cases[] = {{fits, true}, {over, false}};
  for (const Case& c : cases) {
    size_t before = host::MessageBoxes().size();
    std::vector<std::string> messages;
    std::string edit = Browse("C:\\", [&](HWND d) {
      Items items = host::ListItems(d, IDC_DIRLIST);
      host::DoubleClick(d, IDC_DIRLIST, static_cast<int>(std::find(items.begin(), items.end(), "[" + c.name + "]") -
                                                         items.begin()));
      host::Click(d, IDOK);
      Messages all = MessageTexts();
      messages.assign(all.begin() + static_cast<long>(before), all.end());
      if (!host::DialogEnded(d)) host::Click(d, IDCANCEL);
    });
    std::string chosen = "c:\\" + c.name + "\\";
    EXPECT_EQ(edit, c.taken ? chosen : "C:\\") << chosen.size();
    EXPECT_EQ(messages, c.taken ? Messages{} : Messages{chosen + " / Zielverzeichnis zu lang ."}) << chosen.size();
  }
}

// The user cannot browse while a run lets messages through: the run keeps
// the target it started with.
TEST_F(BrowseTest, BrowsingIsIgnoredDuringARun) {
  WritePackage(Concat(PackageHeader(kOfferSelection, "", "C:\\out"), ArchiveOf({Stored("a.txt", "a")})));
  host::OnDialog("DLGSEL", [this](HWND d) {
    ++dialogsOpened_;
    host::Click(d, IDCANCEL);
  });
  RunProgram([](HWND main) {
    host::QueueCommand(main, IDC_BROWSE);
    host::Click(main, IDC_START);
  });
  EXPECT_EQ(dialogsOpened_, 0);
  EXPECT_EQ(FilesBelow(HostFile("out")), (std::map<std::string, std::string>{{"a.txt", "a"}}));
}

// ---- the long form of a listed path -----------------------------------------

TEST_F(BrowseTest, LongNamesReplaceEachComponentAfterTheDrive) {
  struct Case {
    const char* listed;
    const char* expanded;
  } cases[] = {
      {"c:\\program files\\long name", "c:\\Program Files\\Long Name\\"},
      {"c:\\program files\\long name\\sub\\", "c:\\Program Files\\Long Name\\Sub\\"},
      {"C:\\DATA", "C:\\Data\\"},
      {"c:\\", "c:\\"},  // a root keeps its three characters
      {"c:", "c:"},
      {"c:\\program files\\gone", "c:\\program files\\gone\\"},  // a lookup that fails: as listed
      {"q:\\unmapped", "q:\\unmapped\\"},
      {"\\\\server\\share\\dir", "\\\\server\\share\\dir\\"},  // not "X:\...": as listed
      {"data\\sub", "data\\sub\\"},
      {"c:data", "c:data\\"},
  };
  for (const Case& c : cases) {
    char path[PackageTextSize];
    std::strcpy(path, c.listed);
    ExpandLongNames(path);
    EXPECT_STREQ(path, c.expanded) << c.listed;
  }
}

// ---- how entries are drawn --------------------------------------------------

TEST(EntryKindTest, DrivesParentAndDirectories) {
  struct Case {
    const char* name;  // the entry without its brackets
    DirEntry kind;
    const char* shellPath;
  } cases[] = {
      {"-c-", DriveEntry, "c:\\"},
      {"-x-", DriveEntry, "x:\\"},  // a directory named so is drawn as a drive
      {"..", ParentEntry, ".."},
      {"Docs", DirectoryEntry, "Docs"},
      {"-ab-", DirectoryEntry, "-ab-"},
      {"-c", DirectoryEntry, "-c"},
      {"--", DirectoryEntry, "--"},
      {"-", DirectoryEntry, "-"},
      {"...", DirectoryEntry, "..."},
      {".", DirectoryEntry, "."},
      {".x", DirectoryEntry, ".x"},
  };
  for (const Case& c : cases) {
    char name[8];
    std::strcpy(name, c.name);
    EXPECT_EQ(EntryKind(name), c.kind) << c.name;
    EXPECT_STREQ(name, c.shellPath) << c.name;
  }
}

// One item as drawn: where its icon and text went and in which colours.
struct DrawnItem {
  int icon = -1, iconX = -1, iconY = -1;
  bool smallIcons = false;
  UINT iconStyle = 0;
  std::string text;
  int textX = -1, textY = -1;
  long textColour = -1, backColour = -1, brush = -1;
  RECT fill{};
};

std::vector<DrawnItem> Paint(HWND d) {
  std::vector<DrawnItem> items(host::ListItems(d, IDC_DIRLIST).size());
  for (const host::DrawCall& call : host::PaintList(d, IDC_DIRLIST)) {
    DrawnItem& item = items.at(static_cast<size_t>(call.item));
    if (call.call == "ImageList_Draw") {
      item.icon = static_cast<int>(call.value);
      item.iconX = call.x;
      item.iconY = call.y;
      item.smallIcons = call.smallIcons;
      item.iconStyle = call.style;
    } else if (call.call == "TextOutA") {
      item.text = call.text;
      item.textX = call.x;
      item.textY = call.y;
    } else if (call.call == "SetTextColor") {
      item.textColour = call.value;
    } else if (call.call == "SetBkColor") {
      item.backColour = call.value;
    } else if (call.call == "FillRect") {
      item.brush = call.value;
      item.fill = call.rect;
    }
  }
  return items;
}

struct PositionCase {
  const char* name;
  int iconSize;
  int iconX, textX;  // from the item's left edge
  int parentIconX, parentTextX;
};

// Items are the icon size plus 2 high; a directory stands half an icon to
// the right of drives and the parent.
const PositionCase kPositions[] = {
    {"16-pixel icons", 16, 11, 32, 3, 24},
    {"20-pixel icons", 20, 13, 38, 3, 28},
    {"odd 15-pixel icons", 15, 10, 30, 3, 23},
};

class DrawingTest : public BrowseTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(DrawingTest, IconsAndTextsGoWhereTheyShould) {
  const PositionCase& c = GetParam();
  host::SetSmallIconSize(c.iconSize);
  host::SetFolderIcon(2);
  host::SetShellInfo("C:\\Program Files\\Long Name", "Long Name (shown)", 7);
  host::SetShellInfo("d:\\", "Data disk (D:)", 9);
  std::vector<DrawnItem> drawn;
  Browse("C:\\Program Files", [&](HWND d) {
    drawn = Paint(d);
    host::Click(d, IDCANCEL);
  });
  ASSERT_EQ(drawn.size(), kInProgramFiles.size());
  int height = c.iconSize + 2;
  struct Expected {
    const char* text;
    int icon, iconX, textX;
  } expected[] = {
      {"..", 2, c.parentIconX, c.parentTextX},        // the folder icon
      {"!bang", 2, c.iconX, c.textX},                 // the shell cannot name it: plain name, folder icon
      {"c:\\", 2, c.parentIconX, c.parentTextX},      // a drive it cannot name either
      {"Data disk (D:)", 9, c.parentIconX, c.parentTextX},
      {"Long Name (shown)", 7, c.iconX, c.textX},
  };
  for (size_t i = 0; i < drawn.size(); ++i) {
    const DrawnItem& item = drawn[i];
    int top = static_cast<int>(i) * height;
    EXPECT_EQ(item.text, expected[i].text) << i;
    EXPECT_EQ(item.icon, expected[i].icon) << i;
    EXPECT_EQ(item.iconX, expected[i].iconX) << i;
    EXPECT_EQ(item.iconY, top + 1) << i;
    EXPECT_EQ(item.textX, expected[i].textX) << i;
    EXPECT_EQ(item.textY, top + 2) << i;
    EXPECT_TRUE(item.smallIcons) << i;
    EXPECT_EQ(item.iconStyle, static_cast<UINT>(ILD_TRANSPARENT)) << i;
    EXPECT_EQ(item.fill.top, top) << i;
    EXPECT_EQ(item.fill.bottom, top + height) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(IconSizes, DrawingTest, ::testing::ValuesIn(kPositions), CaseName());

// The highlight is drawn on the focused entry while the list has the
// keyboard focus, and on none once it has gone: losing and gaining the
// focus repaints the whole list.
TEST_F(BrowseTest, TheHighlightFollowsTheFocus) {
  host::OnNetworkDialog([](HWND) { return static_cast<DWORD>(ERROR_NO_NETWORK); });
  std::vector<DrawnItem> focused, unfocused;
  size_t invalidatedBefore = 0;
  HWND list = nullptr;
  Browse("C:\\Program Files", [&](HWND d) {
    list = GetDlgItem(d, IDC_DIRLIST);
    host::Select(d, IDC_DIRLIST, 2, true);
    focused = Paint(d);
    invalidatedBefore = host::Invalidations().size();
    host::Click(d, IDC_NETWORK);  // the focus leaves the list
    unfocused = Paint(d);
    host::Click(d, IDCANCEL);
  });
  const long highlight = static_cast<long>(GetSysColor(COLOR_HIGHLIGHT));
  const long highlightText = static_cast<long>(GetSysColor(COLOR_HIGHLIGHTTEXT));
  const long window = static_cast<long>(GetSysColor(COLOR_WINDOW));
  const long windowText = static_cast<long>(GetSysColor(COLOR_WINDOWTEXT));
  for (size_t i = 0; i < focused.size(); ++i) {
    bool lit = i == 2;
    EXPECT_EQ(focused[i].textColour, lit ? highlightText : windowText) << i;
    EXPECT_EQ(focused[i].backColour, lit ? highlight : window) << i;
    EXPECT_EQ(focused[i].brush, lit ? COLOR_HIGHLIGHT + 1 : COLOR_WINDOW + 1) << i;
    EXPECT_EQ(unfocused[i].textColour, windowText) << i;
    EXPECT_EQ(unfocused[i].backColour, window) << i;
    EXPECT_EQ(unfocused[i].brush, COLOR_WINDOW + 1) << i;
  }
  ASSERT_GT(host::Invalidations().size(), invalidatedBefore);
  const host::InvalidateRecord& last = host::Invalidations().back();
  EXPECT_EQ(last.window, list);
  EXPECT_TRUE(last.wholeWindow);
  EXPECT_TRUE(last.erase);
}

// An entry is a name of up to 255 characters between brackets: it is read
// whole, and drawn whole when the shell cannot name it.
TEST_F(BrowseTest, TheLongestNamesAreDrawnWhole) {
  std::string longest(255, 'n'), shorter(254, 's');
  fs::create_directories(HostFile("Data/" + longest));
  fs::create_directories(HostFile("Data/" + shorter));
  std::vector<DrawnItem> drawn;
  Browse("C:\\Data", [&](HWND d) {
    drawn = Paint(d);
    host::Click(d, IDCANCEL);
  });
  ASSERT_EQ(drawn.size(), 5u);  // [..], the drives, then the two
  EXPECT_EQ(drawn[3].text, longest);
  EXPECT_EQ(drawn[4].text, shorter);
}

// ---- a new subdirectory -----------------------------------------------------

struct NewDirCase {
  const char* name;
  std::string typed;
  std::vector<std::string> created;  // directories below C:\Data afterwards
  std::string listed;                // the path the directory dialog shows afterwards
  Items messages;
};

const NewDirCase kNewDirs[] = {
    {"one level", "Neu", {"Neu", "Old"}, "c:\\Data\\Neu\\", {}},
    {"nested levels, the innermost listed", "a\\b\\c", {"Old", "a", "a/b", "a/b/c"}, "c:\\Data\\a\\b\\c\\", {}},
    {"leading backslashes are dropped", "\\\\x", {"Old", "x"}, "c:\\Data\\x\\", {}},
    {"an existing directory is listed", "Old", {"Old"}, "c:\\Data\\Old\\", {}},
    {"an empty name does nothing", "", {"Old"}, "c:\\Data\\", {}},
    {"a colon is refused", "d:x", {"Old"}, "c:\\Data\\", {kCannotCreate}},
    {"only backslashes are refused", "\\\\\\", {"Old"}, "c:\\Data\\", {kCannotCreate}},
    {"an existing file is refused", "file.txt", {"Old"}, "c:\\Data\\", {kCannotCreate}},
    {"a name the file system refuses", "a?b", {"Old"}, "c:\\Data\\", {kCannotCreate}},
    {"a level that fails keeps the levels made before it", "p\\a?b", {"Old", "p"}, "c:\\Data\\", {kCannotCreate}},
};

class NewDirTest : public BrowseTest, public ::testing::WithParamInterface<NewDirCase> {};

TEST_P(NewDirTest, CreatesAndListsOrRefuses) {
  const NewDirCase& c = GetParam();
  fs::create_directories(HostFile("Data/Old"));
  std::string listed;
  std::vector<UINT> types;
  std::vector<bool> owned;
  host::OnDialog("DLGNEW", [&](HWND d) {
    EXPECT_EQ(host::ControlText(d, IDC_NEWDIRPARENT), "c:\\Data\\");
    host::Type(d, IDC_NEWDIRNAME, c.typed);
    host::Click(d, IDOK);
    for (const auto& m : host::MessageBoxes()) {
      types.push_back(m.type);
      owned.push_back(m.owner == d);
    }
    if (host::DialogEnded(d)) {
      EXPECT_STREQ(state_->Dialogs.SelectedDir, c.listed.c_str()) << "the directory handed to the listing";
    } else {
      EXPECT_EQ(host::ControlText(d, IDC_NEWDIRNAME), c.typed) << "the typed text stays";
      host::Click(d, IDCANCEL);
    }
  });
  Browse("C:\\Data", [&](HWND d) {
    host::Click(d, IDC_NEWDIR);
    listed = host::ControlText(d, IDC_DIRPATH);
    host::Click(d, IDCANCEL);
  });
  std::vector<std::string> dirs;
  for (const auto& [path, content] : FilesBelow(HostFile("Data"))) {
    if (path.back() == '/') dirs.push_back(path.substr(0, path.size() - 1));
  }
  EXPECT_EQ(dirs, c.created);
  EXPECT_EQ(listed, c.listed);
  EXPECT_EQ(MessageTexts(), c.messages);
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i], static_cast<UINT>(MB_ICONHAND));
    EXPECT_TRUE(owned[i]) << "the new-directory dialog owns its error box";
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NewDirTest, ::testing::ValuesIn(kNewDirs), CaseName());

// ---- a network drive -------------------------------------------------------

// Only a connection that succeeded lists anew: a drive that came while the
// dialog answered with an error is not shown.
TEST_F(BrowseTest, ANetworkDriveIsListedOnlyWhenTheDialogSucceeded) {
  struct Case {
    DWORD answer;
    char drive;  // connected while the dialog is open
  } cases[] = {{ERROR_NO_NETWORK, 'F'}, {NO_ERROR, 'G'}};
  for (const Case& c : cases) {
    Items before, after;
    host::OnNetworkDialog([&](HWND owner) {
      EXPECT_NE(owner, nullptr);
      host::MapDrive(c.drive, root_ + "/d");
      return c.answer;
    });
    Browse("C:\\Data", [&](HWND d) {
      before = host::ListItems(d, IDC_DIRLIST);
      host::Click(d, IDC_NETWORK);
      after = host::ListItems(d, IDC_DIRLIST);
      host::Click(d, IDCANCEL);
    });
    Items connected = before;
    connected.push_back(std::string("[-") + static_cast<char>(c.drive + 32) + "-]");
    EXPECT_EQ(after, c.answer == NO_ERROR ? connected : before) << c.answer;
  }
}

}  // namespace
