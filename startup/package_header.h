// The 256-byte package header at file offset StubSize: magic "ZXK", a flags
// byte, three length bytes, then caption, default directory and run command
// back to back, without terminators.
#pragma once

#include "archive/archive_reader.h"
#include "startup/global_state.h"

// Sets the package's settings from the header, or to their defaults when
// there is none, and the archive's ArchiveBase behind it.
void ReadPackageHeader(ArchiveReader& archive, PackageSettings& package);
