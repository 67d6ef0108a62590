// Looking at and acting on the windows of another process. Every call that
// needs the other process's GUI thread has a timeout, so a hung or busy
// program never hangs the driver.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Milliseconds that one cross-process message may take before the driver
// gives up on it.
extern DWORD g_messageTimeout;

// Top-level windows owned by the process, in z-order; hidden ones too when
// asked for.
std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly);

std::string ClassNameOf(HWND window);

// Texts cross the process boundary as UTF-16 (Wine does not convert every
// ANSI message on the way back); they are turned back into the program's
// ANSI bytes with the same code page that made them UTF-16.
std::string FromWide(const std::wstring& text);
std::wstring ToWide(const std::string& bytes);

// The caption of a top-level window, read without a message to its thread.
std::string CaptionOf(HWND window);

// SendMessageTimeout with g_messageTimeout; false on timeout or failure.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// A control's text through WM_GETTEXT (edits keep theirs out of reach of
// GetWindowText), and replacing it through WM_SETTEXT. False when the
// program did not answer.
bool ControlText(HWND control, std::string& text);
bool SetControlText(HWND control, const std::string& text);

// The text of one list box item; false when the program did not answer
// or there is no such item.
bool ListItemText(HWND list, int index, std::string& text);

// A dialog-class window with the 0xFFFF text static of a message box and
// no edit or list, which rules out the program's own dialogs whose labels
// also carry the id 0xFFFF.
bool IsMessageBox(HWND window);

// The ids of the push buttons of a dialog, in child order.
std::vector<int> ButtonIds(HWND dialog);

// Which window has the keyboard focus in the thread that owns `window`.
HWND FocusOf(HWND window);

// What a person could use: shown, enabled, and in an enabled top-level window.
bool IsUsable(HWND control);

std::string HexHandle(HWND window);
