#include "default_stub.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace qelp {

std::string DefaultStub(const std::string& fromProgram, const std::string& built) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return built;
  std::string folder(self, static_cast<size_t>(length));
  folder.resize(folder.rfind('/') + 1);
  char resolved[PATH_MAX];
  if (realpath((folder + fromProgram).c_str(), resolved) == nullptr) return built;
  return resolved;
}

}  // namespace qelp
