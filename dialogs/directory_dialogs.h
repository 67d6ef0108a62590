// The directory selection (DLGSEL) that the main dialog's "..." opens, and
// the new-directory dialog (DLGNEW) that its "Neu..." opens. The directory
// travels in a 261-byte buffer (the dialogs' SelectedDir) given as the
// dialog's parameter; every listing makes the listed directory the
// process's current directory, and neither dialog puts the old one back.
#pragma once

#include "platform/win32api.h"

INT_PTR CALLBACK SelectDirProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NewDirProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What an entry of the directory list is. EntryKind takes the entry's text
// without its brackets and turns a drive's "-c-" into its root "c:\" in
// place, so that the text left is what the shell is asked about (a
// directory by its bare name, relative to the listed directory).
enum DirEntry { DirectoryEntry, DriveEntry, ParentEntry };
DirEntry EntryKind(char* name);

// The listed path with every component after "X:\" replaced by its long
// name, ending in a backslash; a path in a buffer of 261 bytes.
void ExpandLongNames(char* path);

// Creates the named subdirectory of directory (several levels when the
// name holds backslashes) and makes it the current directory. Returns the
// name used, without leading backslashes, or null when there is none.
const char* CreateSubdirectory(const char* directory, const char* name);

// The caption of the box that refuses a directory too long, in the main
// dialog and in the selection: one copy in the stub.
extern const char kTargetTooLong[];
