// e2e-sample: a small dialog program for checking the driver itself.
//
// Without arguments it shows a dialog shaped like the program's main
// dialog and ends with an exit code that encodes what the user did:
// 100 if "Run" is checked, plus 10 times the overwrite choice (0, 1, 2 for
// Overwrite, Keep, Confirm), plus the number of selected entries.
// "Start" shows a message box with the target text and marks the status
// line; a double-click on the display list writes the item to the status.
//
// "e2e-sample.exe record FILE ..." writes its command line and current
// directory to FILE and ends, so that a test can see how it was launched.
#include "sample.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

int OverwriteChoice(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_OVERWRITE) == BST_CHECKED) return 0;
  if (IsDlgButtonChecked(dialog, IDC_KEEP) == BST_CHECKED) return 1;
  return 2;
}

INT_PTR ExitCode(HWND dialog) {
  LRESULT selected = SendDlgItemMessageA(dialog, IDC_SELECTION, LB_GETSELCOUNT, 0, 0);
  return (IsDlgButtonChecked(dialog, IDC_RUN) == BST_CHECKED ? 100 : 0) + 10 * OverwriteChoice(dialog) +
         (selected > 0 ? selected : 0);
}

void OnInitDialog(HWND dialog) {
  // Names out of order and one with a byte above 0x7F (u umlaut in
  // Windows-1252), to see the sorting and the byte travel unchanged.
  static const char* const names[] = {"b.txt", "a.txt",
                                      "\xFC"
                                      "ber.txt"};
  for (const char* name : names) {
    SendDlgItemMessageA(dialog, IDC_SELECTION, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessageA(dialog, IDC_DISPLAY, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  ShowWindow(GetDlgItem(dialog, IDC_DISPLAY), SW_HIDE);
  char directory[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof directory, directory);
  SetDlgItemTextA(dialog, IDC_TARGET, directory);
  CheckRadioButton(dialog, IDC_OVERWRITE, IDC_CONFIRM, IDC_CONFIRM);
}

void OnStart(HWND dialog) {
  char target[MAX_PATH] = "";
  GetDlgItemTextA(dialog, IDC_TARGET, target, sizeof target);
  MessageBoxA(nullptr, target,
              "Sample \xFC"
              "ber",
              MB_OK);
  SetDlgItemTextA(dialog, IDC_STATUS, "started");
}

INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          OnStart(dialog);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, ExitCode(dialog));
          return TRUE;
        case IDC_SELECTION:
          if (HIWORD(wParam) == LBN_DBLCLK) {
            SetDlgItemTextA(dialog, IDC_STATUS, "double-click");
            ShowWindow(GetDlgItem(dialog, IDC_SELECTION), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, IDC_DISPLAY), SW_SHOW);
          }
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

int Record(const char* file) {
  std::FILE* out = std::fopen(file, "wb");
  if (!out) return 3;
  char directory[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof directory, directory);
  std::fprintf(out, "%s\n%s\n", GetCommandLineA(), directory);
  std::fclose(out);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc >= 3 && std::strcmp(__argv[1], "record") == 0) return Record(__argv[2]);
  return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(SAMPLE_DIALOG), nullptr, SampleProc, 0));
}
