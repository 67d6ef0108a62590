// The pieces of qelp-pack's resource rewriting, each on hand-built bytes:
// the PE image and its resource section, icon files, PNG recompression,
// version information, the manifest's execution level, and the folders
// that take administrator rights. Malformed input is one table per piece,
// each row naming the field it breaks and the reason expected.
#include <gtest/gtest.h>

#include <functional>

#include "elevation.h"
#include "pe_builder.h"
#include "pe_image.h"
#include "version_info.h"

namespace qelp {
namespace {

using test::Bitmap;
using test::Png;
using test::PngRows;
using test::Set32At;

// One row of a malformed-input table: a label for the trace, a maker that builds fresh bytes on
// each call, and a piece of text that the Failure's message must contain. The resource-tree table
// uses an empty reason to mark its one row that must read.
struct BadInput {
  const char* name;
  std::function<Bytes()> bytes;
  const char* reason;  // a part of the Failure's text
};

// Passes only when run throws a Failure whose what() contains reason. If run returns normally, a
// failure is recorded. An exception of any other type is not caught here and leaves the test.
void ExpectFailure(const std::function<void()>& run, const std::string& reason) {
  try {
    run();
    ADD_FAILURE() << "no Failure; expected one with: " << reason;
  } catch (const Failure& f) {
    // A substring check, so a reason may be any part of the message; an empty reason matches every
    // message.
    EXPECT_NE(std::string(f.what()).find(reason), std::string::npos) << f.what();
  }
}

// ------------------------------------------------------------- PE image

TEST(PeImage, RefusesWhatIsNoPe32ImageItCanRead) {
  // Each row damages one field of an otherwise valid stub, in the order the reader meets them: the
  // DOS header, the PE header offset, the optional header's magic, the file alignment, the section
  // table and a section's data.
  const std::vector<BadInput> cases = {
      {"no MZ", [] { return Bytes(StubSize, 0); }, "no MZ header"},
      {"PE offset past the end",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // 0x3C holds the offset of the PE header; StubSize - 2 leaves too few bytes for the
         // four-byte signature.
         Set32At(b, 0x3C, StubSize - 2);
         return b;
       },
       "no PE header"},
      {"PE32+ magic",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // 0x20B is the PE32+ magic, which the reader refuses even though the rest of the stub is
         // well formed.
         test::Set16At(b, test::kOptionalAt, 0x20B);
         return b;
       },
       "no PE32 image"},
      {"file alignment 0x300",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // FileAlignment sits 36 bytes into the optional header; 0x300 is a multiple of 0x100 but
         // not a power of two.
         Set32At(b, test::kOptionalAt + 36, 0x300);
         return b;
       },
       "no power of two"},
      {"section count beyond the headers",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // NumberOfSections sits six bytes past the PE signature; 0xFFFF entries of 40 bytes each
         // cannot fit in the headers.
         test::Set16At(b, test::kPeAt + 6, 0xFFFF);
         return b;
       },
       "section table does not fit"},
      {"code section's raw data past the end",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // PointerToRawData of the first section header, 20 bytes into it; a start at StubSize
         // puts any nonzero raw size past the file's end.
         Set32At(b, test::kOptionalAt + test::kOptionalSize + 20, StubSize);
         return b;
       },
       "section 1 runs past its end"},
  };
  // c.bytes() runs inside the lambda, so each row builds its own copy, and the constructor's throw
  // is the one checked.
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure([&] { PeImage image(c.bytes()); }, c.reason);
  }
}

