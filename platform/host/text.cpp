// How the host layer compares Windows-1252 text: file names and list
// searches ignore case; sorted list boxes follow the word order of Windows'
// string comparison closely enough for the names the program lists.
#include <algorithm>
#include <cstring>

#include "platform/host/host_internal.h"
#include "archive/package_format.h"

namespace host::internal {

unsigned char FoldUpper(unsigned char c) { return FoldUpperCp1252(c); }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldUpper(static_cast<unsigned char>(a[i])) != FoldUpper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(FoldUpper(static_cast<unsigned char>(c)));
  return upper;
}

std::string LowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
      u = static_cast<unsigned char>(u + 0x20);
    } else if (u == 0x8A || u == 0x8C || u == 0x8E) {
      u = static_cast<unsigned char>(u + 0x10);
    } else if (u == 0x9F) {
      u = 0xFF;
    }
    c = static_cast<char>(u);
  }
  return lower;
}

std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// A resource is named by text, or by a number below 0x10000 passed in the
// pointer (MAKEINTRESOURCE), which Windows writes as "#n".
std::string ResourceName(LPCSTR name) {
  auto value = reinterpret_cast<uintptr_t>(name);
  return value < 0x10000 ? "#" + std::to_string(value) : std::string(name);
}

namespace {

// The base letter of a Windows-1252 letter, '[' for thorn (after Z), 0 for
// anything that is not a letter. Rows: 0xC0..0xDF and 0xE0..0xFF.
constexpr char kAccentedBase[] =
    "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUY[S"
    "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUY[Y";

char BaseLetter(unsigned char c) {
  unsigned char u = FoldUpper(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u);
  if (c >= 0xC0) return kAccentedBase[c - 0xC0];
  switch (u) {
    case 0x83: return 'F';  // ƒ
    case 0x8A: return 'S';  // Š
    case 0x8C: return 'O';  // Œ
    case 0x8E: return 'Z';  // Ž
    case 0x9F: return 'Y';  // Ÿ
    default: return 0;
  }
}

// Word order: hyphens and apostrophes weigh nothing at first, so that
// "co-op" sorts beside "coop"; then symbols come before digits and digits
// before letters; an accented letter sorts with its base letter and after
// it.
bool Ignorable(unsigned char c) { return c == '-' || c == '\'' || c == 0xAD; }

int PrimaryWeight(unsigned char c) {
  if (char base = BaseLetter(c)) return 0x300 + base;
  if (c >= '0' && c <= '9') return 0x200 + c;
  return 0x100 + c;
}

int AccentWeight(unsigned char c) { return c >= 0x80 && BaseLetter(c) ? FoldUpper(c) : 0; }

template <typename Weight>
int CompareLevel(const std::string& a, const std::string& b, Weight weight) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && Ignorable(static_cast<unsigned char>(a[i]))) ++i;
    while (j < b.size() && Ignorable(static_cast<unsigned char>(b[j]))) ++j;
    if (i == a.size() || j == b.size()) return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
    int d = weight(static_cast<unsigned char>(a[i++])) - weight(static_cast<unsigned char>(b[j++]));
    if (d) return d;
  }
}

}  // namespace

// Case is ignored at every level, as the list box compares: items that differ
// only in case compare equal and keep the order in which they were added.
int CompareForSort(const std::string& a, const std::string& b) {
  if (int d = CompareLevel(a, b, PrimaryWeight)) return d;
  if (int d = CompareLevel(a, b, AccentWeight)) return d;
  auto ignorables = [](const std::string& t) {
    return std::count_if(t.begin(), t.end(), [](char c) { return Ignorable(static_cast<unsigned char>(c)); });
  };
  if (auto d = ignorables(a) - ignorables(b)) return d < 0 ? -1 : 1;  // "coop" before "co-op"
  std::string ua = UpperCase(a), ub = UpperCase(b);
  return std::strcmp(ua.c_str(), ub.c_str());
}

namespace {

// Greedy matching with one remembered star: when a later character fails,
// the last star takes one more character. Linear in practice and never
// exponential, whatever number of stars a pattern holds.
bool Glob(const char* name, const char* pattern) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && (*pattern == '?' || FoldUpper(static_cast<unsigned char>(*pattern)) ==
                                                   FoldUpper(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return !*pattern;
}

}  // namespace

// "*.*" matches every name, dot or not, and "name.*" matches "name" too, as
// on Windows.
bool MatchesPattern(const std::string& name, const std::string& pattern) {
  if (Glob(name.c_str(), pattern.c_str())) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    return Glob(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
  }
  return false;
}

}  // namespace host::internal
