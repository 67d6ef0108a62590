// Length-counted text values, passed and returned by value. The program
// keeps paths and names of at most 255 characters; the capacity leaves room
// for a directory, a backslash and an entry name together, so joining two
// such texts never cuts them.
#pragma once

#include <cstdint>

constexpr int TextCapacity = 519;

struct Text {
  int len;
  char s[TextCapacity + 1];  // always NUL-terminated at s[len]
};

Text EmptyText();
Text TextOf(const char* nulTerminated);
// Appends as much of the given text as fits; returns false when it was cut.
bool AppendText(Text& to, const char* nulTerminated);
bool TextEquals(const Text& text, const char* nulTerminated);
// The bytes before the first NUL.
int TextLength(const char* text);
// count bytes (at most TextCapacity) as a text, cut at the first NUL.
Text TextFromBuffer(const void* bytes, uint16_t count);
