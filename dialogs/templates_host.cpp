// The dialog templates for the host build's dialog model, expanded from the
// same lists as the resource script.
#include "dialogs/dialog_templates.h"
#include "platform/host/host_control.h"

// Each control entry of a *_CONTROLS list expands to one HostControlTemplate initializer, with its
// style cast to DWORD.
#define HOST_CONTROL(id, cls, text, style, x, y, cx, cy) {id, cls, text, static_cast<DWORD>(style), x, y, cx, cy},

// Pastes the dialog name into its _STYLE, _CAPTION and _RECT names and stringizes it as the first
// field. The count comes from sizeof, so controls must be an array, not a pointer.
#define HOST_DIALOG(name, controls) \
  {#name, static_cast<DWORD>(name##_STYLE), name##_CAPTION, name##_RECT, controls, static_cast<int>(sizeof controls / sizeof controls[0])}

// One control array per dialog, each built from that dialog's list.
static const HostControlTemplate kMainDialogControls[] = {MAINDIALOG_CONTROLS(HOST_CONTROL)};
static const HostControlTemplate kFileExistControls[] = {FILEEXIST_CONTROLS(HOST_CONTROL)};
static const HostControlTemplate kPasswordControls[] = {PASSWD_CONTROLS(HOST_CONTROL)};
static const HostControlTemplate kSelectDirControls[] = {DLGSEL_CONTROLS(HOST_CONTROL)};
static const HostControlTemplate kNewDirControls[] = {DLGNEW_CONTROLS(HOST_CONTROL)};

const HostDialogTemplate kHostDialogTemplates[] = {
    HOST_DIALOG(MAINDIALOG, kMainDialogControls),
    HOST_DIALOG(FILEEXIST, kFileExistControls),
    HOST_DIALOG(PASSWD, kPasswordControls),
    HOST_DIALOG(DLGSEL, kSelectDirControls),
    HOST_DIALOG(DLGNEW, kNewDirControls),
};
// Derived from the array's size, so a new HOST_DIALOG line updates it.
const int kHostDialogTemplateCount = static_cast<int>(sizeof kHostDialogTemplates / sizeof kHostDialogTemplates[0]);
