/*
 * Writes and reads the VERSIONINFO block tree. Building nests Block calls bottom up: each child is
 * complete with its own length, so a parent only pads and appends, and the root's value is the
 * 52-byte fixed part from Fixed. Reading goes the other way: BlockReader::At bounds each block
 * inside its parent, Children steps through siblings on 4-byte boundaries, and ReadVersionInfo
 * keeps the two version numbers and the strings under StringFileInfo. Text is UTF-8 outside the
 * resource and UTF-16 inside.
 */
#include "version_info.h"

#include "cp1252.h"

namespace qelp {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr size_t kFixedSize = 52;
constexpr uint32_t kAllFileFlags = 0x3F;
constexpr uint32_t kWindowsNt32 = 0x00040004;  // VOS_NT_WINDOWS32
constexpr uint32_t kApplication = 1;           // VFT_APP
constexpr uint16_t kBinary = 0, kText = 1;
constexpr char kStringTable[] = "040904E4";    // US English, Windows-1252
constexpr uint16_t kLanguage = 0x0409, kCodePage = 1252;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Text that is not valid UTF-8 becomes empty. Code points above U+FFFF become a surrogate pair,
// e.g. U+1F600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  for (char32_t c : DecodeUtf8(utf8).value_or(U"")) {
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      c = 0xDC00 + ((c - 0x10000) & 0x3FF);
    }
    out += static_cast<char16_t>(c);
  }
  return out;
}

// Joins a high surrogate with the low one right after it; any other unit, an unpaired surrogate
// included, passes on as a code point of its own.
std::string Utf8(const std::u16string& utf16) {
  std::u32string codePoints;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    codePoints += c;
  }
  return EncodeUtf8(codePoints);
}

void PutUtf16(Bytes& out, const std::u16string& text) {
  for (char16_t c : text) Put16(out, c);
  Put16(out, 0);
}

void Pad4(Bytes& out) { out.resize(Align4(out.size()), 0); }

// The length word is written as 0 and patched once the value and children are in; a block past
// 65535 bytes does not fit that word and fails. valueLength comes from the caller, in characters
// for text and in bytes otherwise.
Bytes Block(const std::string& key, uint16_t type, const Bytes& value, uint16_t valueLength,
            const std::vector<Bytes>& children = {}) {
  Bytes out;
  Put16(out, 0);  // the length, set below
  Put16(out, valueLength);
  Put16(out, type);
  PutUtf16(out, Utf16(key));
  Pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const Bytes& child : children) {
    Pad4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  if (out.size() > 0xFFFF) throw Failure("the version information is too long");
  out[0] = static_cast<uint8_t>(out.size());
  out[1] = static_cast<uint8_t>(out.size() >> 8);
  return out;
}

Bytes StringBlock(const std::string& key, const std::string& text) {
  Bytes value;
  const std::u16string utf16 = Utf16(text);
  PutUtf16(value, utf16);
  // Text counts in characters with its NUL: "1.0" has length 4 and an 8-byte value.
  return Block(key, kText, value, static_cast<uint16_t>(utf16.size() + 1));
}

Bytes Fixed(const VersionInfo& info) {
  Bytes out;
  Put32(out, kFixedSignature);
  Put32(out, kFixedStructVersion);
  for (const VersionNumbers* v : {&info.fileVersion, &info.productVersion}) {
    Put32(out, uint32_t{(*v)[0]} << 16 | (*v)[1]);
    Put32(out, uint32_t{(*v)[2]} << 16 | (*v)[3]);
  }
  Put32(out, kAllFileFlags);
  Put32(out, 0);  // flags: none of debug, pre-release, patched...
  Put32(out, kWindowsNt32);
  Put32(out, kApplication);
  Put32(out, 0);  // subtype
  Put32(out, 0);  // date
  Put32(out, 0);
  return out;
}

// ------------------------------------------------------------- reading

struct BlockView {
  std::u16string key;
  uint16_t type = 0;
  size_t valueAt = 0, valueBytes = 0;
  size_t childrenAt = 0, end = 0;
};

class BlockReader {
 public:
  explicit BlockReader(const Bytes& data) : d_(data) {}

