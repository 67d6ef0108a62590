// The dialog templates, written once. Texts are Windows-1252; bytes above
// 0x7F are written as octal escapes, which both compilers read alike. The resource script expands them into
// DIALOG resources for the stub; the host build expands the same lists into
// the in-memory dialog model its tests drive. Each control row is
//   id, class, text, style (beyond WS_CHILD | WS_VISIBLE), x, y, width, height
// in dialog units, in template order, which is the tab order.
#pragma once

#include "dialogs/resource_ids.h"

#define MAINDIALOG_STYLE \
  (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | DS_SETFONT)
#define MAINDIALOG_CAPTION "Qelp32"
#define MAINDIALOG_RECT 58, 69, 248, 116

#define MAINDIALOG_CONTROLS(X)                                                                          \
  X(IDC_START, "BUTTON", "Start", BS_DEFPUSHBUTTON | WS_TABSTOP, 207, 25, 35, 13)                       \
  X(IDC_TARGETDIR, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_LEFT, 55, 5, 145, 12)                        \
  X(IDC_BROWSE, "BUTTON", "...", BS_PUSHBUTTON | WS_TABSTOP, 207, 5, 15, 12)                            \
  X(IDC_SELECTLIST, "LISTBOX", "",                                                                      \
    WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | LBS_HASSTRINGS |     \
        LBS_USETABSTOPS,                                                                                \
    8, 24, 192, 44)                                                                                     \
  X(IDC_DISPLAYLIST, "LISTBOX", "",                                                                     \
    WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT | LBS_HASSTRINGS | LBS_USETABSTOPS, 8, 24, \
    192, 44)                                                                                            \
  X(IDC_CONFIRMOVERWRITE, "BUTTON", "&Confirm overwrite", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, \
    76, 78, 9)                                                                                          \
  X(IDC_OVERWRITE, "BUTTON", "&Overwrite", BS_AUTORADIOBUTTON, 83, 76, 54, 9)                           \
  X(IDC_DONTOVERWRITE, "BUTTON", "&Don't overwrite", BS_AUTORADIOBUTTON, 130, 76, 69, 9)                \
  X(IDC_RUNCHECK, "BUTTON", "Programm starten ?", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 90, 74, 12)          \
  X(IDC_EXIT, "BUTTON", "Exit", BS_PUSHBUTTON | WS_TABSTOP, 207, 47, 35, 12)                            \
  X(IDC_OVERWRITEFRAME, "BUTTON", "Existierendes File :", BS_GROUPBOX | WS_GROUP | WS_TABSTOP, 8, 67, 193, \
    22)                                                                                                 \
  X(IDC_ZIELLABEL, "STATIC", "Zielverzeichnis", SS_LEFT, 5, 7, 49, 8)                                   \
  X(IDC_STATUSLINE, "EDIT", "", WS_BORDER | ES_READONLY | ES_OEMCONVERT, 0, 104, 247, 13)

// The overwrite question. Not centred by the template: the procedure centres
// it. Its frame is the modal one (extended style WS_EX_DLGMODALFRAME).
#define FILEEXIST_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)
#define FILEEXIST_EXSTYLE WS_EX_DLGMODALFRAME
#define FILEEXIST_CAPTION "File \xFC" "berschreiben ..."
#define FILEEXIST_RECT 13, 19, 194, 56

#define FILEEXIST_CONTROLS(X)                                                                                   \
  X(IDOK, "BUTTON", "Ja", BS_DEFPUSHBUTTON | WS_TABSTOP, 43, 39, 50, 14)                                        \
  X(IDCANCEL, "BUTTON", "Nein", BS_PUSHBUTTON | WS_TABSTOP, 101, 39, 50, 14)                                    \
  X(IDC_QUESTION, "EDIT", "", ES_CENTER | ES_MULTILINE | ES_READONLY, 10, 4, 177, 14)                            \
  X(IDC_DONTASKAGAIN, "BUTTON", "Abfrage nicht wiederholen ...", BS_AUTOCHECKBOX | WS_TABSTOP, 49, 22, 95, 12)

// The password question: no system menu, so no close box; "Ok" is the only
// way out.
#define PASSWD_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | DS_SETFONT)
#define PASSWD_CAPTION "Passwort eingeben ..."
#define PASSWD_RECT 6, 15, 157, 41

#define PASSWD_CONTROLS(X)                                                           \
  X(IDC_PASSWORD, "EDIT", "", WS_BORDER | WS_TABSTOP | ES_PASSWORD, 5, 2, 146, 12) \
  X(IDOK, "BUTTON", "Ok", BS_PUSHBUTTON | WS_TABSTOP, 52, 22, 54, 11)

// The directory selection: the listed directory (never the highlighted
// entry) is the one chosen. The list is drawn by the procedure, with the
// shell's icons and names.
#define DLGSEL_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER)
#define DLGSEL_CAPTION "Select extract directory"
#define DLGSEL_RECT 54, 13, 214, 115

#define DLGSEL_CONTROLS(X)                                                                                  \
  X(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 98, 55, 14)                                     \
  X(IDCANCEL, "BUTTON", "Cancel", WS_GROUP | WS_TABSTOP, 79, 98, 55, 14)                                    \
  X(IDC_NETWORK, "BUTTON", "Netzwerk", WS_GROUP | WS_TABSTOP, 151, 98, 55, 14)                              \
  X(IDC_DIRLIST, "LISTBOX", "",                                                                             \
    LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | WS_VSCROLL | WS_GROUP |       \
        WS_TABSTOP,                                                                                         \
    7, 35, 200, 63)                                                                                         \
  X(IDC_DIRPATH, "STATIC", "", SS_SIMPLE | SS_NOPREFIX | WS_BORDER | WS_GROUP, 7, 16, 150, 15)              \
  X(IDC_DIRLABEL, "STATIC", "Aktuelles Verzeichnis :", SS_LEFT, 7, 3, 77, 9)                                \
  X(IDC_NEWDIR, "BUTTON", "Neu...", WS_TABSTOP, 159, 16, 47, 15)

// A new subdirectory below the listed one. The name field does not scroll:
// a name is at most as long as the field is wide.
#define DLGNEW_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER)
#define DLGNEW_CAPTION "Unterverzeichnis erzeugen ..."
#define DLGNEW_RECT 70, 72, 163, 83

#define DLGNEW_CONTROLS(X)                                                                        \
  X(IDC_NONE, "STATIC", "Aktuelles Verzeichnis ...", SS_LEFT | WS_GROUP, 7, 5, 74, 9)             \
  X(IDC_NEWDIRPARENT, "STATIC", "", SS_LEFT | WS_BORDER | WS_GROUP, 3, 16, 156, 15)               \
  X(IDC_NONE, "STATIC", "Neues Verzeichnis :", SS_LEFT | WS_GROUP, 7, 37, 114, 9)                 \
  X(IDC_NEWDIRNAME, "EDIT", "", ES_LEFT | WS_BORDER | WS_TABSTOP, 3, 48, 156, 15)                 \
  X(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 51, 67, 50, 14)                          \
  X(IDCANCEL, "BUTTON", "Cancel", WS_TABSTOP, 106, 67, 50, 14)
