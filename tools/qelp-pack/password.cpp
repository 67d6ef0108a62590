#include "password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "cp1252.h"
#include "source.h"

namespace qelp {
namespace {

std::string FirstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Echo is off while the user types; it comes back on every way out.
class Terminal {
 public:
  Terminal() {
    fd_ = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw Failure("no terminal to ask for the password on; give it in a file instead");
    tcgetattr(fd_, &saved_);
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~Terminal() {
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    close(fd_);
  }
  std::string Ask(const char* prompt) {
    (void)!write(fd_, prompt, std::char_traits<char>::length(prompt));
    std::string line;
    char c;
    while (read(fd_, &c, 1) == 1 && c != '\n') line += c;
    (void)!write(fd_, "\n", 1);
    return line;
  }

 private:
  int fd_ = -1;
  termios saved_{};
};

}  // namespace

std::string FirstLineOf(const std::string& path) {
  if (path == "-") return FirstLine(std::cin);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(SystemError(path, "cannot read"));
  return FirstLine(in);
}

std::string AskPassword(const char* prompt, bool twice) {
  Terminal terminal;
  const std::string first = terminal.Ask(prompt);
  if (twice && terminal.Ask("Password again: ") != first) throw Failure("the two passwords differ");
  return first;
}

std::string CheckedPassword(const std::string& utf8) {
  if (utf8.empty()) throw Failure("the password is empty");
  std::string problem;
  const auto password = Utf8ToCp1252(utf8, &problem);
  if (!password) throw Failure("the password " + problem);
  if (password->size() > kMaxPasswordBytes)
    throw Failure("the password is " + std::to_string(password->size()) + " bytes; the stub's password field takes " +
                  std::to_string(kMaxPasswordBytes));
  return *password;
}

std::string ObtainPassword(PasswordSource source, const std::string& argument) {
  switch (source) {
    case PasswordSource::kNone: return {};
    case PasswordSource::kPrompt: return CheckedPassword(AskPassword("Password: ", true));
    case PasswordSource::kFile: return CheckedPassword(FirstLineOf(argument));
    case PasswordSource::kText: return CheckedPassword(argument);
  }
  return {};
}

}  // namespace qelp
