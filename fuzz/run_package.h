// Runs the whole program on the host with the given bytes behind the stub:
// the main dialog opens, the script looks at it and leaves with Escape.
// Aborts (a find) when the host layer saw misuse or a handle stayed open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host/host_control.h"

void RunPackage(const uint8_t* appended, size_t size, const host::DialogScript& look);
