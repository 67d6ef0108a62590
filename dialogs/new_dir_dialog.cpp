// "Unterverzeichnis erzeugen ...": a subdirectory, or a chain of them, below
// the directory being browsed. It becomes the current directory and the
// one listed next.
#include "dialogs/dialog_placement.h"
#include "dialogs/directory_dialogs.h"
#include "dialogs/resource_ids.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/global_state.h"

// A name with a colon would name another drive. Leading backslashes are
// dropped, and the name without them is also what the listing gets.
const char* CreateSubdirectory(const char* directory, const char* name) {
  for (const char* c = name; *c; ++c) {
    if (*c == ':') return nullptr;
  }
  while (*name == '\\') ++name;
  if (!*name) return nullptr;
  Text path = TextOf(directory);
  AppendText(path, name);
  CreateMissingDirectories(path);
  Text asDirectory = TextOf(name);
  AppendText(asDirectory, "\\");
  if (!PathExists(asDirectory.s)) return nullptr;
  SetCurrentDirectoryA(name);
  return name;
}

// The directory being browsed, handed over when the dialog opens; it
// comes back naming the new directory.
static char* SelectedDir;

static void OnInitDialog(HWND window, char* selected) {
  SelectedDir = selected;
  AppendBackslash(SelectedDir, PackageTextSize);
  CenterOnScreen(window);
  SetDlgItemTextA(window, IDC_NEWDIRPARENT, SelectedDir);
  SetFocus(GetDlgItem(window, IDC_NEWDIRNAME));
}

// A path that would not fit leaves SelectedDir as it was: the directory is
// made all the same, and the old one is listed again.
static void OnOk(HWND window) {
  char typed[MAX_PATH];
  GetDlgItemTextA(window, IDC_NEWDIRNAME, typed, sizeof typed);
  if (!typed[0]) return;
  const char* name = CreateSubdirectory(SelectedDir, typed);
  if (!name) {
    MessageBoxA(window, "Verzeichnis kann nicht erstellt werden ", "Fehler :", MB_ICONHAND);
    return;
  }
  int length = TextLength(SelectedDir);
  int added = TextLength(name);
  if (length + added + 1 < PathBufferSize) {
    CopyBytes(SelectedDir + length, name, static_cast<uint32_t>(added) + 1);
    AppendBackslash(SelectedDir, PackageTextSize);
  }
  EndDialog(window, IDOK);
}

INT_PTR CALLBACK NewDirProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: OnInitDialog(window, reinterpret_cast<char*>(lParam)); break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) OnOk(window);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(window, IDCANCEL);
      break;
    default: break;
  }
  return FALSE;
}
