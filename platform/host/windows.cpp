// The window model: every dialog and control ever made, which of them
// exist, are shown, take input or have the focus, where they are on the
// screen, and the class icon of the dialogs.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "platform/host/host_internal.h"

namespace host {
namespace {

// Owns every window made since the last reset; none is removed before ResetWindows, so a handle to
// a destroyed window still points at an object whose flags say it is gone.
std::vector<std::unique_ptr<HostWindow>> windows;
std::unordered_set<const HostWindow*> known;
HostWindow* focus = nullptr;
// A 1024 by 768 screen and 16-pixel small icons until a test sets others; ResetWindows restores
// the same numbers.
int screenWidth = 1024;
int screenHeight = 768;
int smallIconSize = 16;
// LoadIconA hands out small numbers (they travel through SetClassLongA's
// 32-bit value): the index of the name here plus one, times 4.
std::vector<std::string> iconNames;
// The GCL_HICON value last set through SetClassLongA, shared by all dialogs; 0 before any.
DWORD classIcon = 0;

}  // namespace

void internal::ResetWindows() {
  // Freeing the windows makes every earlier handle unknown: AnyWindow then returns null and
  // LiveWindow records an error.
  windows.clear();
  known.clear();
  focus = nullptr;
  screenWidth = 1024;
  screenHeight = 768;
  smallIconSize = 16;
  iconNames.clear();
  classIcon = 0;
}

HostWindow* internal::NewWindow() {
  // Each window sits behind its own unique_ptr, so its address, which is its handle, stays put
  // when the vector grows.
  windows.push_back(std::make_unique<HostWindow>());
  known.insert(windows.back().get());
  return windows.back().get();
}

bool internal::Gone(const HostWindow* window) {
  // A control counts as gone once its dialog is destroyed, though DestroyDialog sets no flag on
  // the control itself.
  return window->destroyed || (window->dialog && window->dialog->destroyed);
}

HostWindow* internal::AnyWindow(HWND window) { return known.count(window) ? window : nullptr; }

// A null handle gives null without an error; an unknown or gone window records one.
HostWindow* internal::LiveWindow(HWND window, const std::string& operation) {
  if (!window) return nullptr;
  if (!known.count(window)) {
    RecordError(operation + ": unknown window handle");
    return nullptr;
  }
  if (Gone(window)) {
    RecordError(operation + " on " + Describe(window) + ", which is destroyed");
    return nullptr;
  }
  return window;
}

std::string internal::Describe(const HostWindow* window) {
  if (window->isDialog) return "dialog " + window->templateName;
  return window->className + " " + std::to_string(window->id) + " of dialog " + window->dialog->templateName;
}

void internal::DestroyDialog(HostWindow* dialog) {
  dialog->destroyed = true;
  // The focus is dropped when it is on the dialog or any of its controls, with no LBN_KILLFOCUS
  // sent.
  if (focus && (focus == dialog || focus->dialog == dialog)) focus = nullptr;
}

bool internal::VisibleOnScreen(const HostWindow* window) {
  if (Gone(window) || !window->visible) return false;
  return !window->dialog || window->dialog->visible;
}

POINT internal::ClientOrigin(const HostWindow* dialog) {
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set for a caption bar
  // to be counted.
  bool caption = (dialog->style & WS_CAPTION) == WS_CAPTION;
  return POINT{dialog->rect.left + kFrame, dialog->rect.top + kFrame + (caption ? kCaption : 0)};
}

RECT internal::ScreenRect(const HostWindow* window) {
  if (window->isDialog) return window->rect;
  POINT origin = ClientOrigin(window->dialog);
  const RECT& r = window->rect;
  // Controls keep their rect relative to the client area: {10,20,60,40} in a dialog whose client
  // origin is (103,75) lies on the screen at {113,95,163,115}.
  return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
}

HWND internal::FocusWindow() { return focus; }

// A list box that notifies tells its dialog when it gains or loses the
// keyboard focus, after the focus has moved.
static void NotifyFocus(HostWindow* window, WORD code) {
  if (!window || window->isDialog || internal::Gone(window) || window->className != "LISTBOX" || !(window->style & LBS_NOTIFY)) {
    return;
  }
  internal::CallDialogProc(window->dialog, WM_COMMAND, MAKEWPARAM(window->id, code), reinterpret_cast<LPARAM>(window));
}

void internal::SetFocusWindow(HostWindow* window) {
  HostWindow* previous = focus;
  if (previous == window) return;
  // The focus moves before either message, so a dialog procedure that asks for it sees the new
  // window; the window losing it is told first.
  focus = window;
  NotifyFocus(previous, LBN_KILLFOCUS);
  NotifyFocus(window, LBN_SETFOCUS);
}

// ---- what tests set and read --------------------------------------------------

void SetScreenSize(int width, int height) {
  screenWidth = width;
  screenHeight = height;
}

void SetSmallIconSize(int pixels) { smallIconSize = pixels; }

HWND Focus() { return focus; }

RECT WindowRect(HWND window) {
  HostWindow* w = internal::AnyWindow(window);
  // Reads any known window, destroyed or not; an unknown handle gives an empty RECT.
  return w ? internal::ScreenRect(w) : RECT{};
}

bool WindowEnabled(HWND window) {
  HostWindow* w = internal::AnyWindow(window);
  return w && w->enabled;
}

std::string WindowText(HWND window) {
  HostWindow* w = internal::AnyWindow(window);
  return w ? w->text : std::string();
}

std::string DialogClassIcon() {
  // Undoes LoadIconA's numbering: 8 is the second name; 0, a value not a multiple of 4, or an
  // index past the names gives an empty string.
  size_t index = classIcon / 4;
  return classIcon % 4 == 0 && index >= 1 && index <= iconNames.size() ? iconNames[index - 1] : std::string();
}

}  // namespace host

