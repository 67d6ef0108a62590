// An entry's output file. The data is written to a new file of our own in
// the entry's folder, and only an entry that turned out whole takes its
// real name, replacing a file of that name in one step. So a damaged entry,
// a wrong password or a full disk never costs the user the file it would
// have replaced, and never leaves a damaged file under a good name.
#pragma once

#include "paths/text.h"

enum class OutputStart : uint8_t { Created, FolderMissing, Failed };

// Creates a file in the folder of `path` under a name that no file there
// has (it is created exclusively, so it cannot be another's) and makes it
// OutputFile; `temporary` receives its path. Says so when the folder is
// not there, so that it is made only then; OutputFile is null unless the
// file was created.
OutputStart CreateOutputFile(const Text& path, Text& temporary);

enum class OutputEnd : uint8_t {
  Named,        // closed and renamed to `path`
  Discarded,    // closed and deleted, as asked
  CannotClose,  // the close failed: deleted, the data may not be on disk
  CannotName,   // the file at `path` could not be replaced: deleted
};

// Closes OutputFile. A whole entry takes its name; anything else, and an
// entry whose file cannot be closed or named, is deleted.
OutputEnd FinishOutputFile(const Text& temporary, const Text& path, bool whole);
