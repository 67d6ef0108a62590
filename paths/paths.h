// The path rules shared by the dialogs, the walker, the extraction and the
// launcher: how a path splits into directory and name, what counts as an
// existing file, and how missing directories come into being.
#pragma once

#include <cstdint>

#include "paths/text.h"
#include "platform/win32api.h"

// Size of the program's path buffers (TargetDir): 255 characters and a NUL.
constexpr int PathBufferSize = 256;

Text ParentPath(const Text& path);
Text NamePart(const Text& path);
char* SlashesToBackslashes(char* buffer);
bool PathExists(const char* text);

// What a path names, asked with one call that takes no wildcards.
enum class PathKind : uint8_t { None, File, Folder };
PathKind KindOfPath(const Text& path);
void CreateMissingDirectories(Text path);
// bufferSize is the size of the buffer holding the text; a text that leaves
// no room for one more character stays unchanged.
char* AppendBackslash(char* buffer, int bufferSize = PathBufferSize);
char* StripBackslash(char* buffer);

// A path that Windows' conversion of a path would leave as it is, and so
// may go to the system as an NT path ("\??\" before it): "X:\" and
// components that are not empty, hold no slash and do not end in a dot or
// a space (so no "." or ".." either).
bool IsPlainDrivePath(const char* path);
