// Control ids of the driver's sample dialog. They follow the program's
// main dialog, so the driver's checks run against the same kinds of
// controls before (and beside) the real stub.
#pragma once

#define SAMPLE_DIALOG 100
#define IDC_TARGET 101
#define IDC_SELECTION 301
#define IDC_DISPLAY 302
#define IDC_OVERWRITE 501
#define IDC_KEEP 502
#define IDC_CONFIRM 503
#define IDC_STATUS 601
#define IDC_RUN 1007
