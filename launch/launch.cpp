#include "launch/launch.h"

#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/global_state.h"

// Copies [from, end) with every "><" replaced by the target directory. The
// search goes on behind the inserted text, so a target that itself holds
// "><" is inserted once and the loop ends.
static bool ExpandPlaceholders(const char* from, const char* end, Text& expanded) {
  expanded = EmptyText();
  for (const char* c = from; c < end; ++c) {
    if (c[0] == '>' && c + 1 < end && c[1] == '<') {
      if (!AppendText(expanded, TargetDir)) return false;
      ++c;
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

// The first "|" separates; blanks around it stay.
bool CommandPart(int part, Text& result) {
  AppendBackslash(TargetDir, sizeof TargetDir);
  const char* from = RunCommand;
  const char* bar = from;
  while (*bar && *bar != '|') ++bar;
  const char* end = bar;
  if (part != 1) {
    from = *bar ? bar + 1 : bar;
    end = from + TextLength(from);
  }
  if (!ExpandPlaceholders(from, end, result)) return false;
  ShortenPath(result);
  return true;
}

// A command with nothing before its "|" names nothing to start: the shell
// would be asked to open an empty name.
void LaunchCommand(int checkState) {
  if (checkState != BST_CHECKED || !HasRunCommand) return;
  Text program;
  Text parameters;
  if (!CommandPart(1, program) || !CommandPart(2, parameters)) {
    MessageBoxA(nullptr, "Startbefehl zu lang , nicht gestartet .", "Fehler :", MB_OK);
    return;
  }
  if (program.len == 0) return;
  ShellExecuteA(nullptr, "open", program.s, parameters.s, "", SW_SHOW);
}
