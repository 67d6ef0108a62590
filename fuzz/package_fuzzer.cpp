// The whole program on whatever follows the stub: a package header and an
// archive, or anything else, listed and then extracted with Start (twice:
// the second run sees the first one's files and failures). Any crash,
// hang, overrun or handle left open is a find, and so is a file written
// outside the target directory C:\out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "dialogs/resource_ids.h"
#include "run_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kTarget[] = "C:\\out";
  std::string drive;
  RunPackage(data, size, [&](HWND dialog) {
    host::Type(dialog, IDC_TARGETDIR, kTarget);
    host::Click(dialog, IDC_START);
    if (!host::DialogEnded(dialog)) host::Click(dialog, IDC_START);
    drive = host::HostPath("C:\\");
  });
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
    std::string name = std::filesystem::relative(entry.path(), drive).generic_string();
    if (name != "pkg.exe" && name != "out" && name.rfind("out/", 0) != 0) {
      std::fprintf(stderr, "written outside the target: %s\n", name.c_str());
      std::abort();
    }
  }
  return 0;
}
