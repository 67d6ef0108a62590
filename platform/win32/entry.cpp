// The stub's process entry point: there is no C runtime start-up, so this
// runs module start-up and shutdown around the entry procedure itself.
#include "platform/platform.h"
#include "platform/win32/system_functions.h"
#include "startup/qelp.h"

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void QelpStart() {
  RestrictDllSearchPath();
  LoadSystemFunctions();
  RunQelp();
  ExitProcess(0);
}
