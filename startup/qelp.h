#pragma once

// The entry procedure: the whole life of the program between module start-up
// and shutdown. Opens the program's own file, builds the CRC table, reads the
// package header and runs the main dialog.
void QelpMain();

// The whole process as the operating system sees it: module start-up, the
// entry procedure, module shutdown. The stub's entry point, the unit tests
// and the fuzzers all run the program through this one sequence.
void RunQelp();
