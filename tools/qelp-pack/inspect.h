// `list` and `check`: a package seen the way the stub sees it.
#pragma once

#include <string>
#include <vector>

#include "header.h"
#include "source.h"

namespace qelp {

// The header's settings in words and the entries in the order of the walk;
// Failure naming `path` when the file is too short to be a package.
// `problems`, when given, gets one line for each way the walk and the
// central directory disagree.
std::string ListPackage(const ByteSource& package, const std::string& path,
                        std::vector<std::string>* problems = nullptr);

// One line per thing the stub cannot handle; empty when it can extract
// every entry. `path` names the package in messages about its central
// directory.
std::vector<std::string> CheckPackage(const ByteSource& package, const std::string& path);

// What `check` says beside the problems, which do not fail it: "warning:
// ..." for a setting that will not do what it seems to, "note: ..." for
// what is worth knowing. `names`: the entries as the stub walks them
// (Windows-1252).
std::vector<std::string> Warnings(const HeaderSettings& settings, const std::vector<std::string>& names);
// The same for a package.
std::vector<std::string> CheckWarnings(const ByteSource& package);

}  // namespace qelp