TEST(PeImage, ResourceSectionGrowsOnlyWhenItIsLastAndNothingFollowsIt) {
  // WithResources grows the resource section in place, so it must be the stub's last section and
  // only zeros may follow it; the true passed to PeStub in the first row puts the resources before
  // the code.
  const std::vector<BadInput> cases = {
      {"resources before the code", [] { return test::PeStub(100, test::StubResources(), true); }, "not its last"},
      {"data behind the resource section",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // The tail after the section's raw data must be all zero; a single nonzero last byte is
         // refused.
         b[StubSize - 1] = 1;
         return b;
       },
       "data follows the stub's resource section"},
      {"no resource directory",
       [] {
         Bytes b = test::PeStub(100, test::StubResources());
         // The resource directory is data directory entry 2, at 96 + 2 * 8 bytes into the optional
         // header; a zero RVA there means the image has no resources.
         Set32At(b, test::kOptionalAt + 96 + 16, 0);
         return b;
       },
       "has no resources"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    // A 100-byte section fits easily, so each failure comes from the layout check and not from the
    // size.
    ExpectFailure([&] { PeImage(c.bytes()).WithResources(Bytes(100, 1), StubSize); }, c.reason);
  }
}

TEST(PeImage, GrownResourceSectionKeepsEveryHeaderTrue) {
  // The stub's resource section grows to 9000 bytes, and each header field that describes it is
  // checked against the new data.
  const PeImage image(test::PeStub(5000, test::StubResources()));
  const Bytes section(9000, 0xAB);
  // The output is exactly StubSize bytes, so the stub keeps a fixed length whatever the size of
  // its resources.
  const Bytes out = image.WithResources(section, StubSize);
  ASSERT_EQ(out.size(), static_cast<size_t>(StubSize));
  const PeImage grown(out);
  const PeSection& rsrc = grown.Sections().back();
  EXPECT_EQ(rsrc.rawOffset, image.Sections().back().rawOffset);  // starts where it did
  EXPECT_EQ(rsrc.virtualSize, 9000u);
  // The raw size rounds up to the file alignment, while the virtual size and the directory size
  // keep the exact 9000.
  EXPECT_EQ(rsrc.rawSize, test::AlignUp(9000, test::kFileAlignment));
  EXPECT_EQ(grown.DirectorySize(kResourceDirectory), 9000u);
  // SizeOfImage, 56 bytes into the optional header, must reach the section's new end rounded up to
  // the section alignment.
  EXPECT_EQ(Get32(&out[test::kOptionalAt + 56]), test::AlignUp(rsrc.virtualAddress + 9000, test::kSectionAlignment));
  EXPECT_EQ(Get32(&out[test::kOptionalAt + 8]), rsrc.rawSize);  // SizeOfInitializedData
  // The CheckSum field at offset 64 must equal PeChecksum over the whole output; the field's own
  // position is passed so it can be left out of the sum.
  EXPECT_EQ(Get32(&out[test::kOptionalAt + 64]), PeChecksum(out, test::kOptionalAt + 64));
  EXPECT_EQ(grown.ResourceSection(), section);
  // Everything after the 9000 data bytes is zero, including the alignment padding and the fill up
  // to StubSize.
  EXPECT_TRUE(std::all_of(out.begin() + rsrc.rawOffset + 9000, out.end(), [](uint8_t b) { return b == 0; }));
  // LengthWithResources gives the section's end without building it: rawOffset plus the aligned
  // raw size.
  EXPECT_EQ(image.LengthWithResources(9000), rsrc.rawOffset + rsrc.rawSize);
  // A section of StubSize bytes cannot fit behind the headers of a StubSize file, so it is refused
  // with the limit in the message.
  ExpectFailure([&] { image.WithResources(Bytes(StubSize, 1), StubSize); }, "more than 38400");
}

// ------------------------------------------------------------- resources

