// The one door to Win32. Program modules include this header and use the
// Win32 names, types and meanings. The stub build gets them from Windows;
// the host build gets our own stand-in from platform/host, which implements
// exactly the subset the program calls.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <winnetwk.h>
#else
#include "platform/host/hostapi.h"
#endif
