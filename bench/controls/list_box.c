/* The floor under the stub's start-up with a long entry list: the stub's own
   main dialog (the same template) with one of its two sorted list boxes
   filled in WM_INITDIALOG, LB_ADDSTRING per name, and nothing else; the
   dialog shows itself when that returns, as the stub's does.

   It reads list-box.txt in its working directory (qelp-driver starts
   programs without arguments): the first line says which list to fill,
   "select" (the multiple-selection list a package with a selection list
   shows) or "display" (the plain list of a "no selection" package), and
   every further line is a name, added in that order. */
#include <windows.h>
#include <string.h>

#include "dialogs/resource_ids.h"

static char* ReadNames(void) {
  HANDLE file = CreateFileA("list-box.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  DWORD size = GetFileSize(file, NULL);
  char* text = HeapAlloc(GetProcessHeap(), 0, size + 1);
  DWORD got = 0;
  BOOL read = text && ReadFile(file, text, size, &got, NULL) && got == size;
  CloseHandle(file);
  if (!read) return NULL;
  text[size] = 0;
  return text;
}

/* Cuts the line at `line` off and returns the one after it. */
static char* NextLine(char* line) {
  char* end = line + strcspn(line, "\r\n");
  char* next = end + strspn(end, "\r\n");
  *end = 0;
  return next;
}

static BOOL FillList(HWND dialog) {
  char* names = ReadNames();
  if (!names) return FALSE;
  char* line = NextLine(names);
  BOOL select = strcmp(names, "select") == 0;
  HWND list = GetDlgItem(dialog, select ? IDC_SELECTLIST : IDC_DISPLAYLIST);
  ShowWindow(GetDlgItem(dialog, select ? IDC_DISPLAYLIST : IDC_SELECTLIST), SW_HIDE);
  while (*line) {
    char* next = NextLine(line);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)line);
    line = next;
  }
  HeapFree(GetProcessHeap(), 0, names);
  return TRUE;
}

static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  if (message == WM_INITDIALOG) {
    if (!FillList(dialog)) EndDialog(dialog, 1);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_EXIT) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)commandLine;
  (void)show;
  return (int)DialogBoxParamA(instance, "MAINDIALOG", NULL, DialogProc, 0);
}
