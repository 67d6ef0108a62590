// The stub's process entry point: there is no C runtime start-up. The run's
// state lives in .bss, zeroed before the first line runs, and costs the
// file no bytes.
#include "platform/platform.h"
#include "platform/win32/system_functions.h"
#include "startup/qelp.h"

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void QelpStart() {
  RestrictDllSearchPath();
  LoadSystemFunctions();
  static GlobalState state;
  RunQelp(state);
  ExitProcess(0);
}
