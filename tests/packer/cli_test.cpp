// qelp-pack as a user runs it: each bad input is one row, and every row
// must fail with the reason on stderr, leave OUT as it was and leave no
// temporary file behind; each use that works is a row of commands and
// what they print.
//
// One table, both binaries: the Linux qelp-pack, and qelp-pack.exe under
// Wine when QELP_PACK_EXE names it (tests/packer/under_wine.py runs this
// program so, inside a Wine session). A row that cannot apply on one side
// says why, and is skipped there by name. In arguments and messages,
// {/} is the separator qelp-pack puts between a folder it was given and
// the names inside it ('\' on Windows), {null} the system's null device,
// and {fifo} what a FIFO is called (Wine shows a Linux FIFO as a pipe).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <functional>
#include <sstream>

#include "zip_builder.h"

namespace qelp {
namespace {

using test::Record;
using test::Stored;

// The binary under test.
struct Binary {
  // A shell command prefix with the path already single-quoted: the Linux binary alone, or wine
  // with the .exe.
  std::string command;
  // True under Wine; it picks the separator, null device and FIFO words, and which rows are
  // skipped.
  bool windows = false;
};

const Binary& Tested() {
  // Chosen once per process: a non-empty QELP_PACK_EXE selects the .exe under wine, otherwise the
  // QELP_PACK_BIN path fixed at build time.
  static const Binary binary = [] {
    const char* exe = std::getenv("QELP_PACK_EXE");
    if (exe && *exe) return Binary{"wine '" + std::string(exe) + "'", true};
    return Binary{"'" QELP_PACK_BIN "'", false};
  }();
  return binary;
}

// `text` with the placeholders of the side under test filled in.
std::string ForSide(std::string text) {
  const bool windows = Tested().windows;
  const std::pair<const char*, const char*> words[] = {
      {"{/}", windows ? "\\" : "/"},
      {"{null}", windows ? "NUL" : "/dev/null"},
      {"{fifo}", windows ? "a pipe" : "a FIFO"},
  };
  for (const auto& [placeholder, word] : words) {
    // Each replacement rescans from the start, and no replacement word holds a brace, so the loop
    // ends. On Windows "in{/}link" becomes "in\link" and "{null}: neither" becomes "NUL: neither".
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;) text.replace(at, std::strlen(placeholder), word);
  }
  return text;
}

// Why a row does not apply to the side under test; empty when it does.
struct Sides {
  const char* notOnLinux = nullptr;
  const char* notOnWindows = nullptr;
  // Null means the row applies to this side.
  const char* WhyNot() const { return Tested().windows ? notOnWindows : notOnLinux; }
  // Whether the row `name` is skipped on this side; it says so and why.
  bool SkipsHere(const char* name) const {
    // Prints the reason, so a skipped row shows in the test's output instead of passing silently.
    if (!WhyNot()) return false;
    std::printf("skipping '%s': %s\n", name, WhyNot());
    return true;
  }
};

class Sandbox {
 public:
  // Every sandbox starts with a stub of exactly StubSize bytes of 'S' and one 10-byte input
  // in/a.txt; that is where summaries such as "1 files, 10 bytes" and, with a 5000-byte b.txt
  // added, "2 files, 5010 bytes" come from.
  Sandbox() {
    char pattern[] = "/tmp/qelp-pack-cli-XXXXXX";
    // mkdtemp replaces the Xs in place and returns that same buffer, so it is copied into dir_
    // before the array goes out of scope.
    dir_ = mkdtemp(pattern);
    Write("stub.exe", std::string(StubSize, 'S'));
    Write("in/a.txt", "some text\n");
  }
  // Removes the sandbox with everything a row made in it, FIFOs and links included.
  ~Sandbox() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    const std::string path = Path(name);
    // Creates the parent folders first, so one call writes in/sub/b.txt; writing out.exe/x is how
    // rows make out.exe a folder.
    std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str());
    std::ofstream(path, std::ios::binary) << content;
  }
  void WriteBytes(const std::string& name, const Bytes& b) const { Write(name, std::string(b.begin(), b.end())); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // F_OK asks only whether the path exists; a link is followed, so a dangling one counts as
  // absent.
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
  // Files whose names show they were the packer's temporary files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    // Searches the whole sandbox for names holding .tmp-; each found path keeps its newline, and
    // an empty vector means nothing was left.
    std::unique_ptr<FILE, int (*)(FILE*)> list(popen(("find '" + dir_ + "' -name '*.tmp-*'").c_str(), "r"), pclose);
    char line[4096];
    while (fgets(line, sizeof line, list.get())) found.push_back(line);
    return found;
  }

  // Runs qelp-pack in the sandbox; {} in an argument stands for the sandbox.
  // A run that hangs is ended after a while and fails with exit code 124.
  int Run(const std::vector<std::string>& args, std::string* err, std::string* out = nullptr) const {
    // Runs from inside the sandbox, so relative arguments such as in or out.exe resolve there;
    // timeout ends a hanging run after 20 seconds.
    std::string command = "cd '" + dir_ + "' && timeout 20 " + Tested().command;
    for (std::string a : args) {
      // {} is filled in before the side's placeholders, then the whole argument is single-quoted,
      // so the shell passes spaces, backslashes and control bytes on as they are.
      for (size_t at; (at = a.find("{}")) != std::string::npos;) a.replace(at, 2, dir_);
      command += " '" + ForSide(a) + "'";
    }
    // No terminal on stdin, so anything that would prompt must refuse; stdout and stderr land in
    // files inside the sandbox and are read back below.
    command += " </dev/null >'" + dir_ + "/stdout.txt' 2>'" + dir_ + "/stderr.txt'";
    const int status = std::system(command.c_str());
    *err = Read("stderr.txt");
    if (out) *out = Read("stdout.txt");
    // The exit code of a normal exit; -1 when the shell was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string dir_;
};

