// Messages: sent to a dialog's procedure or to the control model, posted to
// the queue that PeekMessageA empties, and message boxes with the answers
// the test queued.
#include <deque>

#include "platform/host/host_internal.h"

namespace host {
namespace {

std::deque<MSG> posted;
std::vector<MessageBoxRecord> messageBoxes;
std::deque<int> answers;
DWORD tickCount = 0;
DWORD tickStep = 0;

// What the dialog manager does with a message the procedure left alone.
LRESULT DefaultDialogMessage(HostWindow* d, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (internal::WindowTextMessage(d, message, wParam, lParam, &result)) return result;
  if (message == WM_CLOSE) {
    HostWindow* cancel = internal::FindControl(d, IDCANCEL);
    internal::CallDialogProc(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
  }
  return 0;
}

bool Matches(const MSG& m, HWND window, UINT first, UINT last) {
  if (window && m.hwnd != window && !(m.hwnd && internal::AnyWindow(m.hwnd) && m.hwnd->dialog == window)) {
    return false;
  }
  return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

}  // namespace

void internal::ResetMessages() {
  posted.clear();
  messageBoxes.clear();
  answers.clear();
  tickCount = 0;
  tickStep = 0;
}

void SetTickStep(DWORD step) { tickStep = step; }
void AdvanceTickCount(DWORD milliseconds) { tickCount += milliseconds; }

const std::vector<MessageBoxRecord>& MessageBoxes() { return messageBoxes; }
void QueueMessageBoxAnswer(int answer) { answers.push_back(answer); }

void QueueMessage(const MSG& message) { posted.push_back(message); }

// A click reaches the button first, which then tells its dialog; a command
// without a button (Enter, Escape) goes to the dialog itself.
void QueueCommand(HWND dialog, int id) {
  HostWindow* d = internal::ReachableDialog(dialog, "QueueCommand " + std::to_string(id));
  if (!d) return;
  if (internal::FindControl(d, id)) {
    HostWindow* b = internal::ReachableControl(dialog, id, "BUTTON", "QueueCommand");
    if (b) posted.push_back(MSG{b, BM_CLICK, 0, 0, 0, POINT{0, 0}});
  } else if (id == IDOK || id == IDCANCEL) {
    posted.push_back(MSG{d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0, 0, POINT{0, 0}});
  } else {
    internal::RecordError("QueueCommand: no control " + std::to_string(id) + " in " + internal::Describe(d));
  }
}

}  // namespace host

// ---- Win32 -----------------------------------------------------------------
using namespace host::internal;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HostWindow* w = LiveWindow(window, "SendMessageA");
  if (!w) return 0;
  if (!w->isDialog) return ControlMessage(w, message, wParam, lParam);
  if (LRESULT result = CallDialogProc(w, message, wParam, lParam)) return result;
  return host::DefaultDialogMessage(w, message, wParam, lParam);
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  for (auto it = host::posted.begin(); it != host::posted.end(); ++it) {
    if (!host::Matches(*it, window, first, last)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) host::posted.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

// A message for a window that has gone since it was posted is dropped, as
// Windows drops it.
LRESULT DispatchMessageA(const MSG* msg) {
  HostWindow* w = AnyWindow(msg->hwnd);
  if (!w || Gone(w)) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (owner) LiveWindow(owner, "MessageBoxA");
  host::messageBoxes.push_back(host::MessageBoxRecord{owner, TextOrEmpty(text), TextOrEmpty(caption), type});
  if (host::answers.empty()) return IDOK;
  int answer = host::answers.front();
  host::answers.pop_front();
  return answer;
}

DWORD GetTickCount() {
  DWORD now = host::tickCount;
  host::tickCount += host::tickStep;
  return now;
}
