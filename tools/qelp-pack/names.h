// The rules an entry name must meet so that the stub, which appends it to
// the target directory and hands it to CreateFileA, creates exactly one
// file inside the target.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qelp {

constexpr size_t kMaxNameBytes = 255;

// Why `cp1252Name` is no safe entry name, or empty when it is one. The
// reason reads on from "the name ...": "is empty", "holds a colon".
std::string NameProblem(std::string_view cp1252Name);

// Finds names that would land on the same file or directory on Windows,
// where case does not count: two entries A.txt and a.TXT, or an entry
// "a" beside an entry "a/b" (which needs "a" to be a directory).
class NameClashes {
 public:
  // The earlier name this one clashes with, or empty.
  std::string Add(const std::string& cp1252Name);

 private:
  std::map<std::string, std::string> files_;  // folded name -> name
  std::map<std::string, std::string> dirs_;   // folded directory -> a name inside it
};

}  // namespace qelp
