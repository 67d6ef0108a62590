// What qelp-pack reads of a stub's resources: `list` and `check` read them
// from any package, `--icon` reads an author's .ico file, and the rewrite
// takes the stub apart and puts it together again. On any bytes each step
// answers or fails with a reason; a crash, hang or overrun is a find. The
// input is read as a stub (padded to the stub's size), as a resource
// section, as version information, as a manifest and as an icon file.
#include <cstdint>

#include "elevation.h"
#include "icon.h"
#include "pe_image.h"
#include "resources.h"
#include "source.h"
#include "archive/package_format.h"
#include "stub_resources.h"
#include "version_info.h"

namespace {

template <typename Step>
void Try(Step step) {
  try {
    step();
  } catch (const qelp::Failure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qelp::Bytes bytes(data, data + size);
  qelp::Bytes stub = bytes;
  if (stub.size() < static_cast<size_t>(StubSize)) stub.resize(StubSize, 0);
  Try([&] { qelp::StubProperties(qelp::MemorySource(stub)); });
  Try([&] {
    const qelp::PeImage image(stub);
    const qelp::Resources resources = qelp::ReadResources(image.ResourceSection(), image.ResourceRva());
    image.WithResources(qelp::WriteResources(resources, image.ResourceRva()), stub.size());
  });
  Try([&] { qelp::ReadResources(bytes, 0x10000); });
  Try([&] { qelp::ReadVersionInfo(bytes); });
  Try([&] { qelp::GroupIconIds(bytes); });
  Try([&] { qelp::WithExecutionLevel(bytes, qelp::kRequireAdministrator); });
  Try([&] {
    for (const qelp::IconFrame& frame : qelp::ReadIconFile(bytes, "fuzz.ico")) {
      if (frame.png) qelp::RecompressPng(frame.data, 1);
    }
  });
  return 0;
}
