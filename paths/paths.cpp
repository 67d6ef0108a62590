#include "paths/paths.h"

#include "platform/platform.h"

// FindFirstFileA's pattern buffer for "does this directory have entries".
constexpr int PatternBufferSize = 255;
// The longest text asked about: a temporary path of 260 bytes with its NUL.
constexpr int MaxPathText = 260;


static bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Position (from 1) of the last backslash, slash or colon; 0 when none.
static int LastSeparator(const Text& path) {
  for (int i = path.len; i > 0; --i) {
    if (IsSeparator(path.s[i - 1])) return i;
  }
  return 0;
}

static Text Slice(const Text& path, int from, int count) {
  Text part = EmptyText();
  for (int i = 0; i < count; ++i) part.s[i] = path.s[from + i];
  part.len = count;
  part.s[count] = 0;
  return part;
}

// A drive root keeps its backslash: the parent of C:\file is C:\, not C:.
Text ParentPath(const Text& path) {
  if (path.len == 3) {
    for (int i = 0; i < 3; ++i) {
      if (path.s[i] == ':') return path;
    }
  }
  int n = LastSeparator(path);
  if (n > 0 && path.s[n - 1] != ':') {
    bool driveRoot = n == 3 && path.s[1] == ':';
    if (!driveRoot) --n;
  }
  return Slice(path, 0, n);
}

Text NamePart(const Text& path) {
  int n = LastSeparator(path);
  int count = path.len - n;
  if (count > 255) count = 255;
  return Slice(path, n, count);
}

char* SlashesToBackslashes(char* buffer) {
  for (char* c = buffer; *c; ++c) {
    if (*c == '/') *c = '\\';
  }
  return buffer;
}

static bool FindsEntry(const char* pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// A text ending in a backslash asks whether the directory has any entry;
// any other text asks for a file or directory of that name. Slashes count
// as backslashes; the text is searched for in a copy, not changed.
bool PathExists(const char* text) {
  int len = TextLength(text);
  if (len == 0) return false;
  bool directory = text[len - 1] == '\\';
  char pattern[MaxPathText + 1];
  if (directory ? len + 4 > PatternBufferSize : len > MaxPathText) return false;  // cannot be asked
  CopyBytes(pattern, text, static_cast<uint32_t>(len) + 1);
  if (directory) CopyBytes(pattern + len, "*.*", 4);
  return FindsEntry(SlashesToBackslashes(pattern));
}

PathKind KindOfPath(const Text& path) {
  DWORD attributes = GetFileAttributesA(path.s);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}


// Returns false when a level could not be made, so that nothing deeper is
// attempted below a missing parent. A path that is its own parent ("C:x",
// "C:\t\a:": a colon ends the part that ParentPath strips) cannot be made,
// and recursing on it would never end.
static bool CreateLevels(Text path) {
  if (path.len > 0 && path.s[path.len - 1] == '\\') path.s[--path.len] = 0;
  if (path.len < 3) return true;
  if (KindOfPath(path) != PathKind::None) return true;
  Text parent = ParentPath(path);
  if (parent.len >= path.len || !CreateLevels(parent)) return false;
  return CreateDirectoryA(path.s, nullptr) != 0;
}

void CreateMissingDirectories(Text path) { CreateLevels(path); }

char* AppendBackslash(char* buffer, int bufferSize) {
  int len = TextLength(buffer);
  if (len > 0 && buffer[len - 1] == '\\') return buffer;
  if (len + 2 > bufferSize) return buffer;
  buffer[len] = '\\';
  buffer[len + 1] = 0;
  return buffer;
}

char* StripBackslash(char* buffer) {
  int len = TextLength(buffer);
  if (len > 0 && buffer[len - 1] == '\\') buffer[len - 1] = 0;
  return buffer;
}

bool IsPlainDrivePath(const char* path) {
  if (path[0] == 0 || path[1] != ':' || path[2] != '\\') return false;
  char last = '\\';
  for (const char* at = path + 3;; ++at) {
    if (*at == '/') return false;
    if (*at == '\\' || *at == 0) {
      if (last == '\\' || last == '.' || last == ' ') return false;
      if (*at == 0) return true;
    }
    last = *at;
  }
}
