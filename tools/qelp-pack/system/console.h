// The terminal (the console on Windows): a password typed without echo,
// and whether the progress line has a terminal to go to.
// console_posix.cpp and console_win32.cpp supply it.
#pragma once

#include <memory>
#include <string>

namespace qelp {

// Echo is off while it lives and comes back on every way out; Failure
// when there is no terminal to ask on.
class HiddenInput {
 public:
  HiddenInput();
  ~HiddenInput();
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;
  // Shows `prompt` and returns the line typed, in UTF-8, without its end.
  std::string Ask(const char* prompt);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether standard error is a terminal that takes the progress line's
// control sequences (on Windows: a console they could be switched on in).
bool ErrorsGoToTerminal();

}  // namespace qelp
