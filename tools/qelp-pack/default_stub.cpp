/*
 * Returns the stub path under the running program's folder when it resolves, and `built`
 * otherwise.
 */
#include "default_stub.h"

#include "system/files.h"

namespace qelp {

std::string DefaultStub(const std::string& fromProgram, const std::string& built) {
  const std::string folder = ProgramFolder();
  std::string stub;
  if (folder.empty() || !FullPath(folder + fromProgram, &stub)) return built;
  return stub;
}

}  // namespace qelp