// A bare .zip: offsets count from 0, as in a file on its own.
Bytes ZipOf(const std::vector<Record>& records) { return test::Archive(records, 0); }

struct Refusal {
  const char* name;
  std::function<void(const Sandbox&)> prepare;
  std::vector<std::string> args;  // after --stub stub.exe -o out.exe
  std::string message;
  // 1 for a refused input; rows about options and how they combine expect 2.
  int exitCode = 1;
  // Applies on both sides unless a reason is given.
  Sides sides = {};
};

// Skip reasons shared by rows that cannot be built on Windows.
constexpr char kNoSuchNamesOnWindows[] = "Windows names are UTF-16: each converts to UTF-8";
constexpr char kNoControlsOnWindows[] = "a Windows file name holds no control character";

// For rows that need nothing beyond the sandbox's stub and in/a.txt.
void Nothing(const Sandbox&) {}

const std::vector<Refusal>& Refusals() {
  // Args follow --stub stub.exe -o out.exe, and a row that repeats -o or --stub expects the later
  // one to count, as the messages of "output is the stub" and "stub missing" show.
  static const std::vector<Refusal> rows = {
      {"missing input", Nothing, {"in", "nope"}, "nope: cannot read: No such file or directory"},
      {"broken link inside a folder",
       [](const Sandbox& s) { symlink("gone", s.Path("in/link").c_str()); }, {"in"}, "in{/}link: cannot read", 1,
       {nullptr, "Wine leaves a Linux link whose target is gone out of a folder's listing"}},
      {"a FIFO", [](const Sandbox& s) { mkfifo(s.Path("in/fifo").c_str(), 0644); }, {"in"}, "neither a file nor a folder"},
      {"--zip: a FIFO", [](const Sandbox& s) { mkfifo(s.Path("x.zip").c_str(), 0644); }, {"--zip", "x.zip"},
       "x.zip: is {fifo}, not a regular file"},
      {"stub is a FIFO", [](const Sandbox& s) { mkfifo(s.Path("fifo.exe").c_str(), 0644); },
       {"--stub", "fifo.exe", "in"}, "fifo.exe: is {fifo}, not a regular file"},
      {"a device as an INPUT", Nothing, {"{null}"}, "{null}: neither a file nor a folder"},
      {"--zip: a device", Nothing, {"--zip", "{null}"}, "{null}: is a device, not a regular file"},
      {"stub is a device", Nothing, {"--stub", "{null}", "in"}, "{null}: is a device, not a regular file"},
      {"--zip: a folder", [](const Sandbox& s) { s.Write("x.zip/a", ""); }, {"--zip", "x.zip"},
       "x.zip: is a folder, not a regular file"},
      {"a link loop", [](const Sandbox& s) { symlink("..", s.Path("in/up").c_str()); }, {"in"}, "leads back"},
      {"output is an input", Nothing, {"-f", "-o", "in/a.txt", "in/a.txt"}, "in/a.txt: is the output file"},
      {"output exists", [](const Sandbox& s) { s.Write("out.exe", "old"); }, {"in"}, "out.exe: exists; use -f"},
      {"output is a folder", [](const Sandbox& s) { s.Write("out.exe/x", ""); }, {"in"}, "out.exe: is a folder"},
      {"output is the stub", Nothing, {"-f", "-o", "stub.exe", "in"}, "is the stub"},
      {"stub of the wrong size", [](const Sandbox& s) { s.Write("stub.exe", "MZ"); }, {"in"},
       "stub.exe: 2 bytes; the stub is exactly " + std::to_string(StubSize) + " bytes"},
      {"stub missing", Nothing, {"--stub", "none.exe", "in"}, "none.exe: cannot open"},
      {"empty password file", [](const Sandbox& s) { s.Write("pw", "\n"); }, {"--password-file", "pw", "in"},
       "the password is empty"},
      {"empty password", Nothing, {"-P", "", "in"}, "the password is empty"},
      {"password file missing", Nothing, {"--password-file", "pw", "in"}, "pw: cannot read"},
      {"password outside Windows-1252", Nothing, {"-P", "\xCE\xA9mega", "in"}, "U+03A9"},
      {"password longer than the dialog takes", Nothing, {"-P", std::string(80, 'p'), "in"}, "takes 79"},
      {"password asked without a terminal", Nothing, {"--password", "in"}, "to ask for the password on"},
      {"name outside Windows-1252", [](const Sandbox& s) { s.Write("in/\xCE\xA9.txt", ""); }, {"in"},
       "in{/}\xCE\xA9.txt: the name 'in/\xCE\xA9.txt' holds '\xCE\xA9' (U+03A9)"},
      {"name not UTF-8", [](const Sandbox& s) { s.Write("in/\xC4.txt", ""); }, {"in"}, "is not valid UTF-8", 1,
       {nullptr, kNoSuchNamesOnWindows}},
      {"name with a colon", [](const Sandbox& s) { s.Write("in/a:b.txt", ""); }, {"in"}, "holds a colon", 1,
       {nullptr, "a Windows name holds no colon (Wine shows a Linux one as another letter)"}},
      {"device name", [](const Sandbox& s) { s.Write("in/sub/con.txt", ""); }, {"in"}, "device con"},
      {"name with a backslash", [](const Sandbox& s) { s.Write("in/a\\..\\..\\x", ""); }, {"in"}, "'..'", 1,
       {nullptr, "a backslash separates folders on Windows: no name holds one"}},
      {"name ending in a dot", [](const Sandbox& s) { s.Write("in/x.", ""); }, {"in"}, "ending in a dot"},
      {"name longer than 255 bytes", [](const Sandbox& s) { s.Write("in/" + std::string(200, 'd') + "/" + std::string(60, 'f'), ""); },
       {"in"}, "bytes long (at most 255)"},
      {"two inputs, one name on Windows",
       [](const Sandbox& s) {
         // Two inputs whose paths differ only in case, which would land on one file on Windows.
         s.Write("one/Read.me", "");
         s.Write("two/READ.ME", "");
       },
       {"one/Read.me", "two/READ.ME"}, "would be the same file"},
      {"parent folder has no name", Nothing, {".."}, "has no name"},
      {"only empty folders",
       [](const Sandbox& s) { mkdir(s.Path("hollow").c_str(), 0755); }, {"hollow"}, "nothing to pack"},
      {"a file of 4 GiB",
       [](const Sandbox& s) { truncate((s.Write("in/huge", ""), s.Path("in/huge")).c_str(), int64_t{1} << 32); },
       {"in"}, "in{/}huge: 4294967296 bytes; an entry holds less than 4 GiB"},
      {"caption too long", Nothing, {"--caption", std::string(256, 'c'), "in"}, "the caption is 256 bytes"},
      {"texts overrun the header", Nothing, {"--caption", std::string(200, 'c'), "--run", std::string(50, 'r'), "in"},
       "take 250 bytes together"},
      {"caption outside Windows-1252", Nothing, {"--caption", "\xE4\xB8\xAD", "in"}, "--caption: the text holds"},
      {"--zip: not an archive", [](const Sandbox& s) { s.Write("x.zip", "no zip"); }, {"--zip", "x.zip"}, "no ZIP archive"},
      {"--zip: BZIP2",
       [](const Sandbox& s) {
         Record r = Stored("a", "x");
         // The entry's bytes are stored; only its method number, 12, says BZIP2.
         r.method = 12;
         s.WriteBytes("x.zip", ZipOf({r}));
       },
       {"--zip", "x.zip"}, "x.zip: a is compressed with BZIP2"},
      {"--zip: AES",
       [](const Sandbox& s) {
         Record r = Stored("a", "x");
         r.method = 99;
         // AES is marked by method 99 together with the encryption flag.
         r.flags = EntryEncrypted;
         s.WriteBytes("x.zip", ZipOf({r}));
       },
       {"--zip", "x.zip"}, "AES"},
      {"--zip: an entry with Zip64 sizes",
       [](const Sandbox& s) {
         Record r = Stored("a", "x");
         r.uncompressedSize = 0xFFFFFFFF;  // "in the Zip64 extra field"
         s.WriteBytes("x.zip", ZipOf({r}));
       },
       {"--zip", "x.zip"}, "has Zip64 sizes"},
      {"--zip: a name that climbs out", [](const Sandbox& s) { s.WriteBytes("x.zip", ZipOf({Stored("../x", "x")})); },
       {"--zip", "x.zip"}, "'..'"},
      {"--zip: an absolute name", [](const Sandbox& s) { s.WriteBytes("x.zip", ZipOf({Stored("/x", "x")})); },
       {"--zip", "x.zip"}, "absolute path"},
      {"--zip: encrypted already, and --password",
       [](const Sandbox& s) {
         Record r = Stored("a", "x");
         // Already flagged encrypted, so -P pw is refused for it.
         r.flags = EntryEncrypted;
         s.WriteBytes("x.zip", ZipOf({r}));
       },
       {"-P", "pw", "--zip", "x.zip"}, "encrypted already"},
      {"--zip: damaged data, found while writing",
       [](const Sandbox& s) {
         Record bad = Stored("b", "yyyy");
         bad.crc ^= 1;
         // The damaged entry follows one of 100000 bytes, so its fault shows only once writing has
         // begun; the test still requires no out.exe and no temporary file afterwards.
         s.WriteBytes("x.zip", ZipOf({Stored("a", std::string(100000, 'a')), bad}));
       },
       {"--zip", "x.zip"}, "x.zip: b: its data does not match its CRC-32"},
      {"--level 14", Nothing, {"--level", "14", "in"}, "no level from 0 to 13", 2},
      {"--zip-codepage cp850", [](const Sandbox& s) { s.WriteBytes("x.zip", ZipOf({Stored("a", "x")})); },
       {"--zip", "x.zip", "--zip-codepage", "cp850"}, "'cp850' is none of 437, 850, 1252, utf-8", 2},
      {"--zip-codepage without --zip", Nothing, {"--zip-codepage", "850", "in"}, "--zip-codepage is for --zip", 2},
      {"unknown option", Nothing, {"--frobnicate", "in"}, "unknown option --frobnicate", 2},
      {"--dir with --temp-dir", Nothing, {"--dir", "C:\\x", "--temp-dir", "in"}, "exclude each other", 2},
      {"--zip with INPUTs", [](const Sandbox& s) { s.WriteBytes("x.zip", ZipOf({Stored("a", "x")})); },
       {"--zip", "x.zip", "in"}, "without INPUTs", 2},
      {"two password sources", Nothing, {"-P", "a", "--password", "in"}, "one way only", 2},
      {"--sign-key without --sign-cert", Nothing, {"--sign-key", "k.pem", "in"}, "needs its certificate", 2},
      {"--sign-command with --sign-cert", Nothing, {"--sign-command", "true", "--sign-cert", "c.pem", "in"},
       "signs on its own", 2},
      {"--timestamp without --sign-cert", Nothing, {"--timestamp", "http://ts.invalid", "in"}, "need --sign-cert", 2},
      {"two key password sources", Nothing,
       {"--sign-cert", "c.p12", "--sign-password", "--sign-password-file", "pw", "in"}, "one way only", 2},
  };
  return rows;
}

