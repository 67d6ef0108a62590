// "Passwort eingeben ...": collects one password. "Ok" (or Enter) is the
// only way out; Escape is ignored and there is no close box.
#include "dialogs/dialog_placement.h"
#include "dialogs/questions.h"
#include "dialogs/resource_ids.h"

// Where the typed text goes, handed over when the question opens.
static DialogTexts* texts;

static void OnInitDialog(HWND window, DialogTexts* given) {
  texts = given;
  CenterOnScreen(window);
  SetFocus(GetDlgItem(window, IDC_PASSWORD));
}

static void OnOk(HWND window) {
  UINT n = GetDlgItemTextA(window, IDC_PASSWORD, texts->PasswordText, sizeof texts->PasswordText);
  texts->PasswordLength = static_cast<int32_t>(n);
  texts->PasswordText[n] = 0;
  EndDialog(window, IDOK);
}

INT_PTR CALLBACK PasswordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window, reinterpret_cast<DialogTexts*>(lParam)); break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) OnOk(window);
      break;
    default: break;
  }
  return FALSE;
}
