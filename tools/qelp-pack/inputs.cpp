#include "inputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "bytes.h"
#include "source.h"
#include "zipformat.h"

namespace qelp {
namespace {

class Collector {
 public:
  Collector(const FileId* output) : output_(output) {}

  void AddArgument(const std::string& arg) {
    struct stat st;
    if (stat(arg.c_str(), &st) != 0) throw Failure(SystemError(arg, "cannot read"));
    if (output_ && FileId{st.st_dev, st.st_ino} == *output_) throw Failure(arg + ": is the output file");
    const std::string base = BaseName(arg);
    if (S_ISDIR(st.st_mode)) {
      AddFolder(arg, base == "." ? "" : base + "/", st);
    } else {
      if (base == ".") throw Failure(arg + ": not a folder");
      AddFile(arg, base, st);
    }
  }

  Inputs Take() { return std::move(inputs_); }

 private:
  // The last component of `arg`, without trailing slashes.
  static std::string BaseName(const std::string& arg) {
    std::string path = arg;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string base = path.substr(path.rfind('/') + 1);
    if (base.empty() || base == "..")
      throw Failure(arg + ": has no name to store it under; give the folder by its name, or as DIR/. to store its contents");
    return base;
  }

  void AddFile(const std::string& path, const std::string& name, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) throw Failure(path + ": neither a file nor a folder");
    if (access(path.c_str(), R_OK) != 0) throw Failure(SystemError(path, "cannot read"));
    const std::string tooLarge = EntrySizeProblem(static_cast<uint64_t>(st.st_size));
    if (!tooLarge.empty()) throw Failure(path + ": " + tooLarge);
    inputs_.files.push_back({path, name, static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtime)});
  }

  void AddFolder(const std::string& path, const std::string& prefix, const struct stat& st) {
    const FileId id{st.st_dev, st.st_ino};
    if (std::find(open_.begin(), open_.end(), id) != open_.end())
      throw Failure(path + ": a link leads back into a folder that contains it");
    open_.push_back(id);
    const size_t filesBefore = inputs_.files.size();
    for (const std::string& child : SortedChildren(path)) {
      const std::string childPath = path == "/" ? "/" + child : path + "/" + child;
      struct stat cst;
      if (stat(childPath.c_str(), &cst) != 0) throw Failure(SystemError(childPath, "cannot read"));
      if (output_ && FileId{cst.st_dev, cst.st_ino} == *output_) {
        inputs_.notes.push_back("leaving out " + childPath + ", the output file itself");
      } else if (S_ISDIR(cst.st_mode)) {
        AddFolder(childPath, prefix + child + "/", cst);
      } else {
        AddFile(childPath, prefix + child, cst);
      }
    }
    if (inputs_.files.size() == filesBefore)
      inputs_.notes.push_back("skipping empty folder " + path + " (a package holds files only)");
    open_.pop_back();
  }

  static std::vector<std::string> SortedChildren(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) throw Failure(SystemError(path, "cannot read"));
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir.get())) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const FileId* output_;
  std::vector<FileId> open_;  // the folders being walked, to catch link loops
  Inputs inputs_;
};

}  // namespace

bool IdOf(const std::string& path, FileId* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

Inputs CollectInputs(const std::vector<std::string>& args, const FileId* output) {
  Collector collector(output);
  for (const std::string& arg : args) collector.AddArgument(arg);
  return collector.Take();
}

}  // namespace qelp
