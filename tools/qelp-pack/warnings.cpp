// What `check` warns of beside the problems: a run command that will not
// do what it seems to, and names only some Windows machines spell right.
#include <algorithm>

#include "cp1252.h"
#include "elevation.h"
#include "header.h"
#include "inspect.h"
#include "signature.h"
#include "stub_resources.h"
#include "stub_walk.h"

namespace qelp {
namespace {

constexpr char kPlaceholder[] = "><";

std::string Quoted(const std::string& cp1252) { return "'" + Printable(Cp1252ToUtf8(cp1252)) + "'"; }

// A name as Windows compares it: without case, "/" and "\" alike.
std::string Comparable(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return FoldCaseCp1252(name);
}

// Whether `path` (relative to the target folder) is an entry or a folder
// that holds one.
bool InPackage(const std::string& path, const std::vector<std::string>& names) {
  const std::string wanted = Comparable(path);
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    const std::string n = Comparable(name);
    return n == wanted ||
           (n.size() > wanted.size() && n.compare(0, wanted.size(), wanted) == 0 && n[wanted.size()] == '\\');
  });
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && FoldCaseCp1252(text.substr(text.size() - end.size())) == FoldCaseCp1252(end);
}

// The stub starts the program with ShellExecute and looks at no answer:
// a program that is not there starts nothing and says nothing.
void ProgramWarnings(const std::string& program, const std::vector<std::string>& names, std::vector<std::string>& out) {
  if (program.compare(0, 2, kPlaceholder) != 0) return;
  const std::string name = program.substr(2);
  if (name.empty() || InPackage(name, names)) return;
  out.push_back("warning: the run command starts " + Quoted(program) + ", and " + Quoted(name) +
                " is not in the package: after the extraction the stub starts nothing and says nothing");
}

// "><" becomes the target folder with a backslash at its end; in front of
// a quote that makes \", which the C runtime's argument parser reads as a
// quote inside the argument. A batch file gets its parameters through
// cmd.exe, which obeys & | ^ % ( ) in a folder name the user may type.
void ParameterWarnings(const std::string& run, const std::string& program, const std::string& parameters,
                       std::vector<std::string>& out) {
  if (run.find("><\"") != std::string::npos)
    out.push_back(
        "warning: the run command has \"><\" right before a quote: the target folder ends in a "
        "backslash, and the program reads \\\" as a quote inside its argument; write \"><.\" instead");
  std::string bare = program;
  while (!bare.empty() && (bare.back() == ' ' || bare.back() == '"')) bare.pop_back();
  if ((EndsWithNoCase(bare, ".bat") || EndsWithNoCase(bare, ".cmd")) &&
      parameters.find(kPlaceholder) != std::string::npos)
    out.push_back("warning: the run command passes the target folder (\"><\") to the batch file " + Quoted(bare) +
                  ": cmd.exe runs it, and obeys characters such as & ^ % in the folder's name, which the user "
                  "may type");
}

}  // namespace

std::vector<std::string> Warnings(const HeaderSettings& settings, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  const std::string& run = settings.run;
  if (!run.empty()) {
    const size_t bar = run.find('|');
    const std::string program = run.substr(0, bar);
    const std::string parameters = bar == std::string::npos ? "" : run.substr(bar + 1);
    ProgramWarnings(program, names, out);
    ParameterWarnings(run, program, parameters, out);
  }
  const auto high = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
  });
  if (high != names.end())
    out.push_back("note: entry names such as " + Quoted(*high) +
                  " hold letters outside ASCII, which only the ANSI code page 1252 (Western European) spells "
                  "right: on a Windows set to another code page they are written as other letters");
  return out;
}

std::vector<std::string> CheckWarnings(const ByteSource& file) {
  if (file.Size() < StubSize) return {};
  const PrefixSource package(file, FindSignature(file).archiveEnd);
  const PackageStart start = ReadPackageStart(package);
  std::vector<std::string> names;
  for (const WalkedEntry& e : WalkArchive(package, start.archiveBase).entries) names.push_back(e.name);
  std::vector<std::string> warnings = Warnings(start.settings, names);
  // The folder offered takes administrator rights the manifest does not ask for.
  const std::string rights = ElevationWarning(start.settings.dir, StubExecutionLevel(package));
  if (!rights.empty()) warnings.insert(warnings.begin(), "warning: " + rights);
  return warnings;
}

}  // namespace qelp
