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
  int Run(const std::vector<std::string>& args, std::string* err) const {
    std::string command = "cd '" + dir_ + "' && '" QELP_PACK_BIN "'";
    for (std::string a : args) {
      for (size_t at; (at = a.find("{}")) != std::string::npos;) a.replace(at, 2, dir_);
      command += " '" + a + "'";
    }
    command += " </dev/null >/dev/null 2>'" + dir_ + "/stderr.txt'";
    const int status = std::system(command.c_str());
    *err = Read("stderr.txt");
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
  const char* message;
  int exitCode = 1;
};

void Nothing(const Sandbox&) {}

const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> rows = {
      {"missing input", Nothing, {"in", "nope"}, "nope: cannot read: No such file or directory"},
      {"broken link inside a folder",
       [](const Sandbox& s) { symlink("gone", s.Path("in/link").c_str()); }, {"in"}, "in/link: cannot read"},
      {"a FIFO", [](const Sandbox& s) { mkfifo(s.Path("in/fifo").c_str(), 0644); }, {"in"}, "neither a file nor a folder"},
      {"a link loop", [](const Sandbox& s) { symlink("..", s.Path("in/up").c_str()); }, {"in"}, "leads back"},
      {"output is an input", Nothing, {"-f", "-o", "in/a.txt", "in/a.txt"}, "in/a.txt: is the output file"},
      {"output exists", [](const Sandbox& s) { s.Write("out.exe", "old"); }, {"in"}, "out.exe: exists; use -f"},
      {"output is a folder", [](const Sandbox& s) { s.Write("out.exe/x", ""); }, {"in"}, "out.exe: is a folder"},
      {"output is the stub", Nothing, {"-f", "-o", "stub.exe", "in"}, "is the stub"},
      {"stub of the wrong size", [](const Sandbox& s) { s.Write("stub.exe", "MZ"); }, {"in"},
       "stub.exe: 2 bytes; the stub is exactly 38400 bytes"},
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
      {"a file of 2 GiB",
       [](const Sandbox& s) { truncate((s.Write("in/huge", ""), s.Path("in/huge")).c_str(), int64_t{1} << 31); },
       {"in"}, "must stay below 2 GiB"},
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
      {"--zip: Zip64",
       [](const Sandbox& s) {
         Bytes zip = ZipOf({Stored("a", "x")});
         zip[zip.size() - 12] = zip[zip.size() - 11] = zip[zip.size() - 10] = zip[zip.size() - 9] = 0xFF;
         s.WriteBytes("x.zip", zip);
       },
       {"--zip", "x.zip"}, "Zip64"},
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
      {"--level 13", Nothing, {"--level", "13", "in"}, "no level from 0 to 12", 2},
      {"unknown option", Nothing, {"--frobnicate", "in"}, "unknown option --frobnicate", 2},
      {"--dir with --temp-dir", Nothing, {"--dir", "C:\\x", "--temp-dir", "in"}, "exclude each other", 2},
      {"--zip with INPUTs", [](const Sandbox& s) { s.WriteBytes("x.zip", ZipOf({Stored("a", "x")})); },
       {"--zip", "x.zip", "in"}, "without INPUTs", 2},
      {"two password sources", Nothing, {"-P", "a", "--password", "in"}, "one way only", 2},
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

TEST(Cli, CheckAndListAnswerForAMissingPackage) {
  Sandbox sandbox;
  std::string err;
  EXPECT_EQ(sandbox.Run({"list", "none.exe"}, &err), 1);
  EXPECT_NE(err.find("none.exe: cannot open"), std::string::npos) << err;
  EXPECT_EQ(sandbox.Run({"check", "none.exe"}, &err), 1);
  sandbox.Write("short.exe", "MZ");
  EXPECT_EQ(sandbox.Run({"list", "short.exe"}, &err), 1);
  EXPECT_NE(err.find("short.exe: 2 bytes, shorter than the 38400-byte stub"), std::string::npos) << err;
  EXPECT_EQ(sandbox.Run({"check"}, &err), 2);
}

}  // namespace
}  // namespace qelp
