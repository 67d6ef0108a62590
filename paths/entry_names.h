// Whether an archive entry's name may become a path below the target
// directory. The output path is the target, a backslash and the name, so a
// name must not climb out of the target ("..", a leading separator), name
// another drive or stream (any colon), name a device (CON, COM1, ...), or
// hold characters Windows refuses in names (which FindFirstFileA would take
// as wildcards, so "data?.txt" would seem to exist when "data1.txt" does).
// Each component is judged the way Windows will use it: after its trailing
// dots and spaces are dropped, so ".. " climbs like "..".
#pragma once

#include <cstdint>

#include "paths/text.h"

enum class NameProblem : uint8_t {
  None,
  LeadingSeparator,    // "\x", "/x", "\\server\share", "\\?\C:\x"
  Colon,               // "C:x", "C:\x", "file:stream"
  ForbiddenCharacter,  // * ? < > | " and control bytes
  DotsOnly,            // "..", ".. ", "...": only dots and spaces, other than "."
  DeviceName,          // CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$
};

NameProblem EntryNameProblem(const Text& name);
