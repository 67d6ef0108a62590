/*
 * Turns each PasswordSource into a password the stub's dialog could have produced. The text is
 * typed on the terminal without echo, read from the first line of a file or standard input, or
 * taken from the argument. CheckedPassword then converts it from UTF-8 to Windows-1252 and bounds
 * its length. ObtainTestPassword differs only in asking once at the prompt, with no confirmation.
 */
#include "password.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cp1252.h"
#include "source.h"
#include "system/console.h"

namespace qelp {
namespace {

std::string FirstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  // A trailing carriage return is dropped, so a file saved with CRLF line ends gives the same
  // password as one with LF; a file with no line end at all yields all of its text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string FirstLineOf(const std::string& path) {
  // "-" reads standard input, so a password can be piped in rather than kept in a file.
  if (path == "-") return FirstLine(std::cin);
  // A path, not a FileSource: `--password-file <(...)` is a pipe. u8path
  // keeps a UTF-8 name whole on Windows, where the stream opens it wide.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in) throw Failure(SystemError(path, "cannot read"));
  return FirstLine(in);
}

std::string AskPassword(const char* prompt, bool twice) {
  HiddenInput terminal;
  const std::string first = terminal.Ask(prompt);
  // With `twice`, the second answer must equal the first byte for byte; on a mismatch nothing is
  // returned.
  if (twice && terminal.Ask("Password again: ") != first) throw Failure("the two passwords differ");
  return first;
}

std::string CheckedPassword(const std::string& utf8) {
  // Emptiness is checked on the UTF-8 text, before conversion; kNone is the only source that
  // yields an empty result.
  if (utf8.empty()) throw Failure("the password is empty");
  std::string problem;
  const auto password = Utf8ToCp1252(utf8, &problem);
  if (!password) throw Failure("the password " + problem);
  // The limit counts Windows-1252 bytes, one per character, after conversion: 79 accented letters
  // take 158 bytes in UTF-8 and still fit.
  if (password->size() > kMaxPasswordBytes)
    throw Failure("the password is " + std::to_string(password->size()) + " bytes; the stub's password field takes " +
                  std::to_string(kMaxPasswordBytes));
  return *password;
}

std::string ObtainPassword(PasswordSource source, const std::string& argument) {
  switch (source) {
    // No password: the empty result skips every check, and PackOptions reads an empty password as
    // no encryption.
    case PasswordSource::kNone: return {};
    case PasswordSource::kPrompt: return CheckedPassword(AskPassword("Password: ", true));
    case PasswordSource::kFile: return CheckedPassword(FirstLineOf(argument));
    case PasswordSource::kText: return CheckedPassword(argument);
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string ObtainTestPassword(PasswordSource source, const std::string& argument) {
  // Only the prompt case differs, asking once with no confirmation; every other source goes
  // through ObtainPassword unchanged.
  if (source == PasswordSource::kPrompt) return CheckedPassword(AskPassword("Password: ", false));
  return ObtainPassword(source, argument);
}

}  // namespace qelp
