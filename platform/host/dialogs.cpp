// Modal dialogs built from the templates of the resource script, each run by
// the script the test registered for its template in place of a person.
#include <map>

#include "platform/host/host_internal.h"

namespace host {
namespace {

// Keys are upper-cased both when OnDialog stores a script and when RunScript looks one up, so a
// template name finds its script in any case; registering the same name again replaces the earlier
// script.
std::map<std::string, DialogScript> scripts;  // by upper-case template name
const HostDialogTemplate* templates = nullptr;  // null: the program's
int templateCount = 0;

// Uses the table given to SetDialogTemplates when one is set, else the program's table, and
// answers the first entry whose name matches ignoring case, or null when none does.
const HostDialogTemplate* FindTemplate(const std::string& name) {
  const HostDialogTemplate* table = templates ? templates : kHostDialogTemplates;
  int count = templates ? templateCount : kHostDialogTemplateCount;
  for (int i = 0; i < count; ++i) {
    if (internal::EqualIgnoringCase(table[i].name, name)) return &table[i];
  }
  return nullptr;
}

// Dialog units to pixels, rounded as MulDiv rounds.
int PixelsX(int units) { return (units * internal::kBaseUnitX + 2) / 4; }
// For a base height of 12, 3 units give (36 + 4) / 8 = 5, so 4.5 rounds up.
int PixelsY(int units) { return (units * internal::kBaseUnitY + 4) / 8; }

RECT PlaceDialog(const HostDialogTemplate& t, const HostWindow* owner) {
  int width = PixelsX(t.cx) + 2 * internal::kFrame;
  int height = PixelsY(t.cy) + 2 * internal::kFrame;
  // Both WS_CAPTION bits must be set; a border or a dialog frame alone adds no caption height.
  if ((t.style & WS_CAPTION) == WS_CAPTION) height += internal::kCaption;
  int x, y;
  if (t.style & DS_CENTER) {
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  } else {
    // Without DS_CENTER the position counts from the owner's client area.
    POINT origin = owner ? internal::ClientOrigin(owner) : POINT{0, 0};
    // With no owner the template position counts from 0, 0.
    x = origin.x + PixelsX(t.x);
    y = origin.y + PixelsY(t.y);
  }
  return RECT{x, y, x + width, y + height};
}

// Controls are kept in template order, the order FirstTabStop and the radio group walk use. Class
// names are upper-cased so that ControlMessage's "BUTTON", "EDIT" and "LISTBOX" tests match any
// case, and control rectangles are in the dialog's client pixels.
HostWindow* BuildDialog(const HostDialogTemplate& t, HostWindow* owner, DLGPROC proc) {
  HostWindow* d = internal::NewWindow();
  d->isDialog = true;
  d->templateName = t.name;
  d->style = t.style;
  d->text = internal::TextOrEmpty(t.caption);
  d->proc = proc;
  d->owner = owner;
  d->enabled = !(t.style & WS_DISABLED);
  d->rect = PlaceDialog(t, owner);
  for (int i = 0; i < t.controlCount; ++i) {
    const HostControlTemplate& ct = t.controls[i];
    HostWindow* c = internal::NewWindow();
    c->dialog = d;
    c->id = ct.id;
    c->className = internal::UpperCase(internal::TextOrEmpty(ct.className));
    c->text = internal::TextOrEmpty(ct.text);
    // Every control is made a visible child whatever its template says. Only WS_DISABLED in the
    // template decides whether it is enabled.
    c->style = ct.style | WS_CHILD | WS_VISIBLE;
    c->enabled = !(ct.style & WS_DISABLED);
    int x = PixelsX(ct.x), y = PixelsY(ct.y);
    c->rect = RECT{x, y, x + PixelsX(ct.cx), y + PixelsY(ct.cy)};
    d->controls.push_back(c);
  }
  return d;
}

// Null when no control qualifies. WM_INITDIALOG then gets 0 as wParam, and no focus is set.
HostWindow* FirstTabStop(const HostWindow* d) {
  for (HostWindow* c : d->controls) {
    if (!c->destroyed && (c->style & WS_TABSTOP) && c->visible && c->enabled) return c;
  }
  return nullptr;
}

// The person at work: the script acts until the procedure calls EndDialog.
void RunScript(HostWindow* d) {
  auto it = scripts.find(internal::UpperCase(d->templateName));
  if (it == scripts.end()) {
    internal::RecordError("DialogBoxParamA: no script for dialog " + d->templateName);
    return;
  }
  // The copy keeps the callable alive if the script replaces its own entry through OnDialog while
  // it runs.
  DialogScript script = it->second;  // the script may register scripts anew
  script(d);
  // Only an error is recorded: the dialog stays unended, so DialogBoxParamA answers -1.
  if (!d->ended) internal::RecordError("the script of dialog " + d->templateName + " returned before EndDialog");
}

}  // namespace

void OnDialog(const std::string& templateName, DialogScript script) {
  scripts[internal::UpperCase(templateName)] = std::move(script);
}

bool DialogEnded(HWND dialog) {
  HostWindow* d = internal::AnyWindow(dialog);
  return d && d->isDialog && d->ended;
}

// An unknown window, a window that is no dialog, or a dialog not yet ended answers -1, the value
// DialogBoxParamA gives then.
INT_PTR DialogResult(HWND dialog) {
  HostWindow* d = internal::AnyWindow(dialog);
  return d && d->isDialog && d->ended ? d->result : -1;
}

void SetDialogTemplates(const HostDialogTemplate* table, int count) {
  // Only the pointer is kept, so the table must outlive its use.
  templates = table;
  templateCount = count;
}

void internal::ResetDialogs() {
  scripts.clear();
  templates = nullptr;
  templateCount = 0;
}

HostWindow* internal::FindControl(const HostWindow* dialog, int id) {
  for (HostWindow* c : dialog->controls) {
    // Only the low 16 bits are compared, so -1 and 0xFFFF find the same control.
    if (!c->destroyed && (c->id & 0xFFFF) == (id & 0xFFFF)) return c;
  }
  return nullptr;
}

LRESULT internal::CallDialogProc(HostWindow* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return dialog->proc ? dialog->proc(dialog, message, wParam, lParam) : 0;
}

}  // namespace host

