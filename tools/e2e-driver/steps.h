// The driver's line protocol: parsing one step line and quoting byte
// strings for the output. Texts are the program's 8-bit ANSI bytes; they
// travel as ASCII with \xNN escapes so that no code page can garble them
// on the way to the test.
#pragma once

#include <string>
#include <vector>

struct Step {
  std::string verb;
  std::vector<std::string> args;  // raw bytes, escapes already resolved
};

// Splits a line into words. A word is either bare (no blanks, no quotes)
// or quoted with "..." in which \\, \" and \xNN stand for one byte.
// Returns false with a reason for an unterminated quote or a bad escape.
// An empty line or one starting with '#' gives an empty verb.
bool ParseStep(const std::string& line, Step& step, std::string& error);

// "..." with printable ASCII as is and every other byte, '"' and '\' as
// \xNN or \" and \\, so that ParseStep and the Python side read it back.
std::string Quote(const std::string& bytes);

// Parses a decimal integer word, or a hexadecimal one after 0x; false when
// it is not one.
bool ParseInt(const std::string& word, long& value);