TEST(Resources, WrittenTreeReadsBackSortedWithNamesBeforeIds) {
  // The entries are given out of order: two names for one type, two languages for one id, an empty
  // data block and a named type, so the test shows the order the writer imposes at each level.
  const Resources in = {
      {{kRtManifest, {}}, {1, {}}, 0x409, 0, test::Text("manifest")},
      {{kRtDialog, {}}, ResourceId::Named("PASSWD"), 0x409, 0, Bytes(7, 1)},
      {{kRtDialog, {}}, ResourceId::Named("DLGNEW"), 0x409, 0, Bytes(9, 2)},
      {{kRtDialog, {}}, {7, {}}, 0x407, 1252, Bytes(3, 3)},
      {{kRtDialog, {}}, {7, {}}, 0x409, 0, {}},
      {ResourceId::Named("CUSTOM"), ResourceId::Named("DLGNEW"), 0, 0, Bytes(1, 4)},
  };
  const uint32_t rva = 0x12000;
  // Data entries hold RVAs, so reading the section back needs the same load address it was written
  // for.
  const Bytes section = WriteResources(in, rva);
  const Resources out = ReadResources(section, rva);
  std::vector<std::string> order;
  for (const Resource& r : out) {
    // A ResourceId is a name when its name is non-empty and a number otherwise; the label prints
    // whichever one it holds.
    std::string type = r.type.name.empty() ? std::to_string(r.type.id) : std::string(r.type.name.begin(), r.type.name.end());
    std::string name = r.name.name.empty() ? std::to_string(r.name.id) : std::string(r.name.name.begin(), r.name.name.end());
    order.push_back(type + "/" + name + "/" + std::to_string(r.language));
    // Each entry read back is matched by type, name and language, so its data and code page are
    // checked wherever it lands in the order.
    const auto same = std::find_if(in.begin(), in.end(), [&](const Resource& i) {
      return i.type == r.type && i.name == r.name && i.language == r.language;
    });
    ASSERT_NE(same, in.end());
    EXPECT_EQ(r.data, same->data);
    EXPECT_EQ(r.codePage, same->codePage);
  }
  // At every level, named entries come before numbered ones: CUSTOM before types 5 and 24, and
  // DLGNEW and PASSWD before 7. Numbers ascend, so language 0x407 (1031) comes before 0x409
  // (1033).
  EXPECT_EQ(order, (std::vector<std::string>{"CUSTOM/DLGNEW/0", "5/DLGNEW/1033", "5/PASSWD/1033", "5/7/1031",
                                             "5/7/1033", "24/1/1033"}));
  // Two entries with the same type, name and language would need one leaf for two resources, so
  // the writer throws.
  ExpectFailure([&] { WriteResources({in[0], in[0]}, rva); }, "share name and language");
}

// A one-entry tree at each level, laid out by hand in 0x200 bytes loaded
// at 0x5000: root at 0, the type's table of names at 0x18, the name's
// table of languages at 0x30, free room from 0x48, the data entry at
// 0x1E0, 16 bytes of data at 0x1F0.
constexpr uint32_t kHandRva = 0x5000;

Bytes HandTree() {
  Bytes s(0x200, 0);
  // Offset 14 of each directory table counts its numbered entries; the entries themselves start 16
  // bytes in, and every table here has one numbered entry and no named ones.
  for (uint32_t table : {0x00u, 0x18u, 0x30u}) test::Set16At(s, table + 14, 1);
  Set32At(s, 0x10, kRtDialog);
  // The high bit marks an offset to a subdirectory rather than to a data entry; here it points at
  // the type's table of names at 0x18.
  Set32At(s, 0x14, 0x80000018);
  Set32At(s, 0x28, 1);
  Set32At(s, 0x2C, 0x80000030);
  Set32At(s, 0x40, 0x409);
  // Without the high bit, the language entry points at the data entry at 0x1E0.
  Set32At(s, 0x44, 0x1E0);
  // The data entry holds an RVA, not a section offset, so the data at 0x1F0 is given as kHandRva +
  // 0x1F0; its 16 bytes end exactly at 0x200.
  Set32At(s, 0x1E0, kHandRva + 0x1F0);
  Set32At(s, 0x1E4, 0x10);
  return s;
}

