// Starting the package's run command after a successful extraction. The
// command is a program, optionally followed by "|" and its parameters; in
// either half "><" stands for the target directory. Each half is shortened
// to its 8.3 form when it names an existing file, and the two are started
// through the shell with the verb "open", from the extractor's current
// directory. Nothing waits for what was started, and a failed start is not
// reported.
#pragma once

#include "paths/text.h"

// The expanded program (part 1) or parameters (part 2) of runCommand, with
// targetDir (and a backslash) for every "><". False when the expansion does
// not fit a text: such a command is never started cut.
bool CommandPart(const char* runCommand, const char* targetDir, int part, Text& result);

// Starts the run command when the run check box was checked (checkState is
// what BM_GETCHECK answered) and the package has a command.
void LaunchCommand(int checkState, bool hasRunCommand, const char* runCommand, const char* targetDir);
