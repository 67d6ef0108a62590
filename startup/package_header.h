// The 256-byte package header at file offset StubSize: magic "ZXK", a flags
// byte, three length bytes, then caption, default directory and run command
// back to back, without terminators.
#pragma once

#include "startup/package_format.h"

void ReadPackageHeader();
