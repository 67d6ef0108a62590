// Owner drawing: a test makes a list paint, and the drawing calls the
// dialog procedure makes for each item are recorded in place of pixels.
// System colours are distinct for each index, so that a mix-up shows.
#include "platform/host/host_internal.h"

// A device context of one paint.
struct HostDc {
  int item = -1;
};

namespace host {
namespace {

std::vector<InvalidateRecord> invalidations;
std::vector<DrawCall>* painting = nullptr;  // the record of the paint under way
HostDc paintDc;

// The record for a call on dc, or null (with an error) outside a paint.
DrawCall* Record(HDC dc, const char* call) {
  if (!painting || dc != &paintDc) {
    internal::RecordError(std::string(call) + " on a device context outside WM_DRAWITEM");
    return nullptr;
  }
  DrawCall record;
  record.item = paintDc.item;
  record.call = call;
  painting->push_back(record);
  return &painting->back();
}

}  // namespace

void internal::ResetDrawing() {
  invalidations.clear();
  painting = nullptr;
}

const std::vector<InvalidateRecord>& Invalidations() { return invalidations; }

std::vector<DrawCall> PaintList(HWND dialog, int id) {
  std::vector<DrawCall> calls;
  HostWindow* d = internal::AnyWindow(dialog);
  HostWindow* list = d && d->isDialog && !d->destroyed ? internal::FindControl(d, id) : nullptr;
  if (!list || list->className != "LISTBOX" || !(list->style & LBS_OWNERDRAWFIXED) || !internal::VisibleOnScreen(list)) {
    internal::RecordError("PaintList: no owner-drawn list " + std::to_string(id) + " on the screen");
    return calls;
  }
  painting = &calls;
  int width = list->rect.right - list->rect.left;
  bool focused = internal::FocusWindow() == list;
  for (size_t i = 0; i < list->items.size(); ++i) {
    int index = static_cast<int>(i);
    UINT state = list->items[i].selected ? ODS_SELECTED : 0;
    if (focused && index == list->caret) state |= ODS_FOCUS;
    int top = index * list->itemHeight;
    paintDc.item = index;
    DRAWITEMSTRUCT item{ODT_LISTBOX, static_cast<UINT>(id), static_cast<UINT>(index), ODA_DRAWENTIRE, state, list,
                        &paintDc, RECT{0, top, width, top + list->itemHeight}, 0};
    internal::CallDialogProc(d, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
  }
  painting = nullptr;
  paintDc.item = -1;
  return calls;
}

}  // namespace host

// ---- Win32 -----------------------------------------------------------------
using namespace host::internal;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!LiveWindow(window, "InvalidateRect")) return FALSE;
  host::invalidations.push_back(host::InvalidateRecord{window, rect == nullptr, erase != FALSE});
  return TRUE;
}

DWORD GetSysColor(int index) { return 0x00C0FFEEu ^ static_cast<DWORD>(index); }

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  host::DrawCall* call = host::Record(dc, "FillRect");
  if (!call) return 0;
  call->rect = *rect;
  call->value = static_cast<long>(reinterpret_cast<intptr_t>(brush));
  return 1;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (host::DrawCall* call = host::Record(dc, "SetTextColor")) call->value = static_cast<long>(color);
  return 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (host::DrawCall* call = host::Record(dc, "SetBkColor")) call->value = static_cast<long>(color);
  return 0;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  host::DrawCall* call = host::Record(dc, "TextOutA");
  if (!call) return FALSE;
  call->x = x;
  call->y = y;
  call->text = std::string(text, static_cast<size_t>(count < 0 ? 0 : count));
  return TRUE;
}

// Draws nothing from a list that is not a system image list, as a null or
// stale handle draws nothing on Windows.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  bool small = false;
  if (!IsSystemImageList(list, &small)) return FALSE;
  host::DrawCall* call = host::Record(dc, "ImageList_Draw");
  if (!call) return FALSE;
  call->value = index;
  call->x = x;
  call->y = y;
  call->style = style;
  call->smallIcons = small;
  return TRUE;
}
