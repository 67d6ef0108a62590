// Where a dialog goes on the screen.
#pragma once

#include "platform/win32api.h"

// The middle of the screen; the size and the z-order stay.
void CenterOnScreen(HWND window);
