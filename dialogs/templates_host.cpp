// The dialog templates for the host build's dialog model, expanded from the
// same lists as the resource script.
#include "dialogs/dialog_templates.h"
#include "platform/host/host_control.h"

#define HOST_CONTROL(id, cls, text, style, x, y, cx, cy) {id, cls, text, static_cast<DWORD>(style), x, y, cx, cy},

static const HostControlTemplate kMainDialogControls[] = {MAINDIALOG_CONTROLS(HOST_CONTROL)};

const HostDialogTemplate kHostDialogTemplates[] = {
    {"MAINDIALOG", static_cast<DWORD>(MAINDIALOG_STYLE), MAINDIALOG_CAPTION, MAINDIALOG_RECT, kMainDialogControls,
     static_cast<int>(sizeof kMainDialogControls / sizeof kMainDialogControls[0])},
};
const int kHostDialogTemplateCount = static_cast<int>(sizeof kHostDialogTemplates / sizeof kHostDialogTemplates[0]);
