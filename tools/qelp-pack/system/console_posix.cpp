// console.h over /dev/tty and termios.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "bytes.h"
#include "system/console.h"

namespace qelp {

struct HiddenInput::State {
  int fd = -1;
  termios saved{};
};

HiddenInput::HiddenInput() : state_(new State) {
  // Opens the controlling terminal rather than stdin, so the password can be asked for even when
  // stdin is redirected.
  state_->fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (state_->fd < 0) throw Failure("no terminal to ask for the password on; give it in a file instead");
  tcgetattr(state_->fd, &state_->saved);
  termios quiet = state_->saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Clears only ECHO. TCSAFLUSH also drops anything typed before the prompt.
  tcsetattr(state_->fd, TCSAFLUSH, &quiet);
}

HiddenInput::~HiddenInput() {
  tcsetattr(state_->fd, TCSAFLUSH, &state_->saved);
  close(state_->fd);
}

std::string HiddenInput::Ask(const char* prompt) {
  (void)!write(state_->fd, prompt, std::char_traits<char>::length(prompt));
  std::string line;
  char c;
  while (read(state_->fd, &c, 1) == 1 && c != '\n') line += c;
  (void)!write(state_->fd, "\n", 1);
  return line;
}

bool ErrorsGoToTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace qelp
