// process.h over fork and exec.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "bytes.h"
#include "system/process.h"

namespace qelp {
namespace {

// The program reads the secret from this descriptor, a pipe.
constexpr int kSecretFd = 3;

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

// getrandom may return fewer bytes than asked for or be interrupted, so the loop continues until
// count bytes are filled; any error other than EINTR throws with strerror's text.
void SecureRandom(uint8_t* out, size_t count) {
  while (count > 0) {
    const ssize_t n = getrandom(out, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(std::string("no secure random bytes: ") + std::strerror(errno));
    out += n;
    count -= static_cast<size_t>(n);
  }
}

std::string SecretPath() { return "/dev/fd/" + std::to_string(kSecretFd); }

// Both pipes are close-on-exec, so only the copies made by dup2, which clear that flag, reach the
// program; a failed pipe or fork returns with started still false.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& secret) {
  ProgramRun run;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return run;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return run;
  }
  if (child == 0) {
    // setsid gives the child a new session with no controlling terminal.
    setsid();
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    if (in[0] == kSecretFd) fcntl(kSecretFd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    else dup2(in[0], kSecretFd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit skips the parent's atexit handlers and stdio buffers, which the forked copy shares.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // the program may exit before reading
  if (!secret.empty()) {
    const std::string line = secret + "\n";
    (void)!write(in[1], line.data(), line.size());
  }
  // Closing the write end gives the program end of file after the secret line.
  close(in[1]);
  char buffer[4096];
  // Reads until every writer, the program and anything it started, has closed its end.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    run.output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::signal(SIGPIPE, previous);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // exec failing in the child is the shell's 127, "command not found".
  run.started = run.exitCode != 127;
  return run;
}

const char kUserCommandInWords[] =
    "/bin/sh runs CMD with the unsigned package's path as\n"
    "                       its last argument";

// sh receives "qelp-pack" as $0 and the path as $1, so "$1" passes the path as a single argument
// unchanged, for example signtool sign "/tmp/a b".
int RunUserCommand(const std::string& command, const std::string& path) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const std::string script = command + " \"$1\"";
    execl("/bin/sh", "sh", "-c", script.c_str(), "qelp-pack", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Splits PATH on ':', uses "/usr/bin:/bin" when PATH is unset, and treats an empty entry as ".";
// "/bin:" tries "/bin/name" and then "./name", and the first executable found wins.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end == start ? "." : dirs.substr(start, end - start);
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace qelp
