// The main dialog: target directory, entry list, overwrite policy, the run
// check box, Start and Exit. DialogBoxParamA hands it the run's state
// (a GlobalState) as its parameter.
#pragma once

#include "platform/win32api.h"

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
