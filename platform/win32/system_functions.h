// Functions of system DLLs other than kernel32 and msvcrt, which the stub
// does not import: they are loaded by full path from the system directory,
// after RestrictDllSearchPath (platform/platform.h), which lives beside them.
#pragma once

// Loads every library of the table and fills the pointers its functions are
// called through. Runs before the program's first call into them; a library
// or function that cannot be loaded ends the process (exit code 1), with a
// message box when user32 got far enough to show one.
void LoadSystemFunctions();

// "kernel32.dll", for the functions of it looked up at run time because
// older Windows lack them: one copy in the stub.
extern const char kKernel32[];
