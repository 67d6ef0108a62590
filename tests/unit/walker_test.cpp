/*
 * Checks the walk over the appended archive's local headers, which fills the main dialog's list at
 * start-up. Each archive is built byte by byte with zip_builder, breaking one field per case. The
 * With helpers return a copy of an entry with one header field replaced. WalkTest writes the
 * archive behind a header, reads the dialog, presses Escape, and compares the listed names and the
 * message texts in order. The tests after it cover a package without a header, an empty archive
 * without the selection offer, and the item data that ties list items to walk positions.
 */
#include "archive/walker.h"

#include "stub_test_support.h"

namespace {

using Names = std::vector<std::string>;
const char* const kUnreadable = "Archiv kann nicht gelesen werden .";
const char* const kNoName = "Filename fehlt .";

LocalEntry Entry(const std::string& name, const std::string& data = "data") {
  LocalEntry e;
  e.name = name;
  e.data = data;
  return e;
}

// Every archive built with a central directory names "x" there. Only its signature stops the walk,
// so "x" is never among the listed names.
Bytes Archive(std::initializer_list<LocalEntry> entries, bool centralDirectory = true) {
  ByteWriter w;
  for (const LocalEntry& e : entries) e.WriteTo(w);
  if (centralDirectory) WriteCentralDirectory(w, "x");
  return w.bytes;
}

// Two entries with a data descriptor between them whose size, 4, matches the data "data". Without
// its signature the descriptor is 12 bytes, and the walk next meets its CRC field, 00 00 00 00,
// where a header should start.
Bytes ThreeThenDescriptor(bool withSignature) {
  ByteWriter w;
  Entry("one").WriteTo(w);
  WriteDescriptor(w, withSignature, 0, 4);
  Entry("two").WriteTo(w);
  WriteCentralDirectory(w, "one");
  return w.bytes;
}

// 20,000 descriptors with signature, 16 bytes each, 320,000 bytes in all, lie between two entries.
// The walk must pass the whole run to reach the second entry, and no central directory follows it.
Bytes DescriptorRun() {
  ByteWriter w;
  Entry("first").WriteTo(w);
  for (int i = 0; i < 20000; ++i) WriteDescriptor(w, true, 0, 0);
  Entry("after the run").WriteTo(w);
  return w.bytes;
}

// The With helpers take the entry by value and return the changed copy, so a case can build a
// broken entry in one expression.
LocalEntry WithExtra(LocalEntry e, const std::string& extra) {
  e.extra = extra;
  return e;
}

LocalEntry WithSignature(LocalEntry e, uint32_t signature) {
  e.signature = signature;
  return e;
}

LocalEntry WithNameLength(LocalEntry e, int64_t length) {
  e.nameLength = length;
  return e;
}

LocalEntry WithCompressedSize(LocalEntry e, int64_t size) {
  e.compressedSize = size;
  return e;
}

Bytes Truncated(Bytes b, size_t keep) {
  b.resize(keep);
  return b;
}

struct WalkCase {
  const char* name;
  Bytes archive;
  Names listed;  // list IDC_SELECTLIST, sorted as the list box shows it
  std::vector<std::string> messages;
};

// 300 bytes, more than the 255 that a listed name keeps.
const std::string kLongName = std::string(300, 'L');

// The cut cases in numbers: an entry takes 30 header bytes plus its name and data, so "whole" ends
// at byte 39. Keeping 58 bytes leaves 19 of the next 30-byte header, and keeping 33 leaves the
// header and "abc". A name length of 60000 reads "n" and then "data" up to the end of the file.
const WalkCase kWalks[] = {
    {"three entries then a central directory", Archive({Entry("b.txt"), Entry("sub/a.txt"), Entry("C.TXT")}),
     {"b.txt", "C.TXT", "sub/a.txt"}, {}},
    {"duplicate names are both listed", Archive({Entry("same"), Entry("same")}), {"same", "same"}, {}},
    {"directory entries are listed as stored", Archive({Entry("dir/", ""), Entry("dir/f")}), {"dir/", "dir/f"}, {}},
    {"extra field is skipped", Archive({WithExtra(Entry("x1"), std::string(9, '\x7f')), Entry("x2")}),
     {"x1", "x2"}, {}},
    {"descriptor with signature is passed over", ThreeThenDescriptor(true), {"one", "two"}, {}},
    {"descriptor without signature ends the walk", ThreeThenDescriptor(false), {"one"}, {}},
    {"a long run of descriptors is passed over", DescriptorRun(), {"after the run", "first"}, {}},
    {"00 00 00 50 counts as a header", Archive({Entry("n1"), WithSignature(Entry("n2"), AlternateHeaderSignature)}),
     {"n1", "n2"}, {}},
    {"no central directory: the end of the file ends the walk", Archive({Entry("only")}, false), {"only"}, {}},
    {"an end record alone is unreadable", [] { ByteWriter w; WriteEndRecord(w); return w.bytes; }(), {},
     {kUnreadable}},
    {"empty archive is unreadable", {}, {}, {kUnreadable}},
    {"first header one byte late is unreadable", Concat({0}, Archive({Entry("late")})), {}, {kUnreadable}},
    {"empty name stops the walk", Archive({Entry("kept"), Entry(""), Entry("never")}), {"kept"}, {kNoName}},
    {"name cut at its first NUL", Archive({Entry(std::string("vis\0ible", 8))}), {"vis"}, {}},
    {"name that is only NUL is empty", Archive({Entry(std::string(1, '\0'))}), {}, {kNoName}},
    {"local header cut short ends the walk", Truncated(Archive({Entry("whole"), Entry("cut")}, false), 34 + 4 + 20),
     {"whole"}, {}},
    {"name cut by the end of the file", Truncated(Archive({Entry("abcdef")}, false), 33), {"abc"}, {}},
    {"name longer than 255 bytes is listed cut, the walk goes on",
     Archive({Entry(kLongName), Entry("next")}), {kLongName.substr(0, 255), "next"}, {}},
    // The name runs on over the data to the end of the file.
    {"name length past the end of the file", Archive({WithNameLength(Entry("n"), 60000)}, false), {"ndata"}, {}},
    {"compressed size past 2 GiB ends the walk", Archive({WithCompressedSize(Entry("huge"), 0xFFFFFFF0u), Entry("x")}),
     {"huge"}, {}},
};

class WalkTest : public StubTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTest, ListsWhatTheLocalHeadersName) {
  const WalkCase& c = GetParam();
  // Flags 0x03 put the entries in IDC_SELECTLIST, the list the case reads.
  WritePackage(Concat(PackageHeader(0x03), c.archive));
  MainDialogView view;
  RunProgram([&](HWND d) {
    view = ReadMainDialog(d);
    host::PressEscape(d);
  });
  EXPECT_EQ(view.selectionList, c.listed);
  std::vector<std::string> texts;
  // Every message box of the run must be a plain OK box with no owner and the caption "Fehler :";
  // only their texts differ from case to case.
  for (const auto& m : host::MessageBoxes()) {
    texts.push_back(m.text);
    EXPECT_EQ(m.caption, "Fehler :");
    EXPECT_EQ(m.owner, nullptr);
    EXPECT_EQ(m.type, static_cast<UINT>(MB_OK));
  }
  EXPECT_EQ(texts, c.messages);
}

