// Control ids of the dialog templates; shared by the resource script, the
// dialog procedures and the tests.
#pragma once

#define IDC_START 1
#define IDC_EXIT 2
#define IDC_ZIELLABEL 100
#define IDC_TARGETDIR 101
#define IDC_SELECTLIST 301
#define IDC_DISPLAYLIST 302
#define IDC_OVERWRITE 501
#define IDC_DONTOVERWRITE 502
#define IDC_CONFIRMOVERWRITE 503
#define IDC_OVERWRITEFRAME 509
#define IDC_STATUSLINE 601
#define IDC_BROWSE 775
#define IDC_RUNCHECK 1007

// FILEEXIST: the overwrite question (buttons IDOK "Ja" and IDCANCEL "Nein").
#define IDC_QUESTION 101
#define IDC_DONTASKAGAIN 401

// PASSWD: the password question (button IDOK "Ok").
#define IDC_PASSWORD 101

// DLGSEL: the directory selection (buttons IDOK "OK" and IDCANCEL "Cancel").
#define IDC_DIRLABEL 2000
#define IDC_DIRPATH 2001
#define IDC_NETWORK 2002
#define IDC_DIRLIST 2003
#define IDC_NEWDIR 2004

// DLGNEW: the new subdirectory (buttons IDOK "OK" and IDCANCEL "Cancel").
#define IDC_NEWDIRPARENT 3001
#define IDC_NEWDIRNAME 3002

// Labels that nothing addresses.
#define IDC_NONE 65535
