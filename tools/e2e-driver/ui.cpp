/*
 * Implements the driver's view of another process's windows over plain Win32. Top-level windows
 * are found by enumerating every window and keeping those owned by the given process. Message-box
 * detection and button listing look only at a dialog's direct children. Control and list item
 * texts are fetched with wide messages through SendWithTimeout and turned into ANSI bytes with
 * FromWide, and ToWide does the reverse for WM_SETTEXT. The one shared state is g_messageTimeout,
 * which each cross-process send reads at the moment it is made.
 */
#include "ui.h"

#include <cstdio>

// Ten seconds by default. It is a mutable global declared extern in the header, so any code can
// change it between sends.
DWORD g_messageTimeout = 10000;

namespace {

// Carries the filter into EnumWindows and the results back out, all through the single LPARAM the
// callback receives.
struct EnumQuery {
  DWORD pid;
  bool visibleOnly;
  std::vector<HWND> found;
};

// Runs once per top-level window on the desktop. Returning TRUE every time lets the enumeration
// visit all of them, and only matching windows are kept.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* query = reinterpret_cast<EnumQuery*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == query->pid && (!query->visibleOnly || IsWindowVisible(window))) query->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectChildren(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

// EnumChildWindows reports grandchildren too. Keeping only windows whose parent is `parent` leaves
// out controls inside a nested child dialog, so those do not count as the dialog's own.
std::vector<HWND> DirectChildren(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectChildren, reinterpret_cast<LPARAM>(&all));
  std::vector<HWND> direct;
  for (HWND child : all)
    if (GetParent(child) == parent) direct.push_back(child);
  return direct;
}

// The comparison ignores case, so a class registered as "edit" matches "Edit".
bool HasClass(HWND window, const char* name) { return lstrcmpiA(ClassNameOf(window).c_str(), name) == 0; }

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD pid, bool visibleOnly) {
  EnumQuery query{pid, visibleOnly, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

std::string ClassNameOf(HWND window) {
  char name[256] = "";
  // Longer class names are cut to 255 characters. The buffer starts empty, so a failed call yields
  // "".
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call, with no buffer, only asks for the byte count. Passing the length explicitly
  // leaves the terminator out, so the string holds exactly the converted bytes: L"ab" gives size 2
  // and two bytes.
  int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
  return bytes;
}

std::wstring ToWide(const std::string& bytes) {
  if (bytes.empty()) return {};
  // The same two-pass sizing as FromWide, but counting UTF-16 units instead of bytes.
  int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
  return text;
}

std::string CaptionOf(HWND window) {
  wchar_t text[1024] = L"";
  // At most 1023 characters plus the terminator. The text converts only up to the first NUL,
  // because the array becomes a wstring at that point.
  GetWindowTextW(window, text, 1024);
  return FromWide(text);
}

bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  DWORD_PTR answer = 0;
  // SMTO_ABORTIFHUNG gives up at once on a thread the system already considers hung. On a zero
  // return `result` is left as the caller set it.
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, g_messageTimeout, &answer)) return false;
  result = static_cast<LRESULT>(answer);
  return true;
}

bool ControlText(HWND control, std::string& text) {
  LRESULT length = 0;
  // A negative length is treated as no answer. The extra element holds the terminator, and
  // converting from buffer.data() stops at the first NUL, so unused trailing slots never reach the
  // text.
  if (!SendWithTimeout(control, WM_GETTEXTLENGTH, 0, 0, length) || length < 0) return false;
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  LRESULT copied = 0;
  if (!SendWithTimeout(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), copied))
    return false;
  text = FromWide(buffer.data());
  return true;
}

bool SetControlText(HWND control, const std::string& text) {
  std::wstring wide = ToWide(text);
  LRESULT ignored = 0;
  // `wide` outlives the synchronous send. The system copies WM_SETTEXT's string into the other
  // process.
  return SendWithTimeout(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), ignored);
}

bool ListItemText(HWND list, int index, std::string& text) {
  LRESULT length = 0;
  // For an index out of range the list answers LB_ERR (-1), which the length < 0 test turns into
  // false. The same test on `copied` catches an item removed between the two sends.
  if (!SendWithTimeout(list, LB_GETTEXTLEN, index, 0, length) || length < 0) return false;
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
  LRESULT copied = 0;
  if (!SendWithTimeout(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()), copied) || copied < 0)
    return false;
  text = FromWide(buffer.data());
  return true;
}

bool IsMessageBox(HWND window) {
  // "#32770" is the system dialog class. A single Edit or ListBox child rules the window out at
  // once, even after a text static was seen.
  if (!HasClass(window, "#32770")) return false;
  bool hasText = false;
  for (HWND child : DirectChildren(window)) {
    if (HasClass(child, "Edit") || HasClass(child, "ListBox")) return false;
    if (GetDlgCtrlID(child) == 0xFFFF && HasClass(child, "Static")) hasText = true;
  }
  return hasText;
}

std::vector<int> ButtonIds(HWND dialog) {
  std::vector<int> ids;
  for (HWND child : DirectChildren(dialog)) {
    if (!HasClass(child, "Button") || !IsWindowVisible(child)) continue;
    // The type mask separates push buttons from check boxes, radio buttons and group boxes, which
    // share the "Button" class. Hidden buttons were already skipped above.
    LONG type = GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) ids.push_back(GetDlgCtrlID(child));
  }
  return ids;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  // The focus may be on another window of the same thread. The result is null when the thread has
  // no focus or the query fails.
  if (!GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

bool IsUsable(HWND control) {
  HWND top = GetAncestor(control, GA_ROOT);
  // GA_ROOT gives the top-level window. An enabled control inside a disabled top-level window
  // still counts as unusable.
  return IsWindowVisible(control) && IsWindowEnabled(control) && top && IsWindowEnabled(top);
}

std::string HexHandle(HWND window) {
  char text[32];
  // Lowercase hex after 0x, without padding, e.g. 0x1a2b.
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
  return text;
}
