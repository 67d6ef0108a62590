// The program's whole run over platform/host, as a person runs a package:
// it starts, lists the archive, the user types a target and presses Start,
// the program extracts and says "Ready", the dialog closes. Built without
// sanitizers for bench/extract_stored.sh, which times it beside unzip.
//
// Usage: extract_bench PACKAGE FOLDER
//   Extracts PACKAGE into the existing FOLDER. Exit code 0 only when the run
//   ended with "Alle Files sind entpackt ." and nothing else was reported.
#include <cstdio>
#include <filesystem>
#include <string>

#include "dialogs/resource_ids.h"
#include "platform/host/host_control.h"
#include "startup/qelp.h"

namespace {

// Windows paths on the host: P: holds the package, T: is the target.
void MapPackageAndTarget(const std::filesystem::path& package, const std::filesystem::path& target) {
  host::Reset();
  host::MapDrive('P', package.parent_path().string());
  host::MapDrive('T', target.string());
  host::SetModuleFileName("P:\\" + package.filename().string());
}

// The scripted user: one Start into T:\; a run that does not close the
// dialog is left with Escape so that the program ends either way.
void PressStartIntoTarget() {
  host::OnDialog("MAINDIALOG", [](HWND dialog) {
    host::Type(dialog, IDC_TARGETDIR, "T:\\");
    host::Click(dialog, IDC_START);
    if (!host::DialogEnded(dialog)) host::PressEscape(dialog);
  });
}

bool ReportedOnlyReady() {
  bool ready = host::MessageBoxes().size() == 1 && host::MessageBoxes()[0].caption == "Ready";
  if (!ready) {
    for (const auto& box : host::MessageBoxes())
      std::fprintf(stderr, "extract_bench: message \"%s\" / \"%s\"\n", box.text.c_str(), box.caption.c_str());
  }
  for (const auto& error : host::Errors()) std::fprintf(stderr, "extract_bench: host layer: %s\n", error.c_str());
  return ready && host::Errors().empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract_bench PACKAGE FOLDER\n");
    return 2;
  }
  std::filesystem::path package = std::filesystem::absolute(argv[1]);
  std::filesystem::path target = std::filesystem::absolute(argv[2]);
  if (!std::filesystem::is_regular_file(package) || !std::filesystem::is_directory(target)) {
    std::fprintf(stderr, "extract_bench: %s must be a file and %s a folder\n", argv[1], argv[2]);
    return 2;
  }
  MapPackageAndTarget(package, target);
  PressStartIntoTarget();
  static GlobalState state;
  RunQelp(state);
  return ReportedOnlyReady() ? 0 : 1;
}
