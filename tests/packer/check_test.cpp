// `check` on hand-built packages: one row per fault, with the words the
// report must hold; and `list` on one package.
#include <gtest/gtest.h>

#include <functional>

#include "inspect.h"
#include "zip_builder.h"

namespace qelp {
namespace {

using test::Append;
using test::Record;
using test::Stored;
using test::WithHeader;

// The archive's start when a header is present; the expected offsets 38656 and 38658 below are
// kBase and kBase + 2.
constexpr uint32_t kBase = StubSize + PackageHeaderSize;

// Records laid out from kBase with the default header in front, the layout most rows share.
Bytes Packaged(const std::vector<Record>& records) { return WithHeader(test::Archive(records, kBase)); }

Record Named(const std::string& name) { return Stored(name, "content"); }

struct CheckCase {
  const char* name;
  std::function<Bytes()> package;
  std::vector<std::string> problems;  // a part of each expected line, in order
};

// Built once; each package is a function, so a row's bytes are made only when the test runs it.
const std::vector<CheckCase>& Cases() {
  static const std::vector<CheckCase> cases = {
      {"a sound package", [] { return Packaged({Named("a.txt"), Named("dir/b.txt")}); }, {}},
      {"a sound archive right behind the stub, offsets from the archive's start",
       [] { return test::Package(nullptr, test::Archive({Named("a"), Named("b")}, 0)); }, {}},
      {"encrypted, check byte from the time, signed descriptor (zip -P)",
       [] {
         Record r = Named("secret");
         // The flags zip -P sets; the empty expectation also shows the walk still reaches "next"
         // behind the 19 data bytes, or a count line would appear.
         r.flags = EntryEncrypted | EntryHasDescriptor;
         r.data = Bytes(19, 0x42);  // not decryptable here: data is not verified
         r.compressedSize = 19;
         return Packaged({r, Named("next")});
       },
       {}},
      {"shorter than the stub", [] { return Bytes(1000, 0); }, {"shorter than the " + std::to_string(StubSize) + "-byte stub"}},
      {"header texts overrun the block",
       [] {
         Bytes header = test::DefaultHeader();
         // Bytes 4 and 5 are the caption and directory lengths: 200 + 100 = 300, more than the
         // block holds after its magic, flags byte and three length bytes.
         header[4] = 200;
         header[5] = 100;
         return test::Package(&header, test::Archive({Named("a")}, kBase));
       },
       {"texts take 300 bytes"}},
      {"nothing at the archive's start",
       [] {
         // Two zero bytes where the first local header should start, with the archive's offsets
         // moved by 2 so the central directory still points at the real header; the walk stops on
         // these zeros and the two bytes after them.
         Bytes archive = {0, 0};
         Append(archive, test::Archive({Named("a")}, kBase + 2));
         return WithHeader(archive);
       },
       {"no entry at the archive's start", "the walk stops at bytes 00 00 50 4B", "the stub walks 0 entries; the central directory lists 1",
        "entry 'a' at offset 38658 is none the stub walks"}},
      {"deflated entry claiming 4 GiB from three bytes",
       [] {
         Record r = Named("bomb");
         r.method = MethodDeflated;
         r.data = {0x03, 0x00};  // an empty final fixed block
         r.compressedSize = 2;
         // 0xFFFFFFF0 bytes claimed against an empty output: check must decode the data and find
         // it short instead of trusting the header's size.
         r.uncompressedSize = 0xFFFFFFF0;
         return Packaged({r});
       },
       {"inflates to less than its size"}},
      {"method BZIP2",
       [] {
         Record r = Named("a");
         // 12 is the ZIP method number of BZIP2, which the report names.
         r.method = 12;
         return Packaged({r});
       },
       {"compressed with BZIP2"}},
      {"AES",
       [] {
         Record r = Named("a");
         // Method 99 together with the encryption flag is ZIP's mark for AES encryption.
         r.method = 99;
         r.flags = EntryEncrypted;
         return Packaged({r});
       },
       {"AES"}},
      // The stub makes a folder entry's folder; a name like a folder's that
      // holds data is no folder entry and no file name either.
      {"folder entry", [] { return Packaged({Stored("dir/", ""), Named("dir/a")}); }, {}},
      {"folder name with data", [] { return Packaged({Stored("dir/", "data"), Named("dir/a")}); },
       {"is a directory entry"}},
      {"climbs out", [] { return Packaged({Named("../evil.exe")}); }, {"'..'"}},
      {"absolute", [] { return Packaged({Named("/etc/x")}); }, {"absolute path"}},
      {"drive", [] { return Packaged({Named("C:\\x.bat")}); }, {"drive"}},
      {"device", [] { return Packaged({Named("dir/NUL.txt")}); }, {"device NUL"}},
      {"256-byte name", [] { return Packaged({Named(std::string(256, 'n'))}); }, {"256 bytes long"}},
      {"name with NUL", [] { return Packaged({Named(std::string("a\0.exe", 6))}); }, {"NUL byte"}},
      {"empty name",
       [] { return Packaged({Named("a"), Named(""), Named("c")}); },
       {"empty name", "walks 1 entries; the central directory lists 3", "'' at offset", "'c' at offset"}},
      {"same file on Windows", [] { return Packaged({Named("Read.me"), Named("READ.ME")}); }, {"same file"}},
      {"CRC-32 does not match the data",
       [] {
         Record r = Named("a");
         // One flipped bit: the data and sizes stay right, only the stored CRC-32 is wrong.
         r.crc ^= 1;
         return Packaged({r});
       },
       {"does not match its CRC-32"}},
      {"sizes only in the data descriptor (zip -fd, streamed zip)",
       [] {
         Record a = Named("a");
         a.flags = EntryHasDescriptor;
         // The local header gets CRC-32 and packed size 0, as a streamed writer leaves them, while
         // the descriptor and the central header carry a's real values; the walk cannot go on from
         // a's header, so b goes unwalked.
         Record local = a;
         local.crc = local.compressedSize = 0;
         Bytes archive = test::LocalHeader(local);
         Append(archive, test::Descriptor(a, true));
         // b's offset in the file, taken before its header is appended.
         const uint32_t second = static_cast<uint32_t>(kBase + archive.size());
         Append(archive, test::LocalHeader(Named("b")));
         Bytes central = test::CentralHeader(a, kBase);
         Append(central, test::CentralHeader(Named("b"), second));
         // Taken before the directory is appended, so it is the directory's own start, which the
         // end record names.
         const uint32_t centralAt = static_cast<uint32_t>(kBase + archive.size());
         Append(archive, central);
         Append(archive, test::EndRecord(2, central.size(), centralAt));
         return WithHeader(archive);
       },
       {"leaves its CRC-32 and sizes to a data descriptor", "walk stops at bytes", "walks 1 entries; the central directory lists 2",
        "'b' at offset"}},
      {"local and central headers disagree",
       [] {
         Record r = Named("a");
         Bytes archive = test::LocalHeader(r);
         // Changed after the local header is written, so the data matches the local CRC-32 and
         // only the central header differs.
         r.crc ^= 0x100;
         Bytes central = test::CentralHeader(r, kBase);
         const uint32_t centralAt = static_cast<uint32_t>(kBase + archive.size());
         Append(archive, central);
         Append(archive, test::EndRecord(1, central.size(), centralAt));
         return WithHeader(archive);
       },
       {"its local header gives another CRC-32 than the central directory"}},
      {"an entry only the stub sees (00 00 00 50)",
       [] {
         Record hidden = Named("hidden.exe");
         // A local header with the other signature the stub accepts; no central directory entry
         // lists it, and the archive of "shown" starts right behind it with offsets to match.
         hidden.signature = AlternateHeaderSignature;
         Bytes archive = test::LocalHeader(hidden);
         Append(archive, test::Archive({Named("shown")}, static_cast<uint32_t>(kBase + archive.size())));
         return WithHeader(archive);
       },
       {"walks 2 entries; the central directory lists 1", "'hidden.exe' at offset 38656 is missing from the central directory"}},
      {"no central directory",
       [] { return WithHeader(test::LocalHeader(Named("a"))); },
       {"the walk stops at the end of the file", "no end of central directory record"}},
  };
  return cases;
}

TEST(Check, ReportsWhatTheStubCannotHandle) {
  for (const CheckCase& c : Cases()) {
    // Each package is read from memory and reported under the name p.exe.
    const std::vector<std::string> problems = CheckPackage(MemorySource(c.package()), "p.exe");
    std::string all;
    for (const std::string& p : problems) all += "\n  " + p;
    // The count is checked apart, so an extra problem fails the row even when every expected part
    // is found.
    EXPECT_EQ(problems.size(), c.problems.size()) << c.name << ":" << all;
    for (size_t i = 0; i < problems.size() && i < c.problems.size(); ++i)
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << c.name << ":" << all;
  }
}

// One run command and the entries' names in, the warning lines that must come out.
struct WarningCase {
  const char* name;
  std::string run;                 // Windows-1252
  std::vector<std::string> names;  // of the entries, Windows-1252
  std::vector<std::string> lines;  // a part of each expected line, in order
};

TEST(Warnings, RunCommandsThatMisleadAndNamesOnlyCodePage1252SpellsRight) {
  const std::vector<std::string> names = {"setup.exe", "docs/readme.txt", "bin/tool.exe"};
  // In these commands >< stands for the target folder and | parts the program from its parameters;
  // a first word starting with >< that names nothing in the package, a >< right before a quote and
  // >< passed to a batch file each draw a line. Names outside ASCII draw one note, showing the
  // first such name converted to UTF-8.
  const WarningCase cases[] = {
      {"no run command", "", names, {}},
      {"a program in the package", "><setup.exe|/s", names, {}},
      {"in a folder of the package, another case and separator", "><BIN\\Tool.EXE", names, {}},
      {"a folder of the package", "><docs", names, {}},
      {"the target folder itself", "><", names, {}},
      {"a program of the system", "notepad.exe|><docs\\readme.txt", names, {}},
      {"a program not in the package", "><install.exe|/s", names,
       {"starts '><install.exe', and 'install.exe' is not in the package"}},
      {"a quote right behind the target folder", "><setup.exe|/dir=\"><\"", names, {"right before a quote"}},
      {"the target folder as the program's own quoted path", "\"><setup.exe\"", names, {}},
      {"the target folder passed to a batch file", "><bin\\run.CMD|\"><.\"", {"bin/run.cmd"},
       {"to the batch file '><bin\\run.CMD'"}},
      {"a batch file with other parameters", "><go.bat|/quiet", {"go.bat"}, {}},
      {"both", "><missing.bat|\"><\"", names,
       {"'missing.bat' is not in the package", "right before a quote", "batch file"}},
      {"names outside ASCII, once", "", {"a.txt", "\xC4rger.txt", "\xD6l.txt"},
       {"note: entry names such as '\xC3\x84rger.txt' hold letters outside ASCII, which only the ANSI code page 1252"}},
  };
  for (const WarningCase& c : cases) {
    HeaderSettings settings;
    // Only the run command is set; the other settings keep HeaderSettings' defaults.
    settings.run = c.run;
    const std::vector<std::string> got = Warnings(settings, c.names);
    std::string all;
    for (const std::string& line : got) all += "\n  " + line;
    EXPECT_EQ(got.size(), c.lines.size()) << c.name << ":" << all;
    for (size_t i = 0; i < got.size() && i < c.lines.size(); ++i)
      EXPECT_NE(got[i].find(c.lines[i]), std::string::npos) << c.name << ":" << all;
  }
}

TEST(List, SettingsInWordsAndEntriesInWalkOrder) {
  HeaderSettings s;
  s.caption = "Demo \xC4";
  s.dir = TempDirToken;
  s.run = "><setup.exe|/s";
  s.offerSelection = false;
  s.overwrite = Overwrite::Never;
  // The header goes through BuildHeader, so the listing reads settings back from the real header
  // format: the caption's Windows-1252 byte C4 must come out as UTF-8 C3 84, and the directory
  // token as the temporary folder.
  const auto block = BuildHeader(s);
  const Bytes header(block.begin(), block.end());
  Record enc = Named("z/enc");
  enc.flags = EntryEncrypted;
  // Entry a\x01 holds a control byte, which the listing must show escaped as a\x01; z/enc carries
  // the encryption flag, shown as yes in its row.
  const std::string text =
      ListPackage(MemorySource(test::Package(&header, test::Archive({Named("b"), enc, Named("a\x01")}, kBase))), "p");
  for (const char* part : {"Caption:          \"Demo \xC3\x84\"", "the temporary folder", "\"><setup.exe\" with parameters \"/s\"",
                           "File selection:   not offered", "starting at never", "yes        z/enc", "a\\x01",
                           "3 entries", "central directory"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // Entries are listed in walk order: b, written first, comes before z/enc.
  EXPECT_LT(text.find(" b\n"), text.find("z/enc"));
}

}  // namespace
}  // namespace qelp
