#include "paths/text.h"

Text EmptyText() {
  Text text;
  text.len = 0;
  text.s[0] = 0;
  return text;
}

bool AppendText(Text& to, const char* nulTerminated) {
  while (*nulTerminated) {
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
  return nulTerminated[i] == 0;
}
