#include "launch/launch.h"

#include "paths/paths.h"
#include "platform/platform.h"

// A run of backslashes right before a quote escapes the quote for the C
// runtime's command-line rules, so a target inserted as "><" would swallow
// its closing quote; doubled, they stay backslashes.
static bool DoubleTrailingBackslashes(const char* target, Text& expanded) {
  int n = 0;
  for (int i = TextLength(target); i > 0 && target[i - 1] == '\\'; --i) ++n;
  for (; n > 0; --n) {
    if (!AppendText(expanded, "\\")) return false;
  }
  return true;
}

// Copies [from, end) with every "><" replaced by the target directory. The
// search goes on behind the inserted text, so a target that itself holds
// "><" is inserted once and the loop ends. In the parameters, a target
// followed by a quote has its trailing backslashes doubled.
static bool ExpandPlaceholders(const char* from, const char* end, bool parameters, const char* target,
                               Text& expanded) {
  expanded = EmptyText();
  for (const char* c = from; c < end; ++c) {
    if (c[0] == '>' && c + 1 < end && c[1] == '<') {
      if (!AppendText(expanded, target)) return false;
      ++c;
      if (parameters && c + 1 < end && c[1] == '"' && !DoubleTrailingBackslashes(target, expanded)) return false;
    } else {
      if (expanded.len == TextCapacity) return false;
      expanded.s[expanded.len++] = *c;
      expanded.s[expanded.len] = 0;
    }
  }
  return true;
}

// An existing file's short form, when it is shorter: the buffer size given
// is the text's own length, so a form that is not shorter does not fit and
// the text stays.
static void ShortenPath(Text& path) {
  if (path.len == 0) return;
  GetShortPathNameA(path.s, path.s, static_cast<DWORD>(path.len));
  path.len = TextLength(path.s);
}

// The first "|" separates; blanks around it stay. The target is put in
// with a trailing backslash, so "><setup.exe" names a file inside it.
bool CommandPart(const char* runCommand, const char* targetDir, int part, Text& result) {
  char target[PathBufferSize + 1];
  CopyBytes(target, targetDir, static_cast<uint32_t>(TextLength(targetDir)) + 1);
  AppendBackslash(target, sizeof target);
  const char* from = runCommand;
  const char* bar = from;
  while (*bar && *bar != '|') ++bar;
  const char* end = bar;
  if (part != 1) {
    from = *bar ? bar + 1 : bar;
    end = from + TextLength(from);
  }
  if (!ExpandPlaceholders(from, end, part != 1, target, result)) return false;
  ShortenPath(result);
  return true;
}

static char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// Windows runs a .bat or .cmd through cmd.exe whatever the verb, and drops
// trailing dots and blanks from the name first.
static bool IsBatchFile(const Text& program) {
  int end = program.len;
  while (end > 0 && (program.s[end - 1] == '.' || program.s[end - 1] == ' ' || program.s[end - 1] == '"')) --end;
  if (end < 4 || program.s[end - 4] != '.') return false;
  char extension[4] = {LowerAscii(program.s[end - 3]), LowerAscii(program.s[end - 2]), LowerAscii(program.s[end - 1]), 0};
  return TextEquals(TextOf(extension), "bat") || TextEquals(TextOf(extension), "cmd");
}

// What cmd.exe takes as commands, redirections, escapes or variables.
static bool HoldsShellCharacters(const char* target) {
  for (const char* c = target; *c; ++c) {
    if (*c == '&' || *c == '|' || *c == '<' || *c == '>' || *c == '^' || *c == '%') return true;
  }
  return false;
}

static bool InsertsTarget(const char* runCommand) {
  for (const char* c = runCommand; c[0]; ++c) {
    if (c[0] == '>' && c[1] == '<') return true;
  }
  return false;
}

// A command with nothing before its "|" names nothing to start: the shell
// would be asked to open an empty name. A batch file given a target that
// cmd.exe would read as commands (a folder named "a&calc" starts calc) is
// not started at all.
void LaunchCommand(int checkState, bool hasRunCommand, const char* runCommand, const char* targetDir) {
  if (checkState != BST_CHECKED || !hasRunCommand) return;
  Text program;
  Text parameters;
  if (!CommandPart(runCommand, targetDir, 1, program) || !CommandPart(runCommand, targetDir, 2, parameters)) {
    MessageBoxA(nullptr, "Startbefehl zu lang , nicht gestartet .", "Fehler :", MB_OK);
    return;
  }
  if (program.len == 0) return;
  if (IsBatchFile(program) && InsertsTarget(runCommand) && HoldsShellCharacters(targetDir)) {
    MessageBoxA(nullptr, program.s, "Programm kann nicht gestartet werden .", MB_OK);
    return;
  }
  ShellExecuteA(nullptr, "open", program.s, parameters.s, "", SW_SHOW);
}
