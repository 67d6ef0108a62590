// qelp-pack's `list` and `check` promise to see exactly the entries the stub
// sees. This runs both on the same bytes, the stub through its real main
// dialog and list walk, and aborts when the archive start or the names
// differ.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/entry_name.h"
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
  // The names as the stub makes them of the name and extra fields (UTF-8
  // converted to the code page, cut at 255 characters).
  for (const qelp::WalkedEntry& entry : qelp::WalkArchive(source, archiveBase).entries) {
    EntryName name = DecodeEntryName(entry.rawName.data(), static_cast<uint16_t>(entry.rawName.size()),
                                     entry.extra.data(), static_cast<uint16_t>(entry.extra.size()), entry.header.Flags);
    names.push_back(std::string(name.text.s, static_cast<size_t>(name.text.len)));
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
  uint32_t packerBase = 0;
  std::vector<std::string> packerNames;
  RunPackage(data, size, [&](HWND dialog) {
    int shown = host::ControlVisible(dialog, IDC_SELECTLIST) ? IDC_SELECTLIST : IDC_DISPLAYLIST;
    stubNames = host::ListItems(dialog, shown);
    packerNames = PackerNames(data, size, packerBase);  // while the stub's CRC table is there
  });
  if (static_cast<uint32_t>(ArchiveBase) != packerBase) Report("the archive start", {}, {});
  std::sort(stubNames.begin(), stubNames.end());
  std::sort(packerNames.begin(), packerNames.end());
  if (stubNames != packerNames) Report("the entries", stubNames, packerNames);
  return 0;
}
