// Reading the files a package is made of, when they change under the
// packer's feet.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "compress.h"
#include "output.h"
#include "pack.h"
#include "source.h"

namespace qelp {
namespace {

// Makes a fresh directory from the mkdtemp pattern and removes it, with everything in it, when the
// test ends; Path("") gives the directory with a trailing slash.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/qelp-pack-files-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~TempDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }

 private:
  std::string dir_;
};

// Runs action and returns the message of the Failure it throws, or "(no failure)" so that a find
// on the result fails with readable output; other exceptions pass through.
std::string FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return f.what();
  }
  return "(no failure)";
}

// Between finding the inputs and reading them, a file may be replaced by
// a FIFO; reading it then must fail at once instead of waiting for a writer.
TEST(Inputs, AFileSwappedForAFifoWhilePackingIsRefusedAtOnce) {
  TempDir dir;
  mkdir(dir.Path("in").c_str(), 0755);
  dir.Write("in/a.txt", "text");
  Reporter quiet(true);
  const std::vector<PlannedEntry> plan = PlanFiles({dir.Path("in")}, dir.Path("out.exe"), quiet);
  ASSERT_EQ(plan.size(), 1u);
  // The swap comes after planning, so the plan still names a.txt as it was found, and only the
  // later read meets the FIFO.
  unlink(dir.Path("in/a.txt").c_str());
  mkfifo(dir.Path("in/a.txt").c_str(), 0644);
  MemorySink sink;
  ZipWriter zip(sink, 0);
  const std::string failure = FailureOf([&] { WriteEntries(plan, {9, ""}, zip); });
  EXPECT_NE(failure.find("in/a.txt: is a FIFO, not a regular file"), std::string::npos) << failure;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  // closedir is the deleter, so the directory is closed on every way out of the function.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  while (const dirent* e = readdir(d.get())) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  }
  // Sorted so the comparison does not depend on the order readdir returns names in.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unnamed (O_TMPFILE) or named beside OUT, the output is OUT when
// committed, as written, overwritten and cut; and nothing when abandoned.
TEST(OutputFile, CommittedOrAbandonedLeavesOnlyWhatItShould) {
  // Runs all four combinations of unnamed and replace for the committed case, then the abandoned
  // case once per kind of file.
  for (const bool unnamed : {true, false}) {
    for (const bool replace : {false, true}) {
      TempDir dir;
      const std::string out = dir.Path("out.exe");
      // With replace, an existing out.exe holding "old" must be overwritten by Commit.
      if (replace) dir.Write("out.exe", "old");
      {
        OutputFile file(out, unnamed);
        EXPECT_EQ(file.Unnamed(), unnamed);
        const std::string big((1 << 20) + 10, 'b');  // past the write buffer
        file.Write(reinterpret_cast<const uint8_t*>(big.data()), big.size());
        file.Write(reinterpret_cast<const uint8_t*>("tail"), 4);
        // HEAD replaces the first four of the 2^20 + 10 b's.
        file.Overwrite(0, reinterpret_cast<const uint8_t*>("HEAD"), 4);
        // Cutting to big.size() + 2 keeps only "ta" of "tail" and moves the position to the new
        // end, where "!" then goes.
        file.Truncate(big.size() + 2);
        EXPECT_EQ(file.Position(), big.size() + 2);
        file.Write(reinterpret_cast<const uint8_t*>("!"), 1);
        file.Commit(replace);
      }
      // 4 + (2^20 + 6) + 3 = 2^20 + 13 bytes: the truncated length plus the one appended byte.
      const std::string expected = "HEAD" + std::string((1 << 20) + 6, 'b') + "ta!";
      EXPECT_EQ(Contents(out), expected) << unnamed << replace;
      // After Commit only out.exe may be left in the directory, with no temporary file beside it.
      EXPECT_EQ(Listing(dir.Path("")), std::vector<std::string>{"out.exe"}) << unnamed << replace;
    }
    // Without Commit, the destructor must leave the directory empty, whether the file was named or
    // unnamed.
    TempDir dir;
    {
      OutputFile file(dir.Path("out.exe"), unnamed);
      file.Write(reinterpret_cast<const uint8_t*>("abandoned"), 9);
    }
    EXPECT_EQ(Listing(dir.Path("")), std::vector<std::string>{}) << unnamed;
  }
}

TEST(FileSource, AFileThatShrankIsSaidToEndWhereItEnds) {
  TempDir dir;
  dir.Write("f", std::string(1000, 'x'));
  // The source is opened while the file holds 1000 bytes; it is then cut to 400, below where the
  // read ends, whether 100 and 800 are taken as start and length (900) or as start and end (800).
  const FileSource file(dir.Path("f"));
  ASSERT_EQ(truncate(dir.Path("f").c_str(), 400), 0);
  const std::string failure = FailureOf([&] { file.Read(100, 800, "f"); });
  EXPECT_NE(failure.find("f ends at byte 400, before its end"), std::string::npos) << failure;
}

}  // namespace
}  // namespace qelp
