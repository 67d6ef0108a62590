// console.h over the console: CONIN$ without echo, and the progress line's
// control sequences switched on where the console takes them.
#include "bytes.h"
#include "system/console.h"
#include "system/wide.h"

namespace qelp {

struct HiddenInput::State {
  Handle in, out;
  DWORD savedMode = 0;
};

HiddenInput::HiddenInput() : state_(new State) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // CONIN$ and CONOUT$ reach the console even when the standard handles are redirected.
  state_->in.Reset(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
  state_->out.Reset(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
  // GetConsoleMode fails on a handle that is not a console, so this doubles as the console test.
  if (!state_->in.ok() || !state_->out.ok() || !GetConsoleMode(state_->in.get(), &state_->savedMode))
    throw Failure("no console to ask for the password on; give it in a file instead");
  // Echo goes off. Line input makes ReadConsoleW return at Enter, and processed input keeps Ctrl+C
  // working.
  SetConsoleMode(state_->in.get(),
                 (state_->savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
}

HiddenInput::~HiddenInput() { SetConsoleMode(state_->in.get(), state_->savedMode); }

std::string HiddenInput::Ask(const char* prompt) {
  const std::wstring shown = Wide(prompt);
  DWORD n = 0;
  WriteConsoleW(state_->out.get(), shown.data(), static_cast<DWORD>(shown.size()), &n, nullptr);
  std::wstring line;
  wchar_t buffer[256];
  // Reads up to 256 characters per call and stops once a chunk ends the line with '\n'.
  while (ReadConsoleW(state_->in.get(), buffer, 256, &n, nullptr) && n > 0) {
    line.append(buffer, n);
    if (line.back() == L'\n') break;
  }
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  WriteConsoleW(state_->out.get(), L"\r\n", 2, &n, nullptr);
  return Utf8(line);
}

bool ErrorsGoToTerminal() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(err, &mode)) return false;
  // True when VT processing is already on or could be switched on; a successful switch leaves it
  // on.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) || SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace qelp
