/*
 * Writes a stub of zeros followed by the input as C:\pkg.exe in a sandboxed drive C:, registers
 * answers for the dialogs a run may open, and runs the program from reset global state. Aborts
 * when the host layer reports errors or open handles.
 */
#include "run_package.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "startup/global_state.h"
#include "startup/qelp.h"

// Made once per process with mkdtemp; its c subdirectory is drive C:.
static const std::string& SandboxRoot() {
  static const std::string root = [] {
    char pattern[] = "/tmp/qelp-fuzz-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/c");
    return dir;
  }();
  return root;
}

void RunPackage(const uint8_t* appended, size_t size, const host::DialogScript& look) {
  host::Reset();
  // Emptying c before each run keeps one input's files from reaching the next.
  std::filesystem::remove_all(SandboxRoot() + "/c");
  std::filesystem::create_directories(SandboxRoot() + "/c");
  host::MapDrive('C', SandboxRoot() + "/c");
  // The questions a run may ask: the password of the encrypted seeds, and
  // keep every existing file.
  host::OnDialog("PASSWD", [](HWND dialog) {
    host::Type(dialog, 101, "Geheim");
    host::PressEnter(dialog);
  });
  host::OnDialog("FILEEXIST", [](HWND dialog) { host::PressEscape(dialog); });
  {
    // The enclosing scope closes the stream, so the file is complete before the program opens it.
    std::ofstream out(SandboxRoot() + "/c/pkg.exe", std::ios::binary | std::ios::trunc);
    std::string stub(StubSize, '\0');
    out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    out.write(reinterpret_cast<const char*>(appended), static_cast<std::streamsize>(size));
  }
  host::SetModuleFileName("C:\\pkg.exe");
  // Captures look by reference, so it is valid only during this call.
  host::OnDialog("MAINDIALOG", [&](HWND dialog) {
    look(dialog);
    if (!host::DialogEnded(dialog)) host::PressEscape(dialog);
  });
  static GlobalState state;
  // Reset before every run, so no state carries over between inputs.
  state = GlobalState{};
  RunQelp(state);
  if (!host::Errors().empty() || !host::OpenHandles().empty()) {
    std::fprintf(stderr, "host layer: %s\n",
                 host::Errors().empty() ? host::OpenHandles()[0].c_str() : host::Errors()[0].c_str());
    std::abort();
  }
}
