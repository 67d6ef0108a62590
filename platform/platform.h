// Services the program needs that are not plain Win32 calls, or whose Win32
// form differs between the stub and the host build.
#pragma once

#include <cstdint>

#include "platform/win32api.h"

// Memory from the process heap. A failed allocation ends the process with a
// message, so callers never see null.
void* MemAlloc(uint32_t size);
void MemFree(void* block);

// The program's module instance, for DialogBoxParamA and LoadIconA.
HINSTANCE ModuleInstance();

// Restricts the DLL search path to the system directory where Windows
// offers the call (looked up at run time: older Windows lack it).
void RestrictDllSearchPath();

// Gives the file open as `file` (for writing and DELETE) the name `path`, a
// full path that needs no conversion (IsPlainDrivePath), while it is still
// open, replacing nothing: a file or folder of that name makes it fail.
// Where Windows lacks the call (before Vista) it fails as well, and the
// caller closes the file and renames it by name. It spares the rename
// opening the file again, which under Wine was most of what a small file
// cost beyond its creation (bench/per_entry_cost.py).
bool NameOpenFile(HANDLE file, const char* path);

// Plain byte helpers; the stub has no C++ runtime, so these go to the
// compiler's builtins, which become msvcrt's memcpy/memset in the stub.
inline void CopyBytes(void* to, const void* from, uint32_t count) { __builtin_memcpy(to, from, count); }
inline void FillBytes(void* to, uint8_t value, uint32_t count) { __builtin_memset(to, value, count); }
