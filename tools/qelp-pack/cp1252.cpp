// Windows-1252 as Microsoft publishes it (bestfit1252.txt without the best
// fits): 0xA0 to 0xFF equal Latin-1, 0x80 to 0x9F hold the table below,
// and 0x81, 0x8D, 0x8F, 0x90, 0x9D have no character.
#include "cp1252.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "archive/package_format.h"
#include "paths/utf8.h"

namespace qelp {
namespace {

// Indexed by the byte minus 0x80. A zero entry marks a byte without a character: Cp1252Byte skips
// it, and Cp1252ToUtf8 falls back to the byte's own value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// Indexed by the byte minus 0x80, for bytes 0x80 to 0xFF. ToUtf8 uses it for CodePage::k437, and
// Cp437ToUtf8 reaches it through ToUtf8.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 850 (DOS Latin-1), which Western European DOS and Windows
// archivers wrote names in; it shares the lower half and many letters
// with 437.
constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// The letters Windows-1252 holds precomposed, as a base letter and one
// combining mark: their canonical decompositions (Unicode's), which macOS
// writes in file names (NFD). Ordered by mark.
struct Composition {
  // A plain char holding an ASCII letter; ComposeLatin casts it through uint8_t before comparing
  // it with a code point.
  char base;
  char16_t mark;
  char16_t composed;
};
// ComposeLatin scans this with find_if for the pair of the previous output character and a mark. A
// pair not listed here is left decomposed, for Cp1252Byte to judge.
constexpr Composition kCompositions[] = {
    {'A', 0x300, 0x00C0}, {'E', 0x300, 0x00C8}, {'I', 0x300, 0x00CC}, {'O', 0x300, 0x00D2},
    {'U', 0x300, 0x00D9}, {'a', 0x300, 0x00E0}, {'e', 0x300, 0x00E8}, {'i', 0x300, 0x00EC},
    {'o', 0x300, 0x00F2}, {'u', 0x300, 0x00F9}, {'A', 0x301, 0x00C1}, {'E', 0x301, 0x00C9},
    {'I', 0x301, 0x00CD}, {'O', 0x301, 0x00D3}, {'U', 0x301, 0x00DA}, {'Y', 0x301, 0x00DD},
    {'a', 0x301, 0x00E1}, {'e', 0x301, 0x00E9}, {'i', 0x301, 0x00ED}, {'o', 0x301, 0x00F3},
    {'u', 0x301, 0x00FA}, {'y', 0x301, 0x00FD}, {'A', 0x302, 0x00C2}, {'E', 0x302, 0x00CA},
    {'I', 0x302, 0x00CE}, {'O', 0x302, 0x00D4}, {'U', 0x302, 0x00DB}, {'a', 0x302, 0x00E2},
    {'e', 0x302, 0x00EA}, {'i', 0x302, 0x00EE}, {'o', 0x302, 0x00F4}, {'u', 0x302, 0x00FB},
    {'A', 0x303, 0x00C3}, {'N', 0x303, 0x00D1}, {'O', 0x303, 0x00D5}, {'a', 0x303, 0x00E3},
    {'n', 0x303, 0x00F1}, {'o', 0x303, 0x00F5}, {'A', 0x308, 0x00C4}, {'E', 0x308, 0x00CB},
    {'I', 0x308, 0x00CF}, {'O', 0x308, 0x00D6}, {'U', 0x308, 0x00DC}, {'Y', 0x308, 0x0178},
    {'a', 0x308, 0x00E4}, {'e', 0x308, 0x00EB}, {'i', 0x308, 0x00EF}, {'o', 0x308, 0x00F6},
    {'u', 0x308, 0x00FC}, {'y', 0x308, 0x00FF}, {'A', 0x30A, 0x00C5}, {'a', 0x30A, 0x00E5},
    {'S', 0x30C, 0x0160}, {'Z', 0x30C, 0x017D}, {'s', 0x30C, 0x0161}, {'z', 0x30C, 0x017E},
    {'C', 0x327, 0x00C7}, {'c', 0x327, 0x00E7},
};

// Only the block U+0300 to U+036F counts; a mark outside it is never tried for composition.
bool IsCombiningMark(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// "U" followed by U+0308 as "Ü", wherever Windows-1252 has the letter.
std::u32string ComposeLatin(const std::u32string& in) {
  // Composition replaces out.back() in place, so a mark joins only the character directly before
  // it. For example, 'e' U+0301 becomes U+00E9, but 'e' U+0301 U+0301 becomes U+00E9 U+0301, since
  // no table base is a composed letter. A mark at the very start stays as it is.
  std::u32string out;
  for (char32_t c : in) {
    if (IsCombiningMark(c) && !out.empty()) {
      const auto found = std::find_if(std::begin(kCompositions), std::end(kCompositions), [&](const Composition& k) {
        return static_cast<char32_t>(static_cast<uint8_t>(k.base)) == out.back() && k.mark == c;
      });
      if (found != std::end(kCompositions)) {
        out.back() = found->composed;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// ASCII and 0xA0 to 0xFF map to the byte of the same value, so U+00E9 gives 0xE9. Any other code
// point needs an entry in the 32-entry table, and its byte is 0x80 plus the index.
std::optional<uint8_t> Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

// Gives, for example, "'é' (U+00E9)". %04X pads to at least four digits, so code points past
// U+FFFF print five or six; hex has room for that.
std::string CodePointName(char32_t c) {
  std::string utf8;
  AppendUtf8(utf8, c);
  char hex[16];
  snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return "'" + utf8 + "' (" + hex + ")";
}

// The length of the UTF-8 sequence at the start of `utf8` and its code
// point, or 0 when no valid sequence starts there.
size_t DecodeOne(std::string_view utf8, char32_t* out) {
  // Precondition: `utf8` is not empty, since byte 0 is read unchecked; both callers pass substr(i)
  // with i below the size.
  const uint8_t b = static_cast<uint8_t>(utf8[0]);
  // The lead byte gives the count of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
  // two, 11110xxx three. A continuation byte (10xxxxxx) or 0xF8 and up gives -1.
  const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  // extra not below the size means the sequence is cut off at the end of the text.
  if (extra < 0 || static_cast<size_t>(extra) >= utf8.size()) return 0;
  // 0x3F >> extra keeps 5, 4 or 3 payload bits of the lead byte for 1, 2 or 3 continuation bytes.
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const uint8_t t = static_cast<uint8_t>(utf8[k]);
    if ((t & 0xC0) != 0x80) return 0;
    c = c << 6 | (t & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // For example, C0 80 decodes to 0, below kMin[1] = 0x80, so this overlong form is rejected. ED
  // A0 80 gives U+D800, a surrogate. F4 90 80 80 gives 0x110000.
  if (c < kMin[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
  *out = c;
  return extra + 1;
}

}  // namespace

// All or nothing: one bad sequence anywhere gives empty, with no partial result. Empty input gives
// an empty string, not empty.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c;
    const size_t n = DecodeOne(utf8.substr(i), &c);
    if (n == 0) return std::nullopt;
    out += c;
    i += n;
  }
  return out;
}

// Decodes, composes, then maps; it stops at the first character without a byte and reports only
// that one. `problem` may be null.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8, std::string* problem) {
  const auto decoded = DecodeUtf8(utf8);
  if (!decoded) {
    if (problem) *problem = "is not valid UTF-8";
    return std::nullopt;
  }
  std::string out;
  for (char32_t c : ComposeLatin(*decoded)) {
    const auto b = Cp1252Byte(c);
    if (!b) {
      if (problem) *problem = "holds " + CodePointName(c) + ", which Windows-1252 cannot represent";
      return std::nullopt;
    }
    out += static_cast<char>(*b);
  }
  return out;
}

// Bytes outside 0x80 to 0x9F become the code point of the same value. Inside that range the table
// is used, and a zero entry falls back to the byte's value.
std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  for (char ch : cp1252) {
    const uint8_t b = static_cast<uint8_t>(ch);
    const char32_t high = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : 0;
    AppendUtf8(out, high != 0 ? high : b);
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) { return ToUtf8(cp437, CodePage::k437); }

// Bytes below 0x80 pass through as ASCII for 437 and 850. UTF-8 text is copied without being
// checked.
std::string ToUtf8(std::string_view text, CodePage page) {
  if (page == CodePage::kUtf8) return std::string(text);
  if (page == CodePage::k1252) return Cp1252ToUtf8(text);
  const char16_t* high = page == CodePage::k850 ? kCp850High : kCp437High;
  std::string out;
  for (char ch : text) {
    const uint8_t b = static_cast<uint8_t>(ch);
    AppendUtf8(out, b < 0x80 ? b : high[b - 0x80]);
  }
  return out;
}

// No checking here; each code point goes to AppendUtf8 as it is.
std::string EncodeUtf8(std::u32string_view codePoints) {
  std::string out;
  for (char32_t c : codePoints) AppendUtf8(out, c);
  return out;
}

// Exact, case-sensitive matches only: "utf8", "Utf-8" or "cp850" give empty.
std::optional<CodePage> CodePageNamed(std::string_view name) {
  if (name == "437") return CodePage::k437;
  if (name == "850") return CodePage::k850;
  if (name == "1252") return CodePage::k1252;
  if (name == "utf-8" || name == "UTF-8") return CodePage::kUtf8;
  return std::nullopt;
}

std::string CodePageInWords(CodePage page) {
  switch (page) {
    case CodePage::k437: return "code page 437";
    case CodePage::k850: return "code page 850";
    case CodePage::k1252: return "Windows-1252";
    case CodePage::kUtf8: return "UTF-8";
  }
  // Reached only for a value outside the four enumerators.
  return {};
}

// Byte by byte through FoldUpperCp1252, so the length is kept. The input must already be
// Windows-1252, not UTF-8.
std::string FoldCaseCp1252(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& ch : out) ch = static_cast<char>(FoldUpperCp1252(static_cast<uint8_t>(ch)));
  return out;
}

// For example, "a\nb" becomes "a\x0Ab". A lone 0xFF becomes "\xFF". A C1 character written as two
// UTF-8 bytes (C2 85) becomes one escape of its code point, "\x85".
std::string Printable(std::string_view text) {
  std::string out;
  const auto escape = [&out](unsigned value) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02X", value);
    out += hex;
  };
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    const size_t n = DecodeOne(text.substr(i), &c);
    if (n == 0) {
      // Stepping one byte lets decoding resume at the next byte, so one bad byte costs only its
      // own escape.
      escape(static_cast<uint8_t>(text[i]));  // a byte that is no UTF-8
      i += 1;
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) escape(static_cast<unsigned>(c));
    else out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace qelp