TEST(Cli, RefusesBadInputLeavingNothingBehind) {
  for (const Refusal& row : Refusals()) {
    if (row.sides.SkipsHere(row.name)) continue;
    Sandbox sandbox;
    row.prepare(sandbox);
    // Records whether out.exe existed and what it held, so a refusal can be shown to leave it
    // exactly as it was.
    const bool outExisted = sandbox.Exists("out.exe");
    const std::string before = outExisted ? sandbox.Read("out.exe") : "";
    std::vector<std::string> args = {"--stub", "stub.exe", "-o", "out.exe"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    std::string err;
    const int code = sandbox.Run(args, &err);
    EXPECT_EQ(code, row.exitCode) << row.name << "\n" << err;
    // The message is searched for after the side's placeholders are filled in, so one text serves
    // both binaries.
    EXPECT_NE(err.find(ForSide(row.message)), std::string::npos) << row.name << ": stderr is\n" << err;
    // Existence first, then content, must match what was there before the run.
    EXPECT_EQ(sandbox.Exists("out.exe"), outExisted) << row.name;
    if (outExisted) EXPECT_EQ(sandbox.Read("out.exe"), before) << row.name;
    // No temporary file may survive a refusal, not even one made before a fault found late in
    // writing.
    EXPECT_EQ(sandbox.Leftovers(), std::vector<std::string>{}) << row.name;
  }
}

// Uses that work: each row is a few commands in one sandbox, each with the
// exit code it must end with and a piece of what it prints.
struct Step {
  std::vector<std::string> args;
  // An empty expected text matches any output, since find of an empty string returns 0; such steps
  // check only the exit code.
  std::string expected;  // in stdout or stderr
  int exitCode = 0;
};

struct Use {
  const char* name;
  std::function<void(const Sandbox&)> prepare;
  std::vector<Step> steps;
  Sides sides = {};
};

const std::string kUnicodeFolder = "D\xC3\xA4ten \xC5\xBE\xE6\x97\xA5";  // "Däten ž日": outside any ANSI code page
// Used as folder, file and output names to show that names outside the ANSI code page reach the
// packer from the command line and come back unchanged in list and test.
const std::string kUnicodeFile = "\xC3\x9C" "bersicht.txt";                 // "Übersicht.txt"

const std::vector<Use>& Uses() {
  // Steps share one sandbox, so later steps read what earlier ones built. In the password row the
  // file's text ends in a newline and -P gives it without one, yet the same password file decodes
  // both packages, so the newline is not part of the password; test without a password exits 1
  // naming in/a.txt.
  static const std::vector<Use> rows = {
      {"build, list, check, test",
       [](const Sandbox& s) { s.Write("in/sub/b.txt", std::string(5000, 'b')); },
       {{{"--stub", "stub.exe", "-o", "out.exe", "in"}, "out.exe: 2 files, 5010 bytes"},
        {{"list", "out.exe"}, "in/sub/b.txt"},
        {{"check", "out.exe"}, "out.exe: the stub can extract every entry"},
        {{"test", "out.exe"}, "out.exe: 2 entries, 5010 bytes: all decode to their sizes and CRC-32s"}}},
      {"DIR/. stores the contents at the top", Nothing,
       {{{"--stub", "stub.exe", "-o", "out.exe", "-q", "in/."}, ""}, {{"list", "out.exe"}, " a.txt\n"}}},
      {"--zip wraps an archive",
       [](const Sandbox& s) { s.WriteBytes("x.zip", ZipOf({Stored("dir/z.txt", "zipped")})); },
       {{{"--stub", "stub.exe", "-o", "out.exe", "--zip", "x.zip"}, "out.exe: 1 files, 6 bytes"},
        {{"test", "out.exe"}, "all decode"}}},
      {"passwords: -P, a file, and test without one",
       [](const Sandbox& s) { s.Write("pw.txt", "Schl\xC3\xBCssel\n"); },
       {{{"--stub", "stub.exe", "-o", "out.exe", "-q", "--password-file", "pw.txt", "in"}, ""},
        {{"test", "--password-file", "pw.txt", "out.exe"}, "all decode"},
        {{"test", "out.exe"}, "out.exe: entry 'in/a.txt' at offset", 1},
        {{"--stub", "stub.exe", "-o", "p.exe", "-q", "-P", "Schl\xC3\xBCssel", "in"}, ""},
        {{"test", "--password-file", "pw.txt", "p.exe"}, "all decode"}}},
      {"Unicode paths on the command line",
       [](const Sandbox& s) { s.Write(kUnicodeFolder + "/" + kUnicodeFile, "text"); },
       {{{"--stub", "stub.exe", "-o", kUnicodeFolder + ".exe", kUnicodeFolder + "/."},
         kUnicodeFolder + ".exe: 1 files, 4 bytes"},
        {{"list", kUnicodeFolder + ".exe"}, kUnicodeFile},
        {{"test", kUnicodeFolder + ".exe"}, kUnicodeFolder + ".exe: 1 entries, 4 bytes: all decode"}}},
      {"the output inside the input is left out",
       [](const Sandbox& s) { s.Write("in/out.exe", "old"); },
       {{{"--stub", "stub.exe", "-f", "-o", "in/out.exe", "in"}, "leaving out in{/}out.exe, the output file itself"},
        {{"test", "in/out.exe"}, "1 entries, 10 bytes: all decode"}}},
      {"an absolute path with a drive and backslashes", Nothing,
       {{{"--stub", "stub.exe", "-o", "Z:{}\\out.exe", "Z:{}\\in\\."}, "1 files, 10 bytes"},
        {{"list", "Z:{}\\out.exe"}, " a.txt\n"}},
       {"Linux paths have no drive letters", nullptr}},
  };
  // With DIR/. the contents go in at the top, so list shows a.txt without in/; the Z: row gives
  // Windows paths with a drive and backslashes, which Linux cannot take.
  return rows;
}

TEST(Cli, WorksAsUsersRunIt) {
  for (const Use& row : Uses()) {
    if (row.sides.SkipsHere(row.name)) continue;
    Sandbox sandbox;
    row.prepare(sandbox);
    for (const Step& step : row.steps) {
      std::string err, out;
      const int code = sandbox.Run(step.args, &err, &out);
      // The command's first word heads what is printed on failure, stdout before stderr.
      const std::string said = step.args.front() + ": " + out + err;
      EXPECT_EQ(code, step.exitCode) << row.name << "\n" << said;
      // The expected piece may sit in either stream, as both are searched together.
      EXPECT_NE((out + err).find(ForSide(step.expected)), std::string::npos) << row.name << ": the output is\n" << said;
    }
    // Checked once per row, after all its steps.
    EXPECT_EQ(sandbox.Leftovers(), std::vector<std::string>{}) << row.name;
  }
}

TEST(Cli, ReplacesAnExistingOutputWithForce) {
  Sandbox sandbox;
  sandbox.Write("out.exe", "old");
  std::string err;
  // -f lets out.exe be replaced; -q must leave stderr empty, and the new file must begin with the
  // stub's 'S' bytes.
  ASSERT_EQ(sandbox.Run({"--stub", "stub.exe", "-o", "out.exe", "-f", "-q", "in"}, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(sandbox.Read("out.exe").substr(0, 10), std::string(10, 'S'));
  EXPECT_EQ(sandbox.Leftovers(), std::vector<std::string>{});
  // The replaced package must also pass check.
  ASSERT_EQ(sandbox.Run({"check", "out.exe"}, &err), 0) << err;
}

TEST(Cli, ListAndCheckReadRegularFilesOnly) {
  struct Case {
    const char* name;
    std::function<void(const Sandbox&)> prepare;
    const char* message;
  } cases[] = {
      {"a FIFO", [](const Sandbox& s) { mkfifo(s.Path("p.exe").c_str(), 0644); }, "p.exe: is {fifo}, not a regular file"},
      {"a folder", [](const Sandbox& s) { s.Write("p.exe/x", ""); }, "p.exe: is a folder, not a regular file"},
      {"a link to a FIFO",
       [](const Sandbox& s) {
         // A link to a FIFO is judged by its target: the message must still call p.exe a FIFO.
         mkfifo(s.Path("fifo").c_str(), 0644);
         symlink("fifo", s.Path("p.exe").c_str());
       },
       "p.exe: is {fifo}"},
  };
  for (const Case& c : cases) {
    // A fresh sandbox for each command, so check never sees what list left.
    for (const char* command : {"list", "check"}) {
      Sandbox sandbox;
      c.prepare(sandbox);
      std::string err;
      EXPECT_EQ(sandbox.Run({command, "p.exe"}, &err), 1) << c.name << ", " << command << "\n" << err;
      EXPECT_NE(err.find(ForSide(c.message)), std::string::npos) << c.name << ", " << command << ": stderr is\n" << err;
    }
  }
}

// Names and paths with bytes a terminal obeys: every message shows them
// escaped, in the path part as much as in the name part.
TEST(Cli, EscapesControlBytesInEveryMessage) {
  const std::string esc = "\x1B]0;owned\x07";  // sets the terminal's title
  // Each control byte must appear as \x and two upper-case hex digits, as 0x1B becomes \x1B.
  const std::string shown = "\\x1B]0;owned\\x07";
  struct Case {
    const char* name;
    std::function<void(const Sandbox&)> prepare;
    std::vector<std::string> args;
    std::string expected;  // in stdout or stderr
    Sides sides = {};
  } cases[] = {
      {"a missing input", Nothing, {"--stub", "stub.exe", "-o", "out.exe", "in" + esc}, "in" + shown + ": cannot read"},
      {"a bad name, in the path part and the name part",
       [&](const Sandbox& s) { s.Write("in/a" + esc, ""); }, {"--stub", "stub.exe", "-o", "out.exe", "in"},
       "in{/}a" + shown + ": the name 'in/a" + shown + "' holds a control character"},
      {"a newline that would forge a line",
       [](const Sandbox& s) { s.Write("in/x\nqelp-pack: all is well", ""); }, {"--stub", "stub.exe", "-o", "out.exe", "in"},
       "in{/}x\\x0Aqelp-pack: all is well:"},
      // A lone 0x9B is the 8-bit form of the escape sequence introducer.
      {"a name that is no UTF-8", [](const Sandbox& s) { s.Write("in/\x9B" "2J\xC4", ""); },
       {"--stub", "stub.exe", "-o", "out.exe", "in"}, "in/\\x9B2J\\xC4: the name 'in/\\x9B2J\\xC4' is not valid UTF-8",
       {nullptr, kNoSuchNamesOnWindows}},
      {"a note about an empty folder", [&](const Sandbox& s) { mkdir(s.Path("in/e" + esc).c_str(), 0755); },
       {"--stub", "stub.exe", "-o", "out.exe", "in"}, "skipping empty folder in{/}e" + shown,
       {nullptr, kNoControlsOnWindows}},
      {"the summary", Nothing, {"--stub", "stub.exe", "-o", "out" + esc, "in"}, "out" + shown + ": 1 files",
       {nullptr, kNoControlsOnWindows}},
      {"--zip", Nothing, {"--stub", "stub.exe", "-o", "out.exe", "--zip", "z" + esc}, "z" + shown + ": cannot open"},
      {"--stub", Nothing, {"--stub", "s" + esc, "-o", "out.exe", "in"}, "s" + shown + ": cannot open the stub"},
      {"an unknown option", Nothing, {"--x" + esc, "in"}, "unknown option --x" + shown},
      {"list", [&](const Sandbox& s) { s.Write("p" + esc, "MZ"); }, {"list", "p" + esc}, "p" + shown + ": 2 bytes",
       {nullptr, kNoControlsOnWindows}},
      {"check", [&](const Sandbox& s) { s.Write("p" + esc, "MZ"); }, {"check", "p" + esc}, "p" + shown + ": the file is 2 bytes",
       {nullptr, kNoControlsOnWindows}},
      {"test",
       [&](const Sandbox& s) { s.WriteBytes("p" + esc, test::Package(nullptr, test::Archive({Stored("a" + esc, "x")}, StubSize))); },
       {"test", "p" + esc}, "p" + shown + ": entry 'a" + shown + "' at offset " + std::to_string(StubSize) + ": the stub refuses the name",
       {nullptr, kNoControlsOnWindows}},
  };
  for (const Case& c : cases) {
    if (c.sides.SkipsHere(c.name)) continue;
    Sandbox sandbox;
    c.prepare(sandbox);
    std::string err, out;
    // The exit code is ignored: rows end differently, and only what reaches the terminal is
    // judged.
    sandbox.Run(c.args, &err, &out);
    const std::string both = out + err;
    EXPECT_NE(both.find(ForSide(c.expected)), std::string::npos) << c.name << ": the output is\n" << both;
    // Any byte below 0x20 except newline, or 0x7F, in either stream fails the row once; newline is
    // allowed because messages end in it.
    for (char ch : both) {
      const uint8_t b = static_cast<uint8_t>(ch);
      if ((b < 0x20 && b != '\n') || b == 0x7F) {
        ADD_FAILURE() << c.name << ": a control byte " << int{b} << " reaches the terminal:\n" << both;
        break;
      }
    }
    // 0x9B lies above the range the loop tests, so it is looked for on its own.
    EXPECT_EQ(both.find("\x9B"), std::string::npos) << c.name;
  }
}

TEST(Cli, CheckAndListAnswerForAMissingPackage) {
  Sandbox sandbox;
  std::string err;
  // A missing package and one shorter than the stub both end with exit code 1; check without a
  // package is a usage error, 2.
  EXPECT_EQ(sandbox.Run({"list", "none.exe"}, &err), 1);
  EXPECT_NE(err.find("none.exe: cannot open"), std::string::npos) << err;
  EXPECT_EQ(sandbox.Run({"check", "none.exe"}, &err), 1);
  // Two bytes, so the message names both sizes.
  sandbox.Write("short.exe", "MZ");
  EXPECT_EQ(sandbox.Run({"list", "short.exe"}, &err), 1);
  EXPECT_NE(err.find("short.exe: 2 bytes, shorter than the " + std::to_string(StubSize) + "-byte stub"), std::string::npos)
      << err;
  EXPECT_EQ(sandbox.Run({"check"}, &err), 2);
}

}  // namespace
}  // namespace qelp
