// An extraction run's files. Each entry's data is written to a new file of
// our own in its folder, and only an entry that turned out whole takes its
// real name, replacing a file of that name in one step. So a damaged entry,
// a wrong password or a full disk never costs the user the file it would
// have replaced, and never leaves a damaged file under a good name.
#pragma once

#include "archive/extract.h"

// An output path holds at most this many characters: the program's path
// buffers hold 255 and a NUL.
constexpr int MaxOutputPath = 255;

// Files below the run's TargetDir.
extern const EntryOutput FileOutput;
