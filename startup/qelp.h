#pragma once

#include "startup/global_state.h"

// The entry procedure: the whole life of the program. Opens the program's
// own file, builds the CRC tables, reads the package header and runs the
// main dialog, all on `state`, which starts zeroed. The stub's entry point,
// the unit tests and the fuzzers all run the program through it.
void RunQelp(GlobalState& state);

// The archive as read from a file: the stub reads its own.
ArchiveSource FileSource(HANDLE file);
