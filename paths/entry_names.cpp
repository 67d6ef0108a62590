#include "paths/entry_names.h"

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

static bool IsForbiddenCharacter(unsigned char c) {
  return c < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"';
}

static char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

static bool EqualsUpper(const char* text, int length, const char* upper) {
  int i = 0;
  for (; i < length && upper[i]; ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return i == length && upper[i] == 0;
}

// COM and LPT count as devices with a digit 1 to 9 and with the
// superscript digits 1, 2 and 3 of Windows-1252 (B9, B2, B3).
static bool IsNumberedDevice(const char* base, int length) {
  if (length != 4 || !(EqualsUpper(base, 3, "COM") || EqualsUpper(base, 3, "LPT"))) return false;
  unsigned char digit = static_cast<unsigned char>(base[3]);
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

static bool IsDeviceName(const char* base, int length) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (EqualsUpper(base, length, device)) return true;
  }
  return IsNumberedDevice(base, length);
}

// One component, count bytes long. An empty one (from "a//b") names
// nothing and is harmless, as is ".".
static NameProblem ComponentProblem(const char* component, int count) {
  int used = count;
  while (used > 0 && (component[used - 1] == '.' || component[used - 1] == ' ')) --used;
  if (used == 0) return count == 0 || (count == 1 && component[0] == '.') ? NameProblem::None : NameProblem::DotsOnly;
  // A device is named by the part before the first dot, trailing spaces
  // dropped: "con.txt" and "nul .log" are devices too.
  int base = 0;
  while (base < used && component[base] != '.') ++base;
  while (base > 0 && component[base - 1] == ' ') --base;
  return IsDeviceName(component, base) ? NameProblem::DeviceName : NameProblem::None;
}

NameProblem EntryNameProblem(const Text& name) {
  if (name.len > 0 && IsSeparator(name.s[0])) return NameProblem::LeadingSeparator;
  for (int i = 0; i < name.len; ++i) {
    if (name.s[i] == ':') return NameProblem::Colon;
    if (IsForbiddenCharacter(static_cast<unsigned char>(name.s[i]))) return NameProblem::ForbiddenCharacter;
  }
  int start = 0;
  for (int i = 0; i <= name.len; ++i) {
    if (i < name.len && !IsSeparator(name.s[i])) continue;
    NameProblem problem = ComponentProblem(name.s + start, i - start);
    if (problem != NameProblem::None) return problem;
    start = i + 1;
  }
  return NameProblem::None;
}
