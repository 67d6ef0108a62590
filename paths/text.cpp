/*
 * Builds, appends to and compares Text values, keeping s NUL-terminated at len; appending stops at
 * TextCapacity rather than growing.
 */
#include "paths/text.h"

Text EmptyText() {
  Text text;
  text.len = 0;
  text.s[0] = 0;
  return text;
}

bool AppendText(Text& to, const char* nulTerminated) {
  while (*nulTerminated) {
    // A cut text is still terminated; the caller learns of the cut only from false.
    if (to.len == TextCapacity) {
      to.s[to.len] = 0;
      return false;
    }
    to.s[to.len++] = *nulTerminated++;
  }
  to.s[to.len] = 0;
  return true;
}

Text TextOf(const char* nulTerminated) {
  Text text = EmptyText();
  AppendText(text, nulTerminated);
  return text;
}

bool TextEquals(const Text& text, const char* nulTerminated) {
  int i = 0;
  for (; i < text.len; ++i) {
    if (text.s[i] != nulTerminated[i]) return false;
  }
  // "ab" does not equal "abc": the other text must end here.
  return nulTerminated[i] == 0;
}

int TextLength(const char* text) {
  int n = 0;
  while (text[n]) ++n;
  return n;
}

Text TextFromBuffer(const void* bytes, uint16_t count) {
  const char* from = static_cast<const char*>(bytes);
  Text text = EmptyText();
  // A count of 600 copies at most 519 bytes.
  int n = count < TextCapacity ? count : TextCapacity;
  while (text.len < n && from[text.len]) {
    text.s[text.len] = from[text.len];
    ++text.len;
  }
  text.s[text.len] = 0;
  return text;
}
