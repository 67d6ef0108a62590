#include "archive/output_file.h"

#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/global_state.h"

// Counted on from one entry to the next, so a run seldom meets a name it
// used itself; one left by a run that was killed is stepped over.
static uint16_t temporaryNumber;

static void AppendHex4(Text& text, uint16_t value) {
  char digits[5];
  for (int i = 3; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 15];
  digits[4] = 0;
  AppendText(text, digits);
}

// "~" and four hex digits. Five characters: a path of up to 255 characters
// ends in a name of at least one, so its folder with a name of five more
// still fits the 259 characters a path may have.
static Text TemporaryName(const Text& folder, uint16_t number) {
  Text name = folder;
  if (name.len == 0 || name.s[name.len - 1] != '\\') AppendText(name, "\\");
  AppendText(name, "~");
  AppendHex4(name, number);
  return name;
}

OutputStart CreateOutputFile(const Text& path, Text& temporary) {
  Text folder = ParentPath(path);
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
    temporary = TemporaryName(folder, temporaryNumber++);
    OutputFile = CreateFileA(temporary.s, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (OutputFile != INVALID_HANDLE_VALUE) return OutputStart::Created;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  OutputFile = nullptr;
  return GetLastError() == ERROR_PATH_NOT_FOUND ? OutputStart::FolderMissing : OutputStart::Failed;
}

OutputEnd FinishOutputFile(const Text& temporary, const Text& path, bool whole) {
  bool closed = CloseHandle(OutputFile) != 0;
  OutputFile = nullptr;
  OutputEnd end = !closed ? OutputEnd::CannotClose : !whole ? OutputEnd::Discarded : OutputEnd::Named;
  if (end == OutputEnd::Named && !MoveFileExA(temporary.s, path.s, MOVEFILE_REPLACE_EXISTING)) {
    end = OutputEnd::CannotName;
  }
  if (end != OutputEnd::Named) DeleteFileA(temporary.s);
  return end;
}
