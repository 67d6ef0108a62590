// process.h over CreateProcessW, the wide command line and the system's
// generator.
#include <windows.h>
// After windows.h, whose types they use.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bytes.h"
#include "system/process.h"
#include "system/wide.h"

namespace qelp {
namespace {

UINT g_consoleOutputPage = 0;

void RestoreConsole() { SetConsoleOutputCP(g_consoleOutputPage); }

// One argument as the C runtime's parser reads it back: quoted when it has
// blanks or quotes, backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& a : args) line += (line.empty() ? L"" : L" ") + Quoted(Wide(a));
  return line;
}

// The pipe the secret goes through: one instance, for this process's
// signer only, written once and closed.
class SecretPipe {
 public:
  explicit SecretPipe(const std::string& secret) : secret_(secret + "\n") {
    pipe_.Reset(CreateNamedPipeW(Wide(SecretPath()).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 static_cast<DWORD>(secret_.size()), 0, 0, nullptr));
    if (pipe_.ok()) feeder_ = std::thread([this] { Feed(); });
  }
  // The program has ended: a feeder still waiting for it to connect is
  // released by a connection of our own.
  ~SecretPipe() {
    if (!feeder_.joinable()) return;
    const Handle self(CreateFileW(Wide(SecretPath()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    feeder_.join();
  }
  bool ok() const { return pipe_.ok(); }

 private:
  void Feed() {
    if (!ConnectNamedPipe(pipe_.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    DWORD wrote = 0;
    WriteFile(pipe_.get(), secret_.data(), static_cast<DWORD>(secret_.size()), &wrote, nullptr);
    FlushFileBuffers(pipe_.get());
    DisconnectNamedPipe(pipe_.get());
    pipe_.Reset();
  }
  std::string secret_;
  Handle pipe_;
  std::thread feeder_;
};

// Started with the given standard handles and no others inherited (only
// the handles made inheritable for it are).
bool Start(std::wstring line, const std::wstring& program, DWORD flags, HANDLE in, HANDLE out, HANDLE err,
           PROCESS_INFORMATION* p) {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  return CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &start, p) != 0;
}

int WaitFor(const PROCESS_INFORMATION& p) {
  WaitForSingleObject(p.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(p.hProcess, &code);
  CloseHandle(p.hThread);
  CloseHandle(p.hProcess);
  return static_cast<int>(code);
}

HANDLE Inheritable(HANDLE h) {
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i], wcslen(wide[i])));
  LocalFree(wide);
  // What is printed is UTF-8, and stays as written: no "\r" added before
  // "\n", the same bytes as on Linux.
  g_consoleOutputPage = GetConsoleOutputCP();
  if (g_consoleOutputPage != 0 && SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreConsole);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return args;
}

void SecureRandom(uint8_t* out, size_t count) {
  if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    throw Failure("no secure random bytes: the system's generator failed");
}

std::string SecretPath() {
  return "\\\\.\\pipe\\qelp-pack-" + std::to_string(GetCurrentProcessId()) + "-secret";
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& secret) {
  ProgramRun run;
  const std::string program = FindProgram(args.front());
  if (program.empty()) return run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  const Handle reading(readEnd);
  Handle writing(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  const Handle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                   nullptr));
  std::unique_ptr<SecretPipe> pipe;
  if (!secret.empty()) {
    pipe = std::make_unique<SecretPipe>(secret);
    if (!pipe->ok()) return run;
  }
  PROCESS_INFORMATION p{};
  // No console of its own: nothing in it can ask the user anything.
  if (!Start(CommandLine(args), Wide(program), CREATE_NO_WINDOW, nothing.get(), writing.get(), writing.get(), &p)) return run;
  run.started = true;
  writing.Reset();  // the program holds the only writing end now
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(reading.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) run.output.append(buffer, n);
  run.exitCode = WaitFor(p);
  return run;
}

const char kUserCommandInWords[] =
    "CMD is started directly (no shell) with the unsigned\n"
    "                       package's path as its last argument";

int RunUserCommand(const std::string& command, const std::string& path) {
  const std::wstring line = Wide(command) + L" " + Quoted(Wide(path));
  PROCESS_INFORMATION p{};
  if (!Start(line, L"", 0, Inheritable(GetStdHandle(STD_INPUT_HANDLE)), Inheritable(GetStdHandle(STD_OUTPUT_HANDLE)),
             Inheritable(GetStdHandle(STD_ERROR_HANDLE)), &p))
    return -1;
  return WaitFor(p);
}

std::string FindProgram(const std::string& name) {
  std::wstring found(32768, L'\0');
  const DWORD n = SearchPathW(nullptr, Wide(name).c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(), nullptr);
  if (n == 0 || n >= found.size()) return {};
  return Utf8(found.data(), n);
}

}  // namespace qelp
