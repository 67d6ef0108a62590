// Reading the files a package is made of, when they change under the
// packer's feet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "compress.h"
#include "pack.h"
#include "source.h"

namespace qelp {
namespace {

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
  unlink(dir.Path("in/a.txt").c_str());
  mkfifo(dir.Path("in/a.txt").c_str(), 0644);
  MemorySink sink;
  ZipWriter zip(sink, 0);
  const std::string failure = FailureOf([&] { WriteEntries(plan, {9, ""}, zip); });
  EXPECT_NE(failure.find("in/a.txt: is a FIFO, not a regular file"), std::string::npos) << failure;
}

TEST(FileSource, AFileThatShrankIsSaidToEndWhereItEnds) {
  TempDir dir;
  dir.Write("f", std::string(1000, 'x'));
  const FileSource file(dir.Path("f"));
  ASSERT_EQ(truncate(dir.Path("f").c_str(), 400), 0);
  const std::string failure = FailureOf([&] { file.Read(100, 800, "f"); });
  EXPECT_NE(failure.find("f ends at byte 400, before its end"), std::string::npos) << failure;
}

}  // namespace
}  // namespace qelp
