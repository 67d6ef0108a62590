// The shell's launch service, recorded instead of performed.
#include "platform/host/host_internal.h"

namespace host {
namespace {

std::vector<ShellExecuteRecord> launches;
intptr_t launchResult = 42;  // above 32: success

}  // namespace

void internal::ResetShell() {
  launches.clear();
  launchResult = 42;
}

const std::vector<ShellExecuteRecord>& ShellExecutes() { return launches; }
void SetShellExecuteResult(intptr_t result) { launchResult = result; }

}  // namespace host

using namespace host::internal;

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
  if (owner) LiveWindow(owner, "ShellExecuteA");
  host::launches.push_back(
      host::ShellExecuteRecord{TextOrEmpty(verb), TextOrEmpty(file), TextOrEmpty(parameters), TextOrEmpty(directory), show});
  return reinterpret_cast<HINSTANCE>(host::launchResult);
}
