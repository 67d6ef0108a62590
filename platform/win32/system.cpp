/*
 * Returns the running executable's module handle, which GetModuleHandleA gives for a null name.
 */
#include "platform/platform.h"

HINSTANCE ModuleInstance() { return GetModuleHandleA(nullptr); }
