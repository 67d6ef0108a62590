// The rights a package asks Windows for: the execution level of the
// stub's manifest, <requestedExecutionLevel level="..."/> with asInvoker
// (the user's own rights), highestAvailable or requireAdministrator (the
// elevation prompt), and the folders a package cannot write in without it.
#pragma once

#include <string>

#include "bytes.h"

namespace qelp {

constexpr char kAsInvoker[] = "asInvoker";
constexpr char kRequireAdministrator[] = "requireAdministrator";

// The level the manifest asks for; empty when it names none.
std::string ExecutionLevel(const Bytes& manifest);

// The manifest asking for `level`. The blanks behind the old level make
// up for a longer one (the stub's manifest keeps room for
// "requireAdministrator"), so the manifest keeps its size where they
// suffice. Failure when it names no level to replace.
Bytes WithExecutionLevel(const Bytes& manifest, const std::string& level);

// Whether writing into the Windows path `dir` (Windows-1252) takes
// administrator rights: a drive's root, or a folder under C:\Program Files,
// C:\Program Files (x86) or C:\Windows. Relative paths and the temporary
// folder do not.
bool FolderNeedsAdministrator(const std::string& dir);

// The warning for a package that offers `dir` and asks for `level`;
// empty when there is none.
std::string ElevationWarning(const std::string& dir, const std::string& level);

}  // namespace qelp
