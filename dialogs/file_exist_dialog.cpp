// "File überschreiben ...": Ja overwrites this file, Nein keeps it. With
// "Abfrage nicht wiederholen ..." ticked the answer holds for every further
// file: OverwriteMode changes and the main dialog's radio buttons move to
// match, where the user can see and undo it.
#include "dialogs/dialog_placement.h"
#include "dialogs/questions.h"
#include "dialogs/resource_ids.h"

// The run's state, handed over when the question opens: the name asked
// about, the main dialog, the overwrite mode and the answer.
static GlobalState* state;

static void OnInitDialog(HWND window, GlobalState* given) {
  state = given;
  CenterOnScreen(window);
  Text question = state->Dialogs.ExistingFileName;
  AppendText(question, "...existiert schon , \374berschreiben ?");
  SendMessageA(GetDlgItem(window, IDC_QUESTION), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(question.s));
}

static void CheckMainButton(int id, WPARAM check) {
  SendMessageA(GetDlgItem(state->Dialogs.MainWindow, id), BM_SETCHECK, check, 0);
}

// The answer is always the button pressed, whatever the main dialog's mode
// was switched to while the question was open: a "Nein" never overwrites.
static void OnAnswer(HWND window, int id) {
  bool yes = id == IDOK;
  if (SendMessageA(GetDlgItem(window, IDC_DONTASKAGAIN), BM_GETCHECK, 0, 0) == BST_CHECKED) {
    CheckMainButton(IDC_CONFIRMOVERWRITE, BST_UNCHECKED);
    CheckMainButton(yes ? IDC_OVERWRITE : IDC_DONTOVERWRITE, BST_CHECKED);
    state->Run.OverwriteMode = yes ? 0 : 1;
  }
  state->Dialogs.OverwriteAnswer = yes ? 1 : 0;
  EndDialog(window, id);
}

INT_PTR CALLBACK FileExistProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window, reinterpret_cast<GlobalState*>(lParam)); return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) OnAnswer(window, LOWORD(wParam));
      return FALSE;
    default: return FALSE;
  }
}
