// The files a package is made of, found from the command line's INPUTs:
// a file is stored under its own name, a folder recursively under its own
// name, and DIR/. with DIR's contents at the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/files.h"

namespace qelp {

struct InputFile {
  std::string path;  // as the file system knows it
  std::string name;  // the entry name: UTF-8, "/" between folders
  uint64_t size = 0;
  int64_t mtime = 0;
};

struct Inputs {
  std::vector<InputFile> files;
  std::vector<std::string> notes;  // empty folders and files left out, in words
};

// Links are followed. A file's name inside a folder is checked before what
// it is (on Windows a device's name opens the device). Failure for a name
// the stub cannot write, for what cannot be read, for anything that
// is neither file nor folder, for a folder that contains itself through
// a link, and for an INPUT that is `output` itself; `output` met inside a
// folder is left out with a note.
Inputs CollectInputs(const std::vector<std::string>& args, const FileId* output);

// Empty when nothing exists at `path`.
bool IdOf(const std::string& path, FileId* id);

}  // namespace qelp