  // Bounds the block at `at` by limit, its parent's end: its own length must cover the 6-byte head
  // and stay inside the parent, and its key and value must stay inside it.
  BlockView At(size_t at, size_t limit) const {
    if (at + 6 > limit) Fail("end inside a block");
    BlockView b;
    b.end = at + Get16(&d_[at]);
    const uint16_t valueLength = Get16(&d_[at + 2]);
    b.type = Get16(&d_[at + 4]);
    if (b.end > limit || b.end < at + 6) Fail("hold a block longer than its parent");
    size_t p = at + 6;
    for (;; p += 2) {
      if (p + 2 > b.end) Fail("hold a key without its end");
      const char16_t c = Get16(&d_[p]);
      if (c == 0) break;
      b.key += c;
    }
    b.valueAt = Align4(p + 2);
    // A text value's length counts UTF-16 units, so it doubles to bytes; a binary one is already
    // bytes.
    b.valueBytes = b.type == kText ? 2 * size_t{valueLength} : valueLength;
    if (b.valueAt + b.valueBytes > b.end) {
      // Some writers count a text's length in bytes; the text ends at its NUL anyway.
      if (b.type != kText || b.valueAt + valueLength > b.end) Fail("hold a value longer than its block");
      b.valueBytes = valueLength;
    }
    b.childrenAt = Align4(b.valueAt + b.valueBytes);
    return b;
  }

  // Siblings follow one another, each starting on 4 after the last one's end; a tail shorter than
  // a 6-byte head is left unread.
  std::vector<BlockView> Children(const BlockView& parent) const {
    std::vector<BlockView> children;
    // Each block is at least 6 bytes long, so the walk always moves on.
    for (size_t at = parent.childrenAt; at + 6 <= parent.end; at = Align4(children.back().end))
      children.push_back(At(at, parent.end));
    return children;
  }

  std::string Text(const BlockView& b) const {
    std::u16string text;
    // Stops at the first NUL or the value's end, whichever comes first.
    for (size_t p = b.valueAt; p + 2 <= b.valueAt + b.valueBytes && Get16(&d_[p]) != 0; p += 2) text += Get16(&d_[p]);
    return Utf8(text);
  }

  VersionNumbers Numbers(size_t at) const {
    const uint32_t high = Get32(&d_[at]), low = Get32(&d_[at + 4]);
    return {static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high), static_cast<uint16_t>(low >> 16),
            static_cast<uint16_t>(low)};
  }

  [[noreturn]] static void Fail(const std::string& why) {
    throw Failure("the stub's version information " + why);
  }

 private:
  const Bytes& d_;
};

}  // namespace

Bytes BuildVersionInfo(const VersionInfo& info) {
  std::vector<Bytes> strings;
  for (const auto& [key, text] : info.strings) strings.push_back(StringBlock(key, text));
  Bytes translation;
  Put16(translation, kLanguage);
  Put16(translation, kCodePage);
  const Bytes stringFileInfo = Block("StringFileInfo", kText, {}, 0, {Block(kStringTable, kText, {}, 0, strings)});
  const Bytes varFileInfo = Block("VarFileInfo", kText, {}, 0, {Block("Translation", kBinary, translation, 4)});
  return Block("VS_VERSION_INFO", kBinary, Fixed(info), kFixedSize, {stringFileInfo, varFileInfo});
}

VersionInfo ReadVersionInfo(const Bytes& resource) {
  const BlockReader reader(resource);
  const BlockView root = reader.At(0, resource.size());
  // The value must hold all 52 bytes and start with the fixed signature; the versions then sit 8
  // and 16 bytes in, after the signature and struct version.
  if (root.valueBytes < kFixedSize || Get32(&resource[root.valueAt]) != kFixedSignature)
    BlockReader::Fail("lacks its fixed part");
  VersionInfo info;
  info.fileVersion = reader.Numbers(root.valueAt + 8);
  info.productVersion = reader.Numbers(root.valueAt + 16);
  for (const BlockView& child : reader.Children(root)) {
    // VarFileInfo and any other child are skipped; every table under StringFileInfo is read,
    // whatever its language.
    if (child.key != u"StringFileInfo") continue;
    for (const BlockView& table : reader.Children(child)) {
      for (const BlockView& s : reader.Children(table)) info.strings.emplace_back(Utf8(s.key), reader.Text(s));
    }
  }
  return info;
}

std::optional<VersionNumbers> ParseVersionNumbers(std::string_view text, bool whole) {
  VersionNumbers numbers{};
  size_t at = 0, count = 0;
  while (count < numbers.size() && at < text.size() && text[at] >= '0' && text[at] <= '9') {
    uint32_t n = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && n <= 0xFFFF; ++at, ++digits)
      n = n * 10 + static_cast<uint32_t>(text[at] - '0');
    if (n > 0xFFFF) return std::nullopt;
    numbers[count++] = static_cast<uint16_t>(n);
    if (at + 1 < text.size() && text[at] == '.' && text[at + 1] >= '0' && text[at + 1] <= '9' && count < numbers.size())
      ++at;
    else
      break;
  }
  if (count == 0 || (whole && at != text.size())) return std::nullopt;
  return numbers;
}

std::string VersionNumbersInWords(const VersionNumbers& n) {
  return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
}

}  // namespace qelp
