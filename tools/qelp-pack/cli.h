// The command line: what to do and with which options.
#pragma once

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
};

// A command line that makes no sense; main answers with exit code 2.
struct UsageError : Failure {
  using Failure::Failure;
};

CommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& defaultStub);
std::string HelpText(const std::string& defaultStub);

}  // namespace qelp
