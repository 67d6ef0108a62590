/*
 * Splits a step line into a verb and its arguments, and turns bytes back into a word that splits
 * the same way. Words are separated by spaces, tabs or CR. A quoted word may hold those separators
 * and the escapes \\, \" and \xHH. Quote writes that quoted form, so its output reads back to the
 * same bytes. ParseInt reads decimal, or hex after 0x.
 */
#include "steps.h"

#include <cerrno>
#include <cstdlib>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Expects i on the opening quote and leaves it just past the closing one, so "a\x41" gives the
// word aA.
bool ReadQuoted(const std::string& line, size_t& i, std::string& word, std::string& error) {
  ++i;  // the opening quote
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') return true;
    if (c != '\\') {
      word += c;
      continue;
    }
    if (i >= line.size()) break;
    char e = line[i++];
    if (e == '\\' || e == '"') {
      word += e;
    } else if (e == 'x' && i + 1 < line.size() && HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
      word += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
      i += 2;
    } else {
      error = "bad escape in quoted word";
      return false;
    }
  }
  error = "unterminated quote";
  return false;
}

}  // namespace

bool ParseStep(const std::string& line, Step& step, std::string& error) {
  step.verb.clear();
  step.args.clear();
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    // '#' starts a comment only before the first word, so in "click #1" the "#1" stays an
    // argument.
    if (words.empty() && line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      if (!ReadQuoted(line, i, word, error)) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          error = "quote inside a bare word";
          return false;
        }
        word += line[i++];
      }
    }
    words.push_back(word);
  }
  // A blank or comment-only line succeeds with an empty verb.
  if (words.empty()) return true;
  step.verb = words[0];
  step.args.assign(words.begin() + 1, words.end());
  return true;
}

std::string Quote(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // Bytes outside printable ASCII become two uppercase hex digits, so byte 0xFC becomes \xFC.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out + "\"";
}

bool ParseInt(const std::string& word, long& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // "0x" alone is not hex, so it parses in base 10, stops at 'x' and fails.
  bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  value = std::strtol(word.c_str(), &end, hex ? 16 : 10);
  return errno == 0 && end && *end == '\0';
}
