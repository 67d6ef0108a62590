// Where qelp-pack finds the stub when no --stub is given.
#pragma once

#include <string>

namespace qelp {

// The stub at `fromProgram`, a path relative to the folder of this
// program's own file (how an installed qelp-pack and its stub lie under
// one prefix: bin/qelp-pack, share/qelp32/qelp32.exe), when it is there;
// `built` (where the build tree has it) otherwise.
std::string DefaultStub(const std::string& fromProgram, const std::string& built);

}  // namespace qelp
