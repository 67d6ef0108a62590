// The two questions the extraction asks: whether to overwrite an existing
// file (FILEEXIST) and which password opens an encrypted entry (PASSWD).
// Both are modal without an owner, so the main dialog stays usable while
// they are open.
#pragma once

#include "platform/win32api.h"

INT_PTR CALLBACK FileExistProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