// ---- Win32 -----------------------------------------------------------------
using namespace host::internal;

HWND SetFocus(HWND window) {
  // Returns the window that had the focus; null clears it, notifying a list box that loses it,
  // while a dead window leaves the focus as it was and returns null.
  HWND previous = host::focus;
  if (!window) {
    SetFocusWindow(nullptr);
    return previous;
  }
  HostWindow* w = LiveWindow(window, "SetFocus");
  if (!w) return nullptr;
  SetFocusWindow(w);
  return previous;
}

BOOL ShowWindow(HWND window, int command) {
  HostWindow* w = LiveWindow(window, "ShowWindow");
  if (!w) return FALSE;
  BOOL wasVisible = w->visible;
  // Any command but SW_HIDE shows the window; the old visibility is returned, and hiding the focus
  // window drops the focus without a notification.
  w->visible = command != SW_HIDE;
  if (!w->visible && host::focus == w) host::focus = nullptr;
  return wasVisible;
}

// Controls only: a modal dialog ends through EndDialog.
BOOL DestroyWindow(HWND window) {
  HostWindow* w = LiveWindow(window, "DestroyWindow");
  if (!w) return FALSE;
  if (w->isDialog) {
    RecordError("DestroyWindow on " + Describe(w) + ": a modal dialog ends with EndDialog");
    return FALSE;
  }
  w->destroyed = true;
  if (host::focus == w) host::focus = nullptr;
  return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  // Goes through the WM_SETTEXT handling of SendMessageA, so both routes set text the same way;
  // TRUE when that returns nonzero.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

// Dialogs share one window class, so the icon set through any of them is
// the icon of all.
DWORD SetClassLongA(HWND window, int index, LONG value) {
  if (!LiveWindow(window, "SetClassLongA")) return 0;
  // Only GCL_HICON is modelled; another index records an error and returns 0, otherwise the
  // previous value is returned.
  if (index != GCL_HICON) {
    RecordError("SetClassLongA: index " + std::to_string(index) + " is not modelled");
    return 0;
  }
  DWORD previous = host::classIcon;
  host::classIcon = static_cast<DWORD>(value);
  return previous;
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  // Names match ignoring case, so "App" and "APP" share one number; a new name is appended, the
  // first getting 4 and the second 8.
  std::string text = ResourceName(name);
  auto it = std::find_if(host::iconNames.begin(), host::iconNames.end(),
                         [&](const std::string& known) { return EqualIgnoringCase(known, text); });
  if (it == host::iconNames.end()) it = host::iconNames.insert(it, text);
  return reinterpret_cast<HICON>(static_cast<uintptr_t>(it - host::iconNames.begin() + 1) * 4);
}

// Dialogs move on the screen, controls in their dialog's client area.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
  HostWindow* w = LiveWindow(window, "SetWindowPos");
  if (!w) return FALSE;
  RECT& r = w->rect;
  // The insert-after handle and all other flags are ignored; SWP_NOSIZE keeps the width and height
  // and SWP_NOMOVE the corner.
  if (flags & SWP_NOSIZE) {
    cx = r.right - r.left;
    cy = r.bottom - r.top;
  }
  if (flags & SWP_NOMOVE) {
    x = r.left;
    y = r.top;
  }
  r = RECT{x, y, x + cx, y + cy};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  HostWindow* w = LiveWindow(window, "GetWindowRect");
  if (!w) return FALSE;
  *rect = ScreenRect(w);
  return TRUE;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return host::screenWidth;
    case SM_CYSCREEN: return host::screenHeight;
    case SM_CXSMICON:
    case SM_CYSMICON: return host::smallIconSize;
    default: return 0;
  }
}

