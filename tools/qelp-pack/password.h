// The password for --password, --password-file and -P, as the stub's
// password dialog would pass it: Windows-1252, 1 to 79 bytes.
#pragma once

#include <string>

#include "cli.h"

namespace qelp {

constexpr size_t kMaxPasswordBytes = 79;

std::string ObtainPassword(PasswordSource source, const std::string& argument);

// The first line of `path` (- for standard input), without its line end.
std::string FirstLineOf(const std::string& path);
// Typed on the terminal without echo; `twice`: typed again to confirm.
std::string AskPassword(const char* prompt, bool twice);

// Failure when the stub's dialog could not produce `utf8`.
std::string CheckedPassword(const std::string& utf8);

}  // namespace qelp
