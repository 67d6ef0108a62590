/*
 * Centres a window on the screen from its outer size, leaving its size and z-order as they are.
 */
#include "dialogs/dialog_placement.h"

#include "platform/platform.h"

void CenterOnScreen(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  // Half the room left beside the window, so a window wider than the screen gets a negative x.
  int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
