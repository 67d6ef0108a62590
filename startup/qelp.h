#pragma once

// The entry procedure: the whole life of the program between module start-up
// and shutdown. Opens the program's own file, builds the CRC table, reads the
// package header and runs the main dialog.
void QelpMain();