TEST(Resources, RefusesTreesThatLeaveTheSectionOrLoop) {
  // Wraps one edit of the hand tree into a BadInput maker, so each row starts from an intact copy.
  const auto broken = [](std::function<void(Bytes&)> change) {
    return [change] {
      Bytes s = HandTree();
      change(s);
      return s;
    };
  };
  // The first row's empty reason checks that the unedited tree reads, so each later failure comes
  // from its own edit. Worked limits: a root count of 100 needs 16 + 100 * 8 = 816 bytes of a
  // 512-byte section, and a data size of 0x11 ends one byte past it.
  const std::vector<BadInput> cases = {
      {"the hand tree reads", broken([](Bytes&) {}), ""},
      {"root table's count past the section", broken([](Bytes& s) { test::Set16At(s, 14, 100); }),
       "point outside their section"},
      {"type entry points past the section", broken([](Bytes& s) { Set32At(s, 0x14, 0x80001000); }),
       "point outside their section"},
      {"data's RVA below the section", broken([](Bytes& s) { Set32At(s, 0x1E0, kHandRva - 0x10); }), "data outside"},
      {"data's size past the section", broken([](Bytes& s) { Set32At(s, 0x1E4, 0x11); }), "data outside"},
      {"name by a string past the section", broken([](Bytes& s) { Set32At(s, 0x28, 0x80001000); }),
       "point outside their section"},
      {"name string of length 0", broken([](Bytes& s) { Set32At(s, 0x28, 0x80000100); }), "name outside"},
      {"language given by a string",
       broken([](Bytes& s) {
         // The language entry now points at a string of length 1 at 0x100; languages must be
         // numbers.
         Set32At(s, 0x40, 0x80000100);
         test::Set16At(s, 0x100, 1);
       }),
       "language by a string"},
      {"a fourth level", broken([](Bytes& s) { Set32At(s, 0x44, 0x80000100); }), "deeper than type"},
      {"data at the name level", broken([](Bytes& s) { Set32At(s, 0x2C, 0x1E0); }), "data above the language level"},
      {"forty languages share one piece of data",
       broken([](Bytes& s) {
         // Forty entries each claim the 16 bytes at 0x1E0, 640 in all, more than the 512-byte
         // section, even though each single entry lies inside it.
         test::Set16At(s, 0x30 + 14, 40);
         for (uint32_t i = 0; i < 40; ++i) {
           // Languages 0 to 39 are distinct, so the shared data is the only fault.
           Set32At(s, 0x40 + 8 * i, i);
           Set32At(s, 0x44 + 8 * i, 0x1E0);
         }
       }),
       "hold more data than their section"},
      {"every type the same names, every name the same languages",
       [] {
         // Eight types share the name table at 0x50, and its eight names share the language table
         // at 0xA0: 64 paths through only three tables.
         Bytes s(0x200, 0);
         test::Set16At(s, 14, 8);
         test::Set16At(s, 0x50 + 14, 8);
         test::Set16At(s, 0xA0 + 14, 1);
         for (uint32_t i = 0; i < 8; ++i) {
           Set32At(s, 0x10 + 8 * i, i + 1);
           Set32At(s, 0x14 + 8 * i, 0x80000050);
           Set32At(s, 0x60 + 8 * i, i + 1);
           Set32At(s, 0x64 + 8 * i, 0x800000A0);
         }
         // The lone language entry, at 0xA0 + 16, points at the data entry at 0xC0.
         Set32At(s, 0xB4, 0xC0);
         Set32At(s, 0xC0, kHandRva + 0xD0);  // 0 bytes: only the walk grows
         return s;
       },
       "revisit their own tables"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty reason marks the row that must read: the hand tree yields exactly one resource.
    if (*c.reason == '\0') {
      EXPECT_EQ(ReadResources(c.bytes(), kHandRva).size(), 1u);
      continue;
    }
    ExpectFailure([&] { ReadResources(c.bytes(), kHandRva); }, c.reason);
  }
}

// ------------------------------------------------------------- icons

TEST(IconFile, ReadsBitmapAndPngFramesWithTheirOwnSizes) {
  // A 48-pixel PNG frame sits between two bitmap frames, and the third of them is 4 bits a pixel.
  const Bytes png = Png(48, PngRows(48, 0x11223344));
  const std::vector<IconFrame> frames = ReadIconFile(test::IconFile({Bitmap(16), png, Bitmap(32, 0, 4)}), "a.ico");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(FrameInWords(frames[0]), "16 px 32-bit");
  EXPECT_EQ(FrameInWords(frames[1]), "48 px PNG");
  EXPECT_EQ(FrameInWords(frames[2]), "32 px 4-bit");
  // PNG frames are kept byte for byte.
  EXPECT_EQ(frames[1].data, png);
  // A 16 px 32-bit frame holds a 40-byte header, 16 * 16 * 4 colour bytes and a 1-bit mask of 16
  // rows, each padded to 4 bytes: 1128 in all.
  EXPECT_EQ(frames[0].data.size(), 40 + 16 * 16 * 4 + 16 * 4u);
}

TEST(IconFile, RefusesWhatIsNoIconFile) {
  const auto file = [](std::function<void(Bytes&)> change) {
    return [change] {
      Bytes ico = test::IconFile({Bitmap(16)});
      change(ico);
      return ico;
    };
  };
  // Offsets follow the icon file's layout: a 6-byte header with its image count at 4, 16-byte
  // directory entries from 6 with the byte count at 6 + 8, and the first image at 22. Bitmap
  // fields sit at 22 + 8 (height, stored doubled, so 32 for 16 px), 22 + 14 (bits a pixel) and 22
  // + 16 (compression).
  const std::vector<BadInput> cases = {
      {"empty", [] { return Bytes(); }, "no icon file"},
      {"a cursor (type 2)", file([](Bytes& b) { b[2] = 2; }), "no icon file"},
      {"no images", file([](Bytes& b) { b[4] = 0; }), "holds no image"},
      {"directory cut short", file([](Bytes& b) { b[4] = 200; }), "ends inside its directory of 200 images"},
      {"image past the end", file([](Bytes& b) { Set32At(b, 6 + 8, 100000); }), "lies outside the file"},
      {"image of 0 bytes", file([](Bytes& b) { Set32At(b, 6 + 8, 0); }), "lies outside the file"},
      {"bitmap header too short", file([](Bytes& b) { Set32At(b, 22, 12); }), "neither PNG nor a bitmap"},
      {"bitmap height not doubled", file([](Bytes& b) { Set32At(b, 22 + 8, 17); }), "which no icon is"},
      {"bitmap RLE-compressed", file([](Bytes& b) { Set32At(b, 22 + 16, 1); }), "compressed or has"},
      {"bitmap of 7 bits a pixel", file([](Bytes& b) { test::Set16At(b, 22 + 14, 7); }), "compressed or has 7 bits"},
      {"bitmap cut short",
       file([](Bytes& b) {
         // The directory claims 100 bytes and the file ends right after them, so the image lies
         // inside the file but is shorter than the 1128 bytes its header needs.
         Set32At(b, 6 + 8, 100);
         b.resize(22 + 100);
       }),
       "takes 100 bytes of the 1128"},
      {"PNG without its header chunk",
       [] {
         // The chunk type sits 12 bytes into the PNG, after the 8-byte signature and the 4-byte
         // length.
         Bytes ico = test::IconFile({Png(16, PngRows(16, 0))});
         ico[22 + 12] = 'X';  // "IHDR" becomes "XHDR"
         return ico;
       },
       "without a header chunk"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    // Every message starts with the file name given to ReadIconFile; that prefix is checked apart
    // from the row's reason.
    ExpectFailure([&] { ReadIconFile(c.bytes(), "a.ico"); }, "a.ico: ");
    ExpectFailure([&] { ReadIconFile(c.bytes(), "a.ico"); }, c.reason);
  }
}

TEST(IconFile, GroupDirectoryNamesEachImageById) {
  const std::vector<IconFrame> frames = {FrameOf(Bitmap(16)), FrameOf(Png(32, PngRows(32, 0)))};
  // Ids count up from the given first id, one for each frame in order.
  const Bytes group = GroupIconDirectory(frames, 7);
  // A 6-byte header plus one 14-byte entry per frame; each entry ends in a 2-byte id.
  EXPECT_EQ(group.size(), 6 + 2 * 14u);
  EXPECT_EQ(GroupIconIds(group), (std::vector<uint16_t>{7, 8}));
  EXPECT_EQ(group[6], 16);                                  // width
  // Each entry records its image's byte count 8 bytes in.
  EXPECT_EQ(Get32(&group[6 + 8]), frames[0].data.size());   // bytes in the image
  // The second entry starts at 6 + 14 = 20.
  EXPECT_EQ(group[20], 32);
  // Dropping one byte cuts off part of the last entry's id.
  ExpectFailure([&] { GroupIconIds(Bytes(group.begin(), group.end() - 1)); }, "ends inside its directory");
}

// The image data of a PNG, inflated.
Bytes PngPixels(const Bytes& png) {
  // Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, its data
  // and a 4-byte CRC, hence 12 + length. The data of every IDAT chunk is joined, and the loop
  // stops once fewer than 12 bytes remain.
  Bytes idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = static_cast<uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  // The 1 MiB buffer bounds what uncompress may write; it sets size to the bytes actually written,
  // and the resize keeps only those.
  Bytes raw(1 << 20);
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
  raw.resize(size);
  return raw;
}

TEST(IconFile, RecompressedPngKeepsItsPicturesAndLosesItsNotes) {
  // Stored (level 0), so the pixels 50 4B 03 04 stand in the file as they are.
  const Bytes rows = PngRows(16, 0x504B0304);
  // A tEXt note holding the same four bytes, and a gAMA chunk, sit beside the image data; the
  // rewritten file must drop the note and keep gAMA.
  const Bytes png = Png(16, rows, 0, {{"tEXt", test::Text("Comment\0PK\x03\x04")}, {"gAMA", Bytes{0, 1, 0x86, 0xA0}}});
  const Bytes again = RecompressPng(png, 9);
  EXPECT_EQ(PngPixels(again), rows);
  // At level 9 the stored rows deflate, so the file shrinks.
  EXPECT_LT(again.size(), png.size());
  const std::string text(again.begin(), again.end());
  EXPECT_EQ(text.find("tEXt"), std::string::npos);
  EXPECT_NE(text.find("gAMA"), std::string::npos);
  // Neither the deflated pixels nor the dropped note may leave those four bytes anywhere in the
  // output.
  EXPECT_EQ(text.find("PK\x03\x04"), std::string::npos);
  EXPECT_EQ(FrameInWords(FrameOf(again)), "16 px PNG");

  // Offset 8 + 8 + 3 skips the signature and IHDR's length and type, landing in its width field.
  Bytes damaged = png;
  damaged[8 + 8 + 3] ^= 1;  // inside IHDR: its CRC no longer matches
  ExpectFailure([&] { RecompressPng(damaged, 9); }, "IHDR is damaged");
  // Cutting 20 bytes from the end leaves a chunk whose declared length runs past the data.
  Bytes cut(png.begin(), png.end() - 20);
  ExpectFailure([&] { RecompressPng(cut, 9); }, "ends inside a chunk");
}

// ------------------------------------------------------------- version

TEST(VersionInfo, BuiltResourceReadsBack) {
  VersionInfo in;
  // The strings include characters outside ASCII and an ampersand, and 65535 is the largest value
  // a 16-bit part holds, so the round trip covers both edges.
  in.fileVersion = {1, 2, 3, 4};
  in.productVersion = {65535, 0, 7, 0};
  in.strings = {{"CompanyName", "Gr\u00fc\u00dfe & S\u00f6hne"}, {"FileDescription", "x"}, {"ProductVersion", "1.2 beta"}};
  const Bytes resource = BuildVersionInfo(in);
  // Blocks end on 4-byte boundaries, and the root's 16-bit length at offset 0 counts the whole
  // resource.
  EXPECT_EQ(resource.size() % 4, 0u);
  EXPECT_EQ(Get16(&resource[0]), resource.size());
  EXPECT_EQ(Get32(&resource[40]), 0xFEEF04BD);  // the fixed part, after "VS_VERSION_INFO" and padding
  const VersionInfo out = ReadVersionInfo(resource);
  EXPECT_EQ(out.fileVersion, in.fileVersion);
  EXPECT_EQ(out.productVersion, in.productVersion);
  EXPECT_EQ(out.strings, in.strings);
  EXPECT_EQ(VersionNumbersInWords(out.productVersion), "65535.0.7.0");

  // A cut at 60 ends inside the 52-byte fixed part that starts at 40, while the root still claims
  // the full length. Zeroing byte 40 breaks the fixed part's signature. A root length of 20 leaves
  // 14 bytes, 7 UTF-16 units, after the 6-byte header, too few for the key and its terminator.
  const std::vector<BadInput> cases = {
      {"cut inside the fixed part", [&] { return Bytes(resource.begin(), resource.begin() + 60); }, "block longer than its parent"},
      {"no fixed part's signature",
       [&] {
         Bytes b = resource;
         b[40] = 0;
         return b;
       },
       "lacks its fixed part"},
      {"key without its end",
       [&] {
         Bytes b = resource;
         test::Set16At(b, 0, 20);
         return b;
       },
       "key without its end"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure([&] { ReadVersionInfo(c.bytes()); }, c.reason);
  }
}

TEST(VersionInfo, VersionNumbersFromText) {
  // With whole set, the entire text must be version numbers; otherwise only a leading run of them
  // is read.
  struct Row {
    const char* text;
    bool whole;
    std::optional<VersionNumbers> numbers;
  };
  // Missing parts become 0, each part must fit 16 bits (65535 passes, 65536 fails), and at most
  // four parts are taken. A trailing dot fails a whole read. A text that starts without a number,
  // like "v2" or "", yields nothing in either mode, and so does a number too large to hold.
  const std::vector<Row> rows = {
      {"1.2.3.4", true, VersionNumbers{1, 2, 3, 4}},
      {"7", true, VersionNumbers{7, 0, 0, 0}},
      {"0.65535", true, VersionNumbers{0, 65535, 0, 0}},
      {"1.65536", true, std::nullopt},
      {"1.2.3.4.5", true, std::nullopt},
      {"1.2.3.4.5", false, VersionNumbers{1, 2, 3, 4}},
      {"2.1 beta", true, std::nullopt},
      {"2.1 beta", false, VersionNumbers{2, 1, 0, 0}},
      {"2.", true, std::nullopt},
      {"v2", false, std::nullopt},
      {"", false, std::nullopt},
      {"99999999999999999999", false, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + (r.whole ? " (whole)" : " (start)"));
    EXPECT_EQ(ParseVersionNumbers(r.text, r.whole), r.numbers);
  }
}

// ------------------------------------------------------------- elevation

TEST(Elevation, ExecutionLevelIsReplacedInTheRoomBehindIt) {
  struct Row {
    const char* name;
    std::string manifest;
    const char* level;
    std::string expected;
  };
  const std::string element = "<requestedExecutionLevel ";
  // "asInvoker" with 12 spaces after its quote and "requireAdministrator" with one take the same
  // 22 characters, so the level swaps in place both ways. With no spare blanks, the manifest grows
  // by the difference.
  const std::vector<Row> rows = {
      {"the stub's manifest, elevated", element + "level=\"asInvoker\"            uiAccess=\"false\"/>",
       kRequireAdministrator, element + "level=\"requireAdministrator\" uiAccess=\"false\"/>"},
      {"and back", element + "level=\"requireAdministrator\" uiAccess=\"false\"/>", kAsInvoker,
       element + "level=\"asInvoker\"            uiAccess=\"false\"/>"},
      {"no room: the manifest grows", element + "level=\"asInvoker\" uiAccess=\"false\"/>", kRequireAdministrator,
       element + "level=\"requireAdministrator\" uiAccess=\"false\"/>"},
      {"last attribute, single quotes, blanks around =", element + "uiAccess='false' level = 'asInvoker'/>",
       "highestAvailable", element + "uiAccess='false' level = 'highestAvailable'/>"},
      {"an attribute ending in level is not it", element + "xlevel=\"a\" level=\"asInvoker\"/>", kRequireAdministrator,
       element + "xlevel=\"a\" level=\"requireAdministrator\"/>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes out = WithExecutionLevel(test::Text(r.manifest), r.level);
    EXPECT_EQ(std::string(out.begin(), out.end()), r.expected);
    // ExecutionLevel reads back the value just written.
    EXPECT_EQ(ExecutionLevel(out), r.level);
  }
  // Without a requestedExecutionLevel element, ExecutionLevel gives an empty string.
  EXPECT_EQ(ExecutionLevel(test::Text("<assembly/>")), "");
  // With no element, or a level value missing its closing quote, there is nothing to replace, and
  // the writer throws.
  ExpectFailure([] { WithExecutionLevel(test::Text("<assembly/>"), kAsInvoker); }, "asks for no execution level");
  ExpectFailure([&] { WithExecutionLevel(test::Text(element + "level=\"asInvoker/>"), kAsInvoker); },
                "asks for no execution level");
}

TEST(Elevation, FoldersThatTakeAdministratorRights) {
  // Case and slash style do not matter. Program Files, Program Files (x86) and Windows on C:, and
  // any drive's root, need rights. ".." segments are resolved, and going above the root stays at
  // the root. "Program Files Tools" is another folder, and Program Files on D: is not checked.
  // Drive-relative, relative, UNC and empty paths give false.
  const std::vector<std::pair<const char*, bool>> rows = {
      {"C:\\Program Files\\Tool", true},
      {"c:/program files/tool", true},
      {"C:\\PROGRAM FILES (X86)\\Tool", true},
      {"C:\\Windows\\Temp\\x", true},
      {"C:\\", true},
      {"D:\\", true},
      {"D:\\.", true},
      {"C:\\Tool\\..\\Windows", true},
      {"C:\\Users\\..\\..\\Program Files", true},
      {"C:\\Program Files Tools", false},
      {"C:\\Tool", false},
      {"D:\\Program Files\\Tool", false},
      {"C:", false},  // the current folder on C:
      {"C:Program Files", false},
      {"Program Files", false},
      {"\\\\server\\share", false},
      {"><", false},
      {"", false},
  };
  for (const auto& [dir, needs] : rows) {
    SCOPED_TRACE(dir);
    EXPECT_EQ(FolderNeedsAdministrator(dir), needs);
    // A warning appears exactly when the folder needs rights and the level is asInvoker or empty;
    // requireAdministrator never warns.
    EXPECT_EQ(ElevationWarning(dir, kAsInvoker).empty(), !needs);
    EXPECT_EQ(ElevationWarning(dir, "").empty(), !needs);
    EXPECT_EQ(ElevationWarning(dir, kRequireAdministrator), "");
  }
  // The warning names the --elevate option.
  EXPECT_NE(ElevationWarning("C:\\Program Files\\Tool", kAsInvoker).find("--elevate"), std::string::npos);
}

}  // namespace
}  // namespace qelp
