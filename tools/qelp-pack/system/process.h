// Programs, the command line and the system's random bytes, as qelp-pack
// uses them: process_posix.cpp over fork and exec, process_win32.cpp over
// CreateProcessW.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelp {

// The command line as UTF-8: argv itself on POSIX; on Windows the wide
// command line, converted, and the console switched to UTF-8 output (and
// back at exit), with standard output and error written as they are.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Random bytes from the system's generator; Failure when it has none.
void SecureRandom(uint8_t* out, size_t count);

struct ProgramRun {
  bool started = false;
  int exitCode = -1;   // -1 when it ended by a signal
  std::string output;  // standard output and error, together
};

// Where a program started by RunProgram reads the secret from: a file
// name to put on its command line (a pipe either way).
std::string SecretPath();
// Runs args[0], found through PATH, with `args` and no standard input, and
// collects what it prints. A `secret` that is not empty is offered to it
// once through SecretPath(), never on its command line or in a file. The
// program runs in a session of its own where the system has them, so that
// no library in it can ask on the terminal.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& secret);

// Runs a command line the user wrote, with `path` added as its last
// argument, on qelp-pack's own terminal: through /bin/sh on POSIX, and
// started directly, without a shell, on Windows. Its exit code, or -1 when
// it could not be started or ended otherwise.
int RunUserCommand(const std::string& command, const std::string& path);
// How RunUserCommand runs a command, for --help.
extern const char kUserCommandInWords[];

// The program's path as PATH finds it, or empty.
std::string FindProgram(const std::string& name);

}  // namespace qelp
