#include "header.h"

#include <cstring>

namespace qelp {
namespace {

constexpr char kMagic[3] = {'Z', 'X', 'K'};
constexpr uint8_t kShowRunCheckbox = 0x01;
constexpr uint8_t kOfferSelection = 0x02;
constexpr uint8_t kHideOverwrite = 0x04;
constexpr uint8_t kOverwriteAlways = 0x08;
constexpr uint8_t kOverwriteNever = 0x10;
constexpr uint8_t kOverwriteMask = 0x18;

void CheckLength(const std::string& text, const char* what) {
  if (text.size() > kMaxTextBytes)
    throw Failure(std::string(what) + " is " + std::to_string(text.size()) +
                  " bytes in Windows-1252; at most " + std::to_string(kMaxTextBytes) + " fit");
}

}  // namespace

uint8_t HeaderFlags(const HeaderSettings& s) {
  uint8_t flags = 0;
  if (s.showRunCheckbox) flags |= kShowRunCheckbox;
  if (s.offerSelection) flags |= kOfferSelection;
  if (s.hideOverwrite) flags |= kHideOverwrite;
  if (s.overwrite == Overwrite::Always) flags |= kOverwriteAlways;
  if (s.overwrite == Overwrite::Never) flags |= kOverwriteNever;
  return flags;
}

std::array<uint8_t, kHeaderSize> BuildHeader(const HeaderSettings& s) {
  CheckLength(s.caption, "the caption");
  CheckLength(s.dir, "the directory");
  CheckLength(s.run, "the run command");
  const size_t total = s.caption.size() + s.dir.size() + s.run.size();
  if (total > kMaxAllTextBytes)
    throw Failure("the caption, directory and run command take " + std::to_string(total) +
                  " bytes together; the header holds at most " + std::to_string(kMaxAllTextBytes));
  std::array<uint8_t, kHeaderSize> block{};
  std::memcpy(block.data(), kMagic, sizeof kMagic);
  block[3] = HeaderFlags(s);
  block[4] = static_cast<uint8_t>(s.caption.size());
  block[5] = static_cast<uint8_t>(s.dir.size());
  block[6] = static_cast<uint8_t>(s.run.size());
  size_t at = kTextsAt;
  for (const std::string* text : {&s.caption, &s.dir, &s.run}) {
    std::memcpy(block.data() + at, text->data(), text->size());
    at += text->size();
  }
  return block;
}

PackageStart ReadPackageStart(const ByteSource& package) {
  PackageStart start;
  const Bytes magic = package.ReadSome(kStubSize, sizeof kMagic);
  if (magic.size() < sizeof kMagic || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return start;
  start.hasHeader = true;
  start.archiveBase = kStubSize + kHeaderSize;
  const Bytes fields = package.ReadSome(kStubSize + 3, 4);
  const auto field = [&](size_t i) -> uint8_t { return i < fields.size() ? fields[i] : 0; };
  start.flags = field(0);
  HeaderSettings& s = start.settings;
  s.showRunCheckbox = start.flags & kShowRunCheckbox;
  s.offerSelection = start.flags & kOfferSelection;
  s.hideOverwrite = start.flags & kHideOverwrite;
  const uint8_t overwrite = start.flags & kOverwriteMask;
  s.overwrite = overwrite == kOverwriteAlways ? Overwrite::Always
              : overwrite == kOverwriteNever  ? Overwrite::Never
                                              : Overwrite::Ask;
  const size_t lengths[3] = {field(1), field(2), field(3)};
  start.textBytes = lengths[0] + lengths[1] + lengths[2];
  uint64_t at = kStubSize + kTextsAt;
  std::string* texts[3] = {&s.caption, &s.dir, &s.run};
  for (int i = 0; i < 3; ++i) {
    const Bytes text = package.ReadSome(at, lengths[i]);
    if (text.size() < lengths[i] || fields.size() < 4) start.textsCutShort = true;
    texts[i]->assign(text.begin(), text.end());
    at += lengths[i];
  }
  return start;
}

}  // namespace qelp
