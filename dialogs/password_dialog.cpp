// "Passwort eingeben ...": collects one password. "Ok" (or Enter) is the
// only way out; Escape is ignored and there is no close box.
#include "dialogs/questions.h"
#include "dialogs/resource_ids.h"
#include "paths/paths.h"
#include "startup/global_state.h"

static void OnInitDialog(HWND window) {
  CenterOnScreen(window);
  SetFocus(GetDlgItem(window, IDC_PASSWORD));
}

static void OnOk(HWND window) {
  UINT n = GetDlgItemTextA(window, IDC_PASSWORD, PasswordText, sizeof PasswordText);
  PasswordLength = static_cast<int32_t>(n);
  PasswordText[n] = 0;
  EndDialog(window, IDOK);
}

INT_PTR CALLBACK PasswordProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window); break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) OnOk(window);
      break;
    default: break;
  }
  return FALSE;
}
