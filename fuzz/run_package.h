// Runs the whole program on the host with the given bytes behind the stub:
// the main dialog opens, the script looks at it (and may press Start: the
// questions of a run are answered) and leaves with Escape if it is still
// open. Drive C: is a fresh sandbox for every run.
// Aborts (a find) when the host layer saw misuse or a handle stayed open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/host_control.h"

void RunPackage(const uint8_t* appended, size_t size, const host::DialogScript& look);
