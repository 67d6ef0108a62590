// Runs the whole program on whatever follows the stub: a package header and
// an archive, or anything else. The main dialog opens, lists what the walk
// finds and is left with Escape. Any crash, hang, overrun or handle left
// open is a find.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/host_control.h"
#include "startup/global_state.h"
#include "startup/qelp.h"

static const std::string& SandboxRoot() {
  static const std::string root = [] {
    char pattern[] = "/tmp/qelp-fuzz-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/c");
    return dir;
  }();
  return root;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::Reset();
  host::MapDrive('C', SandboxRoot() + "/c");
  {
    std::ofstream out(SandboxRoot() + "/c/pkg.exe", std::ios::binary | std::ios::trunc);
    std::string stub(StubSize, '\0');
    out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  host::SetModuleFileName("C:\\pkg.exe");
  host::OnDialog("MAINDIALOG", [](HWND dialog) { host::PressEscape(dialog); });
  StartupModules();
  QelpMain();
  ShutdownModules();
  if (!host::Errors().empty() || !host::OpenHandles().empty()) {
    std::fprintf(stderr, "host layer: %s\n",
                 host::Errors().empty() ? host::OpenHandles()[0].c_str() : host::Errors()[0].c_str());
    std::abort();
  }
  return 0;
}
