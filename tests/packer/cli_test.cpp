// qelp-pack as a user runs it: each bad input is one row, and every row
// must fail with the reason on stderr, leave OUT as it was and leave no
// temporary file behind.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "zip_builder.h"

namespace qelp {
namespace {

using test::Record;
using test::Stored;

class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/qelp-pack-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
    Write("stub.exe", std::string(StubSize, 'S'));
    Write("in/a.txt", "some text\n");
  }
  ~Sandbox() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    const std::string path = Path(name);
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
  bool Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }
  // Files whose names show they were the packer's temporary files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    std::unique_ptr<FILE, int (*)(FILE*)> list(popen(("find '" + dir_ + "' -name '*.tmp-*'").c_str(), "r"), pclose);
    char line[4096];
    while (fgets(line, sizeof line, list.get())) found.push_back(line);
    return found;
  }

  // Runs qelp-pack in the sandbox; {} in an argument stands for the sandbox.
  // A run that hangs is ended after a while and fails with exit code 124.
  int Run(const std::vector<std::string>& args, std::string* err, std::string* out = nullptr) const {
    std::string command = "cd '" + dir_ + "' && timeout 20 '" QELP_PACK_BIN "'";
    for (std::string a : args) {
      for (size_t at; (at = a.find("{}")) != std::string::npos;) a.replace(at, 2, dir_);
      command += " '" + a + "'";
    }
    command += " </dev/null >'" + dir_ + "/stdout.txt' 2>'" + dir_ + "/stderr.txt'";
    const int status = std::system(command.c_str());
    *err = Read("stderr.txt");
    if (out) *out = Read("stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string dir_;
};

Bytes ZipOf(const std::vector<Record>& records) { return test::Archive(records, 0); }

struct Refusal {
  const char* name;
  std::function<void(const Sandbox&)> prepare;
  std::vector<std::string> args;  // after --stub stub.exe -o out.exe
  std::string message;
  int exitCode = 1;
};

void Nothing(const Sandbox&) {}

const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> rows = {
      {"missing input", Nothing, {"in", "nope"}, "nope: cannot read: No such file or directory"},
      {"broken link inside a folder",
       [](const Sandbox& s) { symlink("gone", s.Path("in/link").c_str()); }, {"in"}, "in/link: cannot read"},
      {"a FIFO", [](const Sandbox& s) { mkfifo(s.Path("in/fifo").c_str(), 0644); }, {"in"}, "neither a file nor a folder"},
      {"--zip: a FIFO", [](const Sandbox& s) { mkfifo(s.Path("x.zip").c_str(), 0644); }, {"--zip", "x.zip"},
       "x.zip: is a FIFO, not a regular file"},
      {"stub is a FIFO", [](const Sandbox& s) { mkfifo(s.Path("fifo.exe").c_str(), 0644); },
       {"--stub", "fifo.exe", "in"}, "fifo.exe: is a FIFO, not a regular file"},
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
      {"password asked without a terminal", Nothing, {"--password", "in"}, "no terminal"},
      {"name outside Windows-1252", [](const Sandbox& s) { s.Write("in/\xCE\xA9.txt", ""); }, {"in"},
       "in/\xCE\xA9.txt: the name 'in/\xCE\xA9.txt' holds '\xCE\xA9' (U+03A9)"},
      {"name not UTF-8", [](const Sandbox& s) { s.Write("in/\xC4.txt", ""); }, {"in"}, "is not valid UTF-8"},
      {"name with a colon", [](const Sandbox& s) { s.Write("in/a:b.txt", ""); }, {"in"}, "holds a colon"},
      {"device name", [](const Sandbox& s) { s.Write("in/sub/con.txt", ""); }, {"in"}, "device con"},
      {"name with a backslash", [](const Sandbox& s) { s.Write("in/a\\..\\..\\x", ""); }, {"in"}, "'..'"},
      {"name ending in a dot", [](const Sandbox& s) { s.Write("in/x.", ""); }, {"in"}, "ending in a dot"},
      {"name longer than 255 bytes", [](const Sandbox& s) { s.Write("in/" + std::string(200, 'd') + "/" + std::string(60, 'f'), ""); },
       {"in"}, "bytes long (at most 255)"},
      {"two inputs, one name on Windows",
       [](const Sandbox& s) {
         s.Write("one/Read.me", "");
         s.Write("two/READ.ME", "");
       },
       {"one/Read.me", "two/READ.ME"}, "would be the same file"},
      {"parent folder has no name", Nothing, {".."}, "has no name"},
      {"only empty folders",
       [](const Sandbox& s) { mkdir(s.Path("hollow").c_str(), 0755); }, {"hollow"}, "nothing to pack"},
      {"a file of 4 GiB",
       [](const Sandbox& s) { truncate((s.Write("in/huge", ""), s.Path("in/huge")).c_str(), int64_t{1} << 32); },
       {"in"}, "in/huge: 4294967296 bytes; an entry holds less than 4 GiB"},
      {"caption too long", Nothing, {"--caption", std::string(256, 'c'), "in"}, "the caption is 256 bytes"},
      {"texts overrun the header", Nothing, {"--caption", std::string(200, 'c'), "--run", std::string(50, 'r'), "in"},
       "take 250 bytes together"},
      {"caption outside Windows-1252", Nothing, {"--caption", "\xE4\xB8\xAD", "in"}, "--caption: the text holds"},
      {"--zip: not an archive", [](const Sandbox& s) { s.Write("x.zip", "no zip"); }, {"--zip", "x.zip"}, "no ZIP archive"},
      {"--zip: BZIP2",
       [](const Sandbox& s) {
         Record r = Stored("a", "x");
         r.method = 12;
         s.WriteBytes("x.zip", ZipOf({r}));
       },
       {"--zip", "x.zip"}, "x.zip: a is compressed with BZIP2"},
      {"--zip: AES",
       [](const Sandbox& s) {
         Record r = Stored("a", "x");
         r.method = 99;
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
         r.flags = EntryEncrypted;
         s.WriteBytes("x.zip", ZipOf({r}));
       },
       {"-P", "pw", "--zip", "x.zip"}, "encrypted already"},
      {"--zip: damaged data, found while writing",
       [](const Sandbox& s) {
         Record bad = Stored("b", "yyyy");
         bad.crc ^= 1;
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
    Sandbox sandbox;
    row.prepare(sandbox);
    const bool outExisted = sandbox.Exists("out.exe");
    const std::string before = outExisted ? sandbox.Read("out.exe") : "";
    std::vector<std::string> args = {"--stub", "stub.exe", "-o", "out.exe"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    std::string err;
    const int code = sandbox.Run(args, &err);
    EXPECT_EQ(code, row.exitCode) << row.name << "\n" << err;
    EXPECT_NE(err.find(row.message), std::string::npos) << row.name << ": stderr is\n" << err;
    EXPECT_EQ(sandbox.Exists("out.exe"), outExisted) << row.name;
    if (outExisted) EXPECT_EQ(sandbox.Read("out.exe"), before) << row.name;
    EXPECT_EQ(sandbox.Leftovers(), std::vector<std::string>{}) << row.name;
  }
}

TEST(Cli, ReplacesAnExistingOutputWithForce) {
  Sandbox sandbox;
  sandbox.Write("out.exe", "old");
  std::string err;
  ASSERT_EQ(sandbox.Run({"--stub", "stub.exe", "-o", "out.exe", "-f", "-q", "in"}, &err), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(sandbox.Read("out.exe").substr(0, 10), std::string(10, 'S'));
  EXPECT_EQ(sandbox.Leftovers(), std::vector<std::string>{});
  ASSERT_EQ(sandbox.Run({"check", "out.exe"}, &err), 0) << err;
}

TEST(Cli, ListAndCheckReadRegularFilesOnly) {
  struct Case {
    const char* name;
    std::function<void(const Sandbox&)> prepare;
    const char* message;
  } cases[] = {
      {"a FIFO", [](const Sandbox& s) { mkfifo(s.Path("p.exe").c_str(), 0644); }, "p.exe: is a FIFO, not a regular file"},
      {"a folder", [](const Sandbox& s) { s.Write("p.exe/x", ""); }, "p.exe: is a folder, not a regular file"},
      {"a link to a FIFO",
       [](const Sandbox& s) {
         mkfifo(s.Path("fifo").c_str(), 0644);
         symlink("fifo", s.Path("p.exe").c_str());
       },
       "p.exe: is a FIFO"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"list", "check"}) {
      Sandbox sandbox;
      c.prepare(sandbox);
      std::string err;
      EXPECT_EQ(sandbox.Run({command, "p.exe"}, &err), 1) << c.name << ", " << command << "\n" << err;
      EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ", " << command << ": stderr is\n" << err;
    }
  }
}

// Names and paths with bytes a terminal obeys: every message shows them
// escaped, in the path part as much as in the name part.
TEST(Cli, EscapesControlBytesInEveryMessage) {
  const std::string esc = "\x1B]0;owned\x07";  // sets the terminal's title
  const std::string shown = "\\x1B]0;owned\\x07";
  struct Case {
    const char* name;
    std::function<void(const Sandbox&)> prepare;
    std::vector<std::string> args;
    std::string expected;  // in stdout or stderr
  } cases[] = {
      {"a missing input", Nothing, {"--stub", "stub.exe", "-o", "out.exe", "in" + esc}, "in" + shown + ": cannot read"},
      {"a bad name, in the path part and the name part",
       [&](const Sandbox& s) { s.Write("in/a" + esc, ""); }, {"--stub", "stub.exe", "-o", "out.exe", "in"},
       "in/a" + shown + ": the name 'in/a" + shown + "' holds a control character"},
      {"a newline that would forge a line",
       [](const Sandbox& s) { s.Write("in/x\nqelp-pack: all is well", ""); }, {"--stub", "stub.exe", "-o", "out.exe", "in"},
       "in/x\\x0Aqelp-pack: all is well:"},
      // A lone 0x9B is the 8-bit form of the escape sequence introducer.
      {"a name that is no UTF-8", [](const Sandbox& s) { s.Write("in/\x9B" "2J\xC4", ""); },
       {"--stub", "stub.exe", "-o", "out.exe", "in"}, "in/\\x9B2J\\xC4: the name 'in/\\x9B2J\\xC4' is not valid UTF-8"},
      {"a note about an empty folder", [&](const Sandbox& s) { mkdir(s.Path("in/e" + esc).c_str(), 0755); },
       {"--stub", "stub.exe", "-o", "out.exe", "in"}, "skipping empty folder in/e" + shown},
      {"the summary", Nothing, {"--stub", "stub.exe", "-o", "out" + esc, "in"}, "out" + shown + ": 1 files"},
      {"--zip", Nothing, {"--stub", "stub.exe", "-o", "out.exe", "--zip", "z" + esc}, "z" + shown + ": cannot open"},
      {"--stub", Nothing, {"--stub", "s" + esc, "-o", "out.exe", "in"}, "s" + shown + ": cannot open the stub"},
      {"an unknown option", Nothing, {"--x" + esc, "in"}, "unknown option --x" + shown},
      {"list", [&](const Sandbox& s) { s.Write("p" + esc, "MZ"); }, {"list", "p" + esc}, "p" + shown + ": 2 bytes"},
      {"check", [&](const Sandbox& s) { s.Write("p" + esc, "MZ"); }, {"check", "p" + esc}, "p" + shown + ": the file is 2 bytes"},
      {"test",
       [&](const Sandbox& s) { s.WriteBytes("p" + esc, test::Package(nullptr, test::Archive({Stored("a" + esc, "x")}, StubSize))); },
       {"test", "p" + esc}, "p" + shown + ": entry 'a" + shown + "' at offset " + std::to_string(StubSize) + ": the stub refuses the name"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    c.prepare(sandbox);
    std::string err, out;
    sandbox.Run(c.args, &err, &out);
    const std::string both = out + err;
    EXPECT_NE(both.find(c.expected), std::string::npos) << c.name << ": the output is\n" << both;
    for (char ch : both) {
      const uint8_t b = static_cast<uint8_t>(ch);
      if ((b < 0x20 && b != '\n') || b == 0x7F) {
        ADD_FAILURE() << c.name << ": a control byte " << int{b} << " reaches the terminal:\n" << both;
        break;
      }
    }
    EXPECT_EQ(both.find("\x9B"), std::string::npos) << c.name;
  }
}

TEST(Cli, CheckAndListAnswerForAMissingPackage) {
  Sandbox sandbox;
  std::string err;
  EXPECT_EQ(sandbox.Run({"list", "none.exe"}, &err), 1);
  EXPECT_NE(err.find("none.exe: cannot open"), std::string::npos) << err;
  EXPECT_EQ(sandbox.Run({"check", "none.exe"}, &err), 1);
  sandbox.Write("short.exe", "MZ");
  EXPECT_EQ(sandbox.Run({"list", "short.exe"}, &err), 1);
  EXPECT_NE(err.find("short.exe: 2 bytes, shorter than the " + std::to_string(StubSize) + "-byte stub"), std::string::npos)
      << err;
  EXPECT_EQ(sandbox.Run({"check"}, &err), 2);
}

}  // namespace
}  // namespace qelp
