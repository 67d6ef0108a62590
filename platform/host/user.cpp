// The scripted user: what a person can do in a running dialog and what they
// see there. An action a person could not take (in a dialog that has ended
// or is disabled under an owned dialog, on a hidden, disabled or missing
// control) is reported, so a test cannot pass by doing the impossible.
#include "platform/host/host_internal.h"

namespace host {

using internal::RecordError;

// Checks run in this order and stop at the first failure, which is recorded once: the handle must
// name a known dialog, the dialog must not have ended or been destroyed, and it must be enabled.
HostWindow* internal::ReachableDialog(HWND dialog, const std::string& action) {
  HostWindow* d = AnyWindow(dialog);
  if (!d || !d->isDialog) {
    RecordError(action + ": not a dialog");
    return nullptr;
  }
  if (d->destroyed || d->ended) {
    RecordError(action + " in " + Describe(d) + " after it ended");
    return nullptr;
  }
  if (!d->enabled) {
    RecordError(action + " in " + Describe(d) + " while it is disabled");
    return nullptr;
  }
  return d;
}

// The control must exist, have exactly the class name asked for, be shown together with its
// dialog, and be enabled; only the first reason that applies is recorded, naming the action, the
// control id and the dialog.
HostWindow* internal::ReachableControl(HWND dialog, int id, const char* className, const std::string& action) {
  HostWindow* d = ReachableDialog(dialog, action);
  if (!d) return nullptr;
  HostWindow* c = FindControl(d, id);
  std::string what = action + " on control " + std::to_string(id) + " of " + Describe(d);
  if (!c) {
    RecordError(what + ": there is no such control");
  } else if (c->className != className) {
    RecordError(what + ": it is a " + c->className + ", not a " + className);
  } else if (!VisibleOnScreen(c)) {
    RecordError(what + ": it is hidden");
  } else if (!c->enabled) {
    RecordError(what + ": it is disabled");
  } else {
    return c;
  }
  return nullptr;
}

namespace {

constexpr WORD kEditChanged = 0x0300;  // EN_CHANGE

// Delivers a control notification as Windows does: the control id in the low word of wParam, the
// code in the high word, and the control itself as lParam, to its dialog's procedure.
void Notify(HostWindow* control, WORD code) {
  internal::CallDialogProc(control->dialog, WM_COMMAND, MAKEWPARAM(control->id, code),
                           reinterpret_cast<LPARAM>(control));
}

// Enter and Escape need only a reachable dialog: the command is sent even when the dialog has no
// control with that id, and lParam is then null.
void PressKey(HWND dialog, int command, const char* key) {
  HostWindow* d = internal::ReachableDialog(dialog, key);
  if (!d) return;
  HostWindow* button = internal::FindControl(d, command);
  internal::CallDialogProc(d, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Reading records no error and does not ask whether the dialog has ended or is enabled; an unknown
// handle or a window that is not a dialog reads as no control.
HostWindow* ReadableControl(HWND dialog, int id) {
  HostWindow* d = internal::AnyWindow(dialog);
  return d && d->isDialog ? internal::FindControl(d, id) : nullptr;
}

}  // namespace

void Click(HWND dialog, int id) {
  if (HostWindow* b = internal::ReachableControl(dialog, id, "BUTTON", "Click")) {
    // Focus moves before the click, so a notifying list box that loses it reports LBN_KILLFOCUS
    // before the button's command reaches the dialog.
    internal::SetFocusWindow(b);
    internal::ClickButton(b);
  }
}

// Typing is limited by the edit's text limit, as the keyboard is.
void Type(HWND dialog, int id, const std::string& text) {
  HostWindow* e = internal::ReachableControl(dialog, id, "EDIT", "Type");
  if (!e) return;
  if (e->style & ES_READONLY) {
    RecordError("Type into the read-only " + internal::Describe(e));
    return;
  }
  internal::SetFocusWindow(e);
  // The whole text is replaced: with a limit of 8, typing "abcdefghij" leaves "abcdefgh";
  // EN_CHANGE follows even when the text is the same as before.
  e->text = text.substr(0, e->textLimit);
  Notify(e, kEditChanged);
}

void Select(HWND dialog, int id, int index, bool selected) {
  HostWindow* l = internal::ReachableControl(dialog, id, "LISTBOX", "Select");
  if (!l) return;
  // The index is checked before the focus moves, so a bad index changes nothing but the error
  // record.
  if (index < 0 || index >= static_cast<int>(l->items.size())) {
    RecordError("Select: no item " + std::to_string(index) + " in " + internal::Describe(l));
    return;
  }
  internal::SetFocusWindow(l);
  // Asking for the state the item already has moves the focus but neither changes the item nor
  // notifies.
  if (l->items[index].selected == selected) return;
  internal::SetListItemSelected(l, index, selected);
  if (l->style & LBS_NOTIFY) Notify(l, LBN_SELCHANGE);
}

// Two clicks on one item: a single-selection list selects it first.
void DoubleClick(HWND dialog, int id, int index) {
  HostWindow* l = internal::ReachableControl(dialog, id, "LISTBOX", "DoubleClick");
  if (!l) return;
  // A multiple-selection list keeps its selection as it is; only the index is checked.
  if (!internal::IsMultipleSelection(l)) {
    Select(dialog, id, index, true);
  } else if (index < 0 || index >= static_cast<int>(l->items.size())) {
    RecordError("DoubleClick: no item " + std::to_string(index) + " in " + internal::Describe(l));
    return;
  }
  if (l->style & LBS_NOTIFY) Notify(l, LBN_DBLCLK);
}

// PressEnter sends IDOK and PressEscape IDCANCEL, whatever buttons the dialog shows.
void PressEnter(HWND dialog) { PressKey(dialog, IDOK, "PressEnter"); }
void PressEscape(HWND dialog) { PressKey(dialog, IDCANCEL, "PressEscape"); }

// ---- reading the screen: a control that is gone reads as absent ----------

bool ControlExists(HWND dialog, int id) { return ReadableControl(dialog, id) != nullptr; }

bool ControlRedraws(HWND dialog, int id) {
  HostWindow* c = ReadableControl(dialog, id);
  return c && c->redraw;
}

// Item data in list order; a missing control gives the same empty vector as an empty list.
std::vector<LPARAM> ListItemData(HWND dialog, int id) {
  std::vector<LPARAM> data;
  if (HostWindow* l = ReadableControl(dialog, id)) {
    for (const auto& item : l->items) data.push_back(item.data);
  }
  return data;
}

bool ControlVisible(HWND dialog, int id) {
  HostWindow* c = ReadableControl(dialog, id);
  // Shown only when both the control and its dialog are visible.
  return c && c->visible && c->dialog->visible;
}

bool ControlChecked(HWND dialog, int id) {
  HostWindow* c = ReadableControl(dialog, id);
  // An indeterminate check box reads as unchecked: only BST_CHECKED counts.
  return c && c->check == BST_CHECKED;
}

std::string ControlText(HWND dialog, int id) {
  HostWindow* c = ReadableControl(dialog, id);
  return c ? c->text : std::string();
}

std::vector<std::string> ControlTextHistory(HWND dialog, int id) {
  HostWindow* c = ReadableControl(dialog, id);
  return c ? c->texts : std::vector<std::string>{};
}

std::vector<std::string> ListItems(HWND dialog, int id) {
  std::vector<std::string> texts;
  if (HostWindow* l = ReadableControl(dialog, id)) {
    for (const auto& item : l->items) texts.push_back(item.text);
  }
  return texts;
}

std::vector<int> ListSelection(HWND dialog, int id) {
  std::vector<int> selected;
  if (HostWindow* l = ReadableControl(dialog, id)) {
    for (size_t i = 0; i < l->items.size(); ++i) {
      if (l->items[i].selected) selected.push_back(static_cast<int>(i));
    }
  }
  return selected;
}

}  // namespace host
