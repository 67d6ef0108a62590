/*
 * Turns the command line's INPUT arguments into the files a package stores, each with its path,
 * entry name, size and time. CollectInputs makes one Collector, feeds it every argument in order
 * and then takes its Inputs. AddArgument sends each argument to AddFile or AddFolder, and
 * AddFolder recurses through its children's names in sorted order. The Collector's open_ stack
 * holds the ids of the folders on the current walk, so a link back into one of them fails, and
 * output_ is compared with every input's id so the output is never stored in itself.
 */
#include "inputs.h"

#include <algorithm>
#include <memory>

#include "bytes.h"
#include "pack.h"
#include "source.h"
#include "zipformat.h"

namespace qelp {
namespace {

class Collector {
 public:
  Collector(const FileId* output) : output_(output) {}

  void AddArgument(const std::string& arg) {
    const std::string base = BaseName(arg);
    FileStatus st;
    if (!StatusOf(arg, &st)) throw Failure(SystemError(arg, "cannot read"));
    if (output_ && st.id == *output_) throw Failure(arg + ": is the output file");
    if (st.kind == FileKind::kFolder) {
      // DIR/. has the base "." and stores DIR's contents at the top with an empty prefix; any
      // other folder puts its entries under "name/".
      AddFolder(arg, base == "." ? "" : base + "/", st);
    } else {
      if (base == ".") throw Failure(arg + ": not a folder");
      AddFile(arg, base, st);
    }
  }

  // Moves the results out, so the Collector is spent afterwards.
  Inputs Take() { return std::move(inputs_); }

 private:
  // The last component of `arg`, without trailing separators or a drive.
  static std::string BaseName(const std::string& arg) {
    // Example: "dir/sub//" has its trailing separators dropped to "dir/sub", and then start walks
    // back to just after the "/", which gives "sub". A root such as "/" keeps one separator,
    // yields an empty base and so fails.
    const size_t drive = DriveLength(arg);
    size_t end = arg.size();
    while (end > drive + 1 && IsPathSeparator(arg[end - 1])) --end;
    size_t start = end;
    while (start > drive && !IsPathSeparator(arg[start - 1])) --start;
    const std::string base = arg.substr(start, end - start);
    if (base.empty() || base == "..")
      throw Failure(arg + ": has no name to store it under; give the folder by its name, or as DIR/. to store its contents");
    return base;
  }

  void AddFile(const std::string& path, const std::string& name, const FileStatus& st) {
    if (st.kind != FileKind::kFile) throw Failure(path + ": neither a file nor a folder");
    if (!Readable(path)) throw Failure(SystemError(path, "cannot read"));
    const std::string tooLarge = EntrySizeProblem(st.size);
    if (!tooLarge.empty()) throw Failure(path + ": " + tooLarge);
    inputs_.files.push_back({path, name, st.size, st.mtime});
  }

  void AddFolder(const std::string& path, const std::string& prefix, const FileStatus& st) {
    // open_ holds only the folders on the current recursion path, since each one is pushed here
    // and popped at the end. A folder reached twice by paths that do not nest inside each other is
    // therefore not taken as a loop.
    if (std::find(open_.begin(), open_.end(), st.id) != open_.end())
      throw Failure(path + ": a link leads back into a folder that contains it");
    open_.push_back(st.id);
    // The count includes files in subfolders, so a folder that holds only empty subfolders gets a
    // note of its own too.
    const size_t filesBefore = inputs_.files.size();
    std::vector<std::string> children = FolderNames(path);
    // Sorting makes the entry order independent of the order in which the file system lists names.
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
      const std::string childPath = JoinPath(path, child);
      FileStatus cst;
      const bool found = StatusOf(childPath, &cst);
      // Inside a folder the output is skipped with a note, while an argument that is the output
      // fails in AddArgument.
      if (found && output_ && cst.id == *output_) {
        inputs_.notes.push_back("leaving out " + childPath + ", the output file itself");
      } else if (found && cst.kind == FileKind::kFolder) {
        AddFolder(childPath, prefix + child + "/", cst);
      } else {
        // The name first: on Windows it may be why there is no file (a
        // trailing dot) or a device instead (con.txt).
        const std::string unreadable = found ? "" : SystemError(childPath, "cannot read");
        CheckedName(prefix + child, childPath);
        if (!found) throw Failure(unreadable);
        // AddFile fails for anything that is neither a file nor a folder once links are followed.
        AddFile(childPath, prefix + child, cst);
      }
    }
    if (inputs_.files.size() == filesBefore)
      inputs_.notes.push_back("skipping empty folder " + path + " (a package holds files only)");
    open_.pop_back();
  }

  const FileId* output_;
  std::vector<FileId> open_;  // the folders being walked, to catch link loops
  Inputs inputs_;
};

}  // namespace

// On false, *id is left unchanged.
bool IdOf(const std::string& path, FileId* id) {
  FileStatus st;
  if (!StatusOf(path, &st)) return false;
  *id = st.id;
  return true;
}

Inputs CollectInputs(const std::vector<std::string>& args, const FileId* output) {
  Collector collector(output);
  for (const std::string& arg : args) collector.AddArgument(arg);
  return collector.Take();
}

}  // namespace qelp
