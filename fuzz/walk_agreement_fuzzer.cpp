// qelp-pack's `list` and `check` promise to see exactly the entries the stub
// sees. This runs both on the same bytes, the stub through its real main
// dialog and list walk, and aborts when the archive start or the names
// differ.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/resource_ids.h"
#include "header.h"
#include "run_package.h"
#include "source.h"
#include "startup/global_state.h"
#include "walk.h"

static std::vector<std::string> PackerNames(const uint8_t* data, size_t size, uint32_t& archiveBase) {
  qelp::Bytes package(StubSize, 0);
  package.insert(package.end(), data, data + size);
  qelp::MemorySource source(std::move(package));
  archiveBase = qelp::ReadPackageStart(source).archiveBase;
  std::vector<std::string> names;
  for (const qelp::WalkedEntry& entry : qelp::WalkArchive(source, archiveBase).entries) {
    names.push_back(entry.name.substr(0, 255));  // the stub keeps 255 bytes of a name
  }
  return names;
}

static void Report(const char* what, const std::vector<std::string>& stub, const std::vector<std::string>& packer) {
  std::fprintf(stderr, "stub and packer disagree on %s\nstub (%zu):", what, stub.size());
  for (const auto& n : stub) std::fprintf(stderr, " [%s]", n.c_str());
  std::fprintf(stderr, "\npacker (%zu):", packer.size());
  for (const auto& n : packer) std::fprintf(stderr, " [%s]", n.c_str());
  std::fprintf(stderr, "\n");
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> stubNames;
  RunPackage(data, size, [&](HWND dialog) { stubNames = host::ListItems(dialog, IDC_SELECTLIST); });
  uint32_t packerBase = 0;
  std::vector<std::string> packerNames = PackerNames(data, size, packerBase);
  if (static_cast<uint32_t>(ArchiveBase) != packerBase) Report("the archive start", {}, {});
  std::sort(stubNames.begin(), stubNames.end());
  std::sort(packerNames.begin(), packerNames.end());
  if (stubNames != packerNames) Report("the entries", stubNames, packerNames);
  return 0;
}
