// The author's own icon, version information and execution level, written
// into the resources of a copy of the stub before it is packed (and so
// before the package is signed), and read back from a package.
//
// The stub needs no code for any of them: its dialogs load the icon group
// MNICON, Windows reads the version information and the manifest itself.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bytes.h"
#include "report.h"
#include "source.h"
#include "version_info.h"

namespace qelp {

struct StubResourceOptions {
  std::string icon;  // an .ico file
  // Version keys ("CompanyName", ...) and texts, UTF-8 that Windows-1252 can hold.
  std::vector<std::pair<std::string, std::string>> version;
  bool elevate = false;

  bool Wanted() const { return !icon.empty() || !version.empty() || elevate; }
};

// The command line's options for them: --icon, --elevate and the version
// texts (--product-name, --product-version, --file-version, --company,
// --description, --copyright).
bool StubResourceOptionTakesValue(const std::string& option);
// Sets `option` when it is one of them (calling `value` for its value)
// and returns whether it was; Failure for a text Windows-1252 cannot hold,
// a text too long, or a file version that is no version number.
bool SetStubResourceOption(const std::string& option, const std::function<std::string()>& value,
                           StubResourceOptions& options);

// `stub` (read from `stubPath`) with the options' resources. The icon's
// 16, 32 and 48 px frames in 32-bit colour or PNG are taken, as many as
// fit in the stub's size; each frame left out is a note. Failure when not
// even the smallest fits (with the bytes it lacks), when the stub's
// resource section cannot be rewritten, or when the result would hold a
// ZIP local header's signature that recompressing a PNG frame cannot remove.
Bytes CustomizeStub(const Bytes& stub, const std::string& stubPath, const StubResourceOptions& options,
                    Reporter& reporter);

// What a package's stub shows of itself, as (label, value) lines for
// `list`: its icon's frames, its execution level, its version information.
std::vector<std::pair<std::string, std::string>> StubProperties(const ByteSource& package);

// The execution level the package's manifest asks for; empty when it
// names none or cannot be read.
std::string StubExecutionLevel(const ByteSource& package);

}  // namespace qelp
