// What the controls answer: buttons with their check state and auto radio
// groups, edits with their text limit, list boxes with sorting, selection
// and exact search. A message a control does not model is reported, so a
// message sent to the wrong control is seen.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/host_internal.h"

namespace host::internal {
namespace {

constexpr DWORD kNoTextLimit = 0x7FFFFFFE;

// Indexes travel as 32-bit values in wParam or lParam; -1 arrives as all
// bits set.
int Index(uintptr_t value) { return static_cast<int>(static_cast<uint32_t>(value)); }

const char* Text(LPARAM lParam) { return reinterpret_cast<const char*>(lParam); }

bool HasCheckState(const HostWindow* button) {
  switch (button->style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return true;
    default: return false;
  }
}

// The group of a control: from the nearest control at or before it that has
// WS_GROUP up to the next one that has it, among the controls that exist.
std::vector<HostWindow*> GroupOf(HostWindow* control) {
  std::vector<HostWindow*> live;
  for (HostWindow* c : control->dialog->controls) {
    if (!c->destroyed) live.push_back(c);
  }
  auto at = std::find(live.begin(), live.end(), control);
  auto start = at;
  while (start != live.begin() && !((*start)->style & WS_GROUP)) --start;
  auto end = at + 1;
  while (end != live.end() && !((*end)->style & WS_GROUP)) ++end;
  return std::vector<HostWindow*>(start, end);
}

LRESULT ButtonMessage(HostWindow* b, UINT message, WPARAM wParam, bool* handled) {
  switch (message) {
    case BM_GETCHECK: return HasCheckState(b) ? b->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (HasCheckState(b)) b->check = static_cast<int>(wParam);  // the group is left alone, as on Windows
      return 0;
    case BM_CLICK: ClickButton(b); return 0;
    default: *handled = false; return 0;
  }
}

LRESULT EditMessage(HostWindow* e, UINT message, WPARAM wParam, bool* handled) {
  switch (message) {
    case EM_LIMITTEXT: e->textLimit = wParam ? wParam : kNoTextLimit; return 0;
    case EM_SETSEL: return 0;
    default: *handled = false; return 0;
  }
}

// A sorted list finds the place of a new item by halving the list; an item
// that compares equal (same text in another case) takes the place of the
// equal item the search meets, as the list boxes of Windows and Wine do.
int SortedPosition(const HostWindow* list, const std::string& text) {
  int low = 0, high = static_cast<int>(list->items.size()) - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = CompareForSort(list->items[middle].text, text);
    if (order == 0) return middle;
    if (order > 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

int FindExact(const HostWindow* list, int after, const char* text) {
  int count = static_cast<int>(list->items.size());
  if (!count) return LB_ERR;
  if (after < -1 || after >= count) after = -1;
  std::string wanted = TextOrEmpty(text);
  for (int k = 1; k <= count; ++k) {
    int i = (after + k) % count;  // from the item after, round to the start
    if (EqualIgnoringCase(list->items[i].text, wanted)) return i;
  }
  return LB_ERR;
}

int SelectedCount(const HostWindow* list) {
  return static_cast<int>(std::count_if(list->items.begin(), list->items.end(),
                                        [](const HostWindow::ListItem& item) { return item.selected; }));
}

LRESULT ListMessage(HostWindow* l, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  auto& items = l->items;
  int count = static_cast<int>(items.size());
  bool multiple = IsMultipleSelection(l);
  auto valid = [count](int i) { return i >= 0 && i < count; };
  switch (message) {
    case LB_ADDSTRING: {
      int at = (l->style & LBS_SORT) ? SortedPosition(l, TextOrEmpty(Text(lParam))) : count;
      items.insert(items.begin() + at, HostWindow::ListItem{TextOrEmpty(Text(lParam))});
      return at;
    }
    case LB_INSERTSTRING: {
      int at = Index(wParam) == -1 ? count : Index(wParam);
      if (at < 0 || at > count) return LB_ERR;
      items.insert(items.begin() + at, HostWindow::ListItem{TextOrEmpty(Text(lParam))});
      return at;
    }
    case LB_DELETESTRING:
      if (!valid(Index(wParam))) return LB_ERR;
      items.erase(items.begin() + Index(wParam));
      return count - 1;
    case LB_RESETCONTENT: items.clear(); l->caret = 0; return 0;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT:
      if (!valid(Index(wParam))) return LB_ERR;
      std::memcpy(reinterpret_cast<char*>(lParam), items[Index(wParam)].text.c_str(),
                  items[Index(wParam)].text.size() + 1);
      return static_cast<LRESULT>(items[Index(wParam)].text.size());
    case LB_GETTEXTLEN: return valid(Index(wParam)) ? static_cast<LRESULT>(items[Index(wParam)].text.size()) : LB_ERR;
    case LB_FINDSTRINGEXACT: return FindExact(l, Index(wParam), Text(lParam));
    case LB_GETSEL: return valid(Index(wParam)) ? (items[Index(wParam)].selected ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {  // -1 is every item of a multiple-selection list, none of a single one
      int i = Index(lParam);
      if (i != -1 && !valid(i)) return LB_ERR;
      if (!multiple) {
        if (i != -1) SetListItemSelected(l, i, wParam != FALSE);
        return 0;
      }
      for (int k = 0; k < count; ++k) {
        if (i == -1 || k == i) items[k].selected = wParam != FALSE;
      }
      return 0;
    }
    case LB_GETSELCOUNT: return multiple ? SelectedCount(l) : LB_ERR;
    case LB_GETSELITEMS: {
      if (!multiple) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      for (int k = 0; k < count && n < Index(wParam); ++k) {
        if (items[k].selected) out[n++] = k;
      }
      return n;
    }
    case LB_SETCURSEL: {  // single-selection lists only; -1 clears and answers LB_ERR
      int i = Index(wParam);
      if (multiple || (i != -1 && !valid(i))) return LB_ERR;
      for (int k = 0; k < count; ++k) items[k].selected = k == i;
      if (i == -1) return LB_ERR;
      l->caret = i;
      return i;
    }
    case LB_GETCURSEL:
      if (multiple) return count ? l->caret : LB_ERR;
      for (int k = 0; k < count; ++k) {
        if (items[k].selected) return k;
      }
      return LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(Index(wParam))) return LB_ERR;
      items[Index(wParam)].data = lParam;
      return 0;
    case LB_GETITEMDATA: return valid(Index(wParam)) ? items[Index(wParam)].data : LB_ERR;
    case LB_INITSTORAGE:
      items.reserve(items.size() + wParam);
      return static_cast<LRESULT>(items.capacity());
    case LB_SETITEMHEIGHT:
      if (LOWORD(lParam) > 255) return LB_ERR;
      l->itemHeight = LOWORD(lParam);
      return 0;
    default: *handled = false; return 0;
  }
}

}  // namespace

bool IsMultipleSelection(const HostWindow* list) { return (list->style & LBS_MULTIPLESEL) != 0; }

bool WindowTextMessage(HostWindow* w, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_SETTEXT:
      w->text = TextOrEmpty(Text(lParam));
      w->texts.push_back(w->text);
      *result = TRUE;
      return true;
    case WM_SETREDRAW: w->redraw = wParam != FALSE; *result = 0; return true;
    case WM_GETTEXTLENGTH: *result = static_cast<LRESULT>(w->text.size()); return true;
    case WM_GETTEXT: {
      size_t size = wParam;
      if (!size) {
        *result = 0;
        return true;
      }
      size_t n = std::min(w->text.size(), size - 1);
      char* buffer = reinterpret_cast<char*>(lParam);
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      *result = static_cast<LRESULT>(n);
      return true;
    }
    default: return false;
  }
}

LRESULT ControlMessage(HostWindow* c, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (WindowTextMessage(c, message, wParam, lParam, &result)) return result;
  bool handled = true;
  if (c->className == "BUTTON") {
    result = ButtonMessage(c, message, wParam, &handled);
  } else if (c->className == "EDIT") {
    result = EditMessage(c, message, wParam, &handled);
  } else if (c->className == "LISTBOX") {
    result = ListMessage(c, message, wParam, lParam, &handled);
  } else {
    handled = false;
  }
  if (!handled) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", message);
    RecordError(std::string("SendMessageA: message ") + number + " is not modelled for " + Describe(c));
  }
  return result;
}

void ClickButton(HostWindow* b) {
  switch (b->style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX: b->check = b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case BS_AUTORADIOBUTTON:
      for (HostWindow* c : GroupOf(b)) {
        if (c != b && c->className == "BUTTON" && (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
          c->check = BST_UNCHECKED;
        }
      }
      b->check = BST_CHECKED;
      break;
    default: break;
  }
  CallDialogProc(b->dialog, WM_COMMAND, MAKEWPARAM(b->id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

bool SetListItemSelected(HostWindow* list, int index, bool selected) {
  if (index < 0 || index >= static_cast<int>(list->items.size())) return false;
  if (!IsMultipleSelection(list) && selected) {
    for (auto& item : list->items) item.selected = false;
  }
  list->items[index].selected = selected;
  list->caret = index;
  return true;
}

}  // namespace host::internal
