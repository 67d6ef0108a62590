// The command line: what to do and with which options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pack.h"

namespace qelp {

enum class Command { kPack, kList, kCheck, kHelp, kVersion };
enum class PasswordSource { kNone, kPrompt, kFile, kText };

struct CommandLine {
  Command command = Command::kHelp;
  PackOptions pack;        // for kPack; the password is filled in later
  std::string package;     // for kList and kCheck
  PasswordSource passwordSource = PasswordSource::kNone;
  std::string passwordArgument;  // the file or the text
  PasswordSource signPasswordSource = PasswordSource::kNone;  // of the signing key
  std::string signPasswordFile;
};

// A command line that makes no sense; main answers with exit code 2.
struct UsageError : Failure {
  using Failure::Failure;
};

CommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& defaultStub);
// SOURCE_DATE_EPOCH as the reproducible-builds convention defines it: a
// count of seconds since 1970, in decimal digits; empty when unset (null
// or ""), Failure when malformed.
std::optional<int64_t> SourceDateEpoch(const char* value);
std::string HelpText(const std::string& defaultStub);

}  // namespace qelp
