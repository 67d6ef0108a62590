// The two questions the extraction asks: whether to overwrite an existing
// file (FILEEXIST) and which password opens an encrypted entry (PASSWD).
// Both are modal without an owner, so the main dialog stays usable while
// they are open. FILEEXIST is handed the run's state (a GlobalState),
// PASSWD the dialogs' texts (a DialogTexts), as their parameter.
#pragma once

#include "platform/win32api.h"
#include "startup/global_state.h"

INT_PTR CALLBACK FileExistProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PasswordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