INSTANTIATE_TEST_SUITE_P(Archives, WalkTest, ::testing::ValuesIn(kWalks), CaseName());

// Without a header the archive starts right behind the stub.
TEST_F(StubTest, WalkStartsAtTheStubEndWithoutHeader) {
  WritePackage(Archive({Entry("bare")}));
  MainDialogView view;
  RunProgram([&](HWND d) {
    view = ReadMainDialog(d);
    host::PressEscape(d);
  });
  EXPECT_EQ(view.selectionList, Names{"bare"});
}

// Without the selection offer the archive is still walked once, and an
// unreadable one reported once; the first Start finds nothing to walk again.
TEST_F(StubTest, UnreadableArchiveIsReportedOnceWithoutSelectionOffer) {
  // A header with nothing behind it, so the archive is empty. Pressing Start must neither walk it
  // again nor report it a second time.
  WritePackage(PackageHeader(0x01));
  RunProgram([](HWND d) {
    host::Click(d, IDC_START);
    host::PressEscape(d);
  });
  ASSERT_EQ(host::MessageBoxes().size(), 1u);
  EXPECT_EQ(host::MessageBoxes()[0].text, kUnreadable);
}

// Each item carries its entry's position in the walk, whatever order the
// archive and the list put them in, and the list draws itself again once
// it is filled.
TEST_F(StubTest, ListItemsCarryTheirEntriesPositions) {
  // The walk order differs from the list box's sorted order, so an item's data can only match when
  // it holds the walk position.
  const Names walkOrder = {"zeta", "Beta", "alpha", "beta", "Gamma/x"};
  ByteWriter w;
  for (const std::string& name : walkOrder) Entry(name).WriteTo(w);
  WriteCentralDirectory(w, "x");
  // 0x03 fills IDC_SELECTLIST and 0x01 fills IDC_DISPLAYLIST, and both lists must carry the same
  // data.
  for (uint8_t flags : {0x03, 0x01}) {
    WritePackage(Concat(PackageHeader(flags), w.bytes));
    int id = flags == 0x03 ? IDC_SELECTLIST : IDC_DISPLAYLIST;
    Names items;
    std::vector<LPARAM> data;
    bool redraws = false;
    RunProgram([&](HWND d) {
      items = host::ListItems(d, id);
      data = host::ListItemData(d, id);
      redraws = host::ControlRedraws(d, id);
      host::PressEscape(d);
    });
    ASSERT_EQ(items.size(), walkOrder.size());
    // Each item's data indexes walkOrder: an item reading "alpha" must carry 2, its place in the
    // walk, wherever the list box sorted it.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], walkOrder.at(static_cast<size_t>(data[i]))) << i;
    EXPECT_TRUE(redraws);
  }
}

}  // namespace
