/*
 * Builds the fixed-size package header block and reads it back the way the stub does. BuildHeader
 * checks each text against its one-byte length, then writes the magic, a flags byte from
 * HeaderFlags, three length bytes and the texts back to back into a zero-filled block.
 * ReadPackageStart looks for the magic just after the stub. Without it, it returns the defaults,
 * with the archive right after the stub. With it, it rebuilds the settings from the flags and
 * lengths, tolerating a file that ends early.
 */
#include "header.h"

#include <cstring>

namespace qelp {
namespace {

// Each text has a single length byte in the header, so 255 bytes is the most it can state.
void CheckLength(const std::string& text, const char* what) {
  if (text.size() > kMaxTextBytes)
    throw Failure(std::string(what) + " is " + std::to_string(text.size()) +
                  " bytes in Windows-1252; at most " + std::to_string(kMaxTextBytes) + " fit");
}

}  // namespace

uint8_t HeaderFlags(const HeaderSettings& s) {
  uint8_t flags = 0;
  if (s.showRunCheckbox) flags |= FlagShowRunCheckbox;
  if (s.offerSelection) flags |= FlagOfferFileSelection;
  if (s.hideOverwrite) flags |= FlagHideOverwriteChoice;
  if (s.overwrite == Overwrite::Always) flags |= FlagOverwriteAlways;
  if (s.overwrite == Overwrite::Never) flags |= FlagOverwriteNever;
  return flags;
}

std::array<uint8_t, PackageHeaderSize> BuildHeader(const HeaderSettings& s) {
  CheckLength(s.caption, "the caption");
  CheckLength(s.dir, "the directory");
  CheckLength(s.run, "the run command");
  const size_t total = s.caption.size() + s.dir.size() + s.run.size();
  // Each text can fit on its own while all three overrun the block. For example, three 255-byte
  // texts take 765 bytes.
  if (total > kMaxAllTextBytes)
    throw Failure("the caption, directory and run command take " + std::to_string(total) +
                  " bytes together; the header holds at most " + std::to_string(kMaxAllTextBytes));
  // Value-initialised, so the unused part of the block after the texts is zeros.
  std::array<uint8_t, PackageHeaderSize> block{};
  std::memcpy(block.data(), PackageMagic, sizeof PackageMagic);
  block[PackageFlagsAt] = HeaderFlags(s);
  // These casts cannot truncate, because CheckLength has already passed each size.
  block[CaptionLengthAt] = static_cast<uint8_t>(s.caption.size());
  block[DirLengthAt] = static_cast<uint8_t>(s.dir.size());
  block[CommandLengthAt] = static_cast<uint8_t>(s.run.size());
  size_t at = PackageTextsAt;
  // The texts go back to back in this order, caption, dir, run, with no separator; the length
  // bytes are the only way to split them.
  for (const std::string* text : {&s.caption, &s.dir, &s.run}) {
    std::memcpy(block.data() + at, text->data(), text->size());
    at += text->size();
  }
  return block;
}

PackageStart ReadPackageStart(const ByteSource& package) {
  PackageStart start;
  const Bytes magic = package.ReadSome(StubSize, sizeof PackageMagic);
  // A file too short for the magic, or without it, is read as a bare stub plus archive, with every
  // setting left at its default.
  if (magic.size() < sizeof PackageMagic || std::memcmp(magic.data(), PackageMagic, sizeof PackageMagic) != 0) return start;
  start.hasHeader = true;
  start.archiveBase = StubSize + PackageHeaderSize;
  // One read takes the flags and the three length bytes. field() reads a byte past what came back
  // as 0, so a cut-off file gives zero-length texts rather than a fault.
  const Bytes fields = package.ReadSome(StubSize + PackageFlagsAt, 4);
  const auto field = [&](size_t i) -> uint8_t { return i < fields.size() ? fields[i] : 0; };
  start.flags = field(0);
  HeaderSettings& s = start.settings;
  s.showRunCheckbox = start.flags & FlagShowRunCheckbox;
  s.offerSelection = start.flags & FlagOfferFileSelection;
  s.hideOverwrite = start.flags & FlagHideOverwriteChoice;
  // Any value under the mask other than the Always or Never pattern, including both bits set,
  // reads as Ask.
  const uint8_t overwrite = start.flags & FlagOverwriteMask;
  s.overwrite = overwrite == FlagOverwriteAlways ? Overwrite::Always
              : overwrite == FlagOverwriteNever  ? Overwrite::Never
                                              : Overwrite::Ask;
  const size_t lengths[3] = {field(1), field(2), field(3)};
  start.textBytes = lengths[0] + lengths[1] + lengths[2];
  // The texts are read from their start whatever their total, so lengths that overrun the block
  // read on into the bytes after it.
  uint64_t at = StubSize + PackageTextsAt;
  std::string* texts[3] = {&s.caption, &s.dir, &s.run};
  for (int i = 0; i < 3; ++i) {
    const Bytes text = package.ReadSome(at, lengths[i]);
    // Marked as cut short when a text comes back shorter than its length, and also when the length
    // bytes themselves were cut off.
    if (text.size() < lengths[i] || fields.size() < 4) start.textsCutShort = true;
    texts[i]->assign(text.begin(), text.end());
    at += lengths[i];
  }
  return start;
}

}  // namespace qelp