// ---- Win32 -----------------------------------------------------------------
using namespace host::internal;

// While the dialog runs its owner takes no input; the owner of a control is
// the control's dialog, as Windows takes the top-level window.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  std::string name = ResourceName(templateName);
  const HostDialogTemplate* t = host::FindTemplate(name);
  if (!t) {
    RecordError("DialogBoxParamA: no dialog template " + name);
    return -1;
  }
  if (!proc) {
    RecordError("DialogBoxParamA: no procedure for dialog " + name);
    return -1;
  }
  HostWindow* ownerWindow = owner ? LiveWindow(owner, "DialogBoxParamA (owner of " + name + ")") : nullptr;
  // A control owner is replaced by its dialog, which is then the window disabled.
  if (ownerWindow && !ownerWindow->isDialog) ownerWindow = ownerWindow->dialog;
  // An owner that was already disabled is not enabled again afterwards.
  bool ownerWasEnabled = ownerWindow && ownerWindow->enabled;
  if (ownerWindow) ownerWindow->enabled = false;
  HWND previousFocus = FocusWindow();

  HostWindow* d = host::BuildDialog(*t, ownerWindow, proc);
  HostWindow* first = host::FirstTabStop(d);
  // A nonzero answer asks for default focus, given only when a tab stop exists. An EndDialog
  // inside WM_INITDIALOG skips the script.
  if (CallDialogProc(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first) SetFocusWindow(first);
  if (!d->ended) host::RunScript(d);
  // The result is read before the dialog is destroyed.
  INT_PTR result = d->ended ? d->result : -1;
  CallDialogProc(d, WM_DESTROY, 0, 0);
  DestroyDialog(d);

  if (ownerWasEnabled) ownerWindow->enabled = true;
  // Earlier focus comes back only if its window still exists and nothing holds focus after the
  // dialog is gone.
  if (previousFocus && !Gone(previousFocus) && !FocusWindow()) SetFocusWindow(previousFocus);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  HostWindow* d = LiveWindow(dialog, "EndDialog");
  if (!d) return FALSE;
  if (!d->isDialog) {
    RecordError("EndDialog on " + Describe(d) + ", which is not a dialog");
    return FALSE;
  }
  // Only marks the dialog; a second call replaces the result.
  d->ended = true;
  d->result = result;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  HostWindow* d = LiveWindow(dialog, "GetDlgItem");
  return d ? FindControl(d, id) : nullptr;
}

// A missing control reads as empty text, as on Windows.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // A size of 0 or less leaves the buffer untouched.
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  // WM_GETTEXT copies at most size - 1 characters plus the terminator and answers the count
  // copied.
  return static_cast<UINT>(
      SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}
