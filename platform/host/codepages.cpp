// Conversions between UTF-8, UTF-16 and the ANSI code page, as kernel32
// makes them: Windows-1252 by default, Windows-1251 when a test wants a
// system whose code page is not 1252. Without WC_NO_BEST_FIT_CHARS the
// conversion to ANSI maps the fullwidth forms U+FF01-U+FF5E to their ASCII
// letters, as Windows' best-fit tables do, so a caller that forgets the flag
// can be caught turning a fullwidth solidus into a path separator.
#include "platform/host/host_internal.h"
#include "paths/utf8.h"

namespace host {
namespace {

// The characters of the bytes 0x80-0xFF. Bytes the code page leaves
// undefined map to the C1 control of the same value, as Windows maps them.
const uint16_t kWindows1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
const uint16_t kWindows1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

const uint16_t* ansiTable = kWindows1252;
UINT ansiCodePage = 1252;

// The byte of a character in the ANSI code page, or -1.
int AnsiByte(uint16_t c) {
  if (c < 0x80) return c;
  for (int i = 0; i < 128; ++i) {
    if (ansiTable[i] == c) return 0x80 + i;
  }
  return -1;
}

// Decodes one UTF-8 sequence at text[*at]; false for a malformed one
// (overlong, a surrogate, past U+10FFFF, cut short).
bool NextUtf8(const unsigned char* text, int count, int* at, uint32_t* c) {
  unsigned char lead = text[(*at)++];
  int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0) return false;
  uint32_t value = more == 0 ? lead : lead & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (*at >= count || (text[*at] & 0xC0) != 0x80) return false;
    value = value << 6 | (text[(*at)++] & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *c = value;
  return true;
}

// Stores a UTF-16 unit when there is room; counts it either way.
struct WideOut {
  LPWSTR to;
  int size;
  int count = 0;
  bool overflow = false;
  void Put(uint16_t unit) {
    if (size) {
      if (count >= size) {
        overflow = true;
        return;
      }
      to[count] = unit;
    }
    ++count;
  }
};

int Length(const char* text, int count) {
  if (count != -1) return count;
  int n = 0;
  while (text[n]) ++n;
  return n + 1;
}

int WideLength(LPCWSTR text, int count) {
  if (count != -1) return count;
  int n = 0;
  while (text[n]) ++n;
  return n + 1;
}

}  // namespace

void SetAnsiCodePage(int codePage) {
  ansiCodePage = codePage == 1251 ? 1251 : 1252;
  ansiTable = codePage == 1251 ? kWindows1251 : kWindows1252;
}

void internal::ResetCodePages() { SetAnsiCodePage(1252); }

}  // namespace host

UINT GetACP() { return host::ansiCodePage; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, LPWSTR wide, int wideSize) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int n = host::Length(text, count);
  host::WideOut out{wide, wideSize};
  for (int at = 0; at < n;) {
    if (codePage != CP_UTF8) {
      unsigned char b = bytes[at++];
      out.Put(b < 0x80 ? b : host::ansiTable[b - 0x80]);
      continue;
    }
    uint32_t c = 0;
    if (!host::NextUtf8(bytes, n, &at, &c)) {
      if (flags & MB_ERR_INVALID_CHARS) return 0;
      c = 0xFFFD;
    }
    if (c >= 0x10000) {
      out.Put(static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.Put(static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.Put(static_cast<uint16_t>(c));
    }
  }
  return out.overflow ? 0 : out.count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int count, LPSTR text, int size, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  int n = host::WideLength(wide, count);
  std::string out;
  bool usedDefault = false;
  for (int i = 0; i < n; ++i) {
    uint32_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    if (codePage == CP_UTF8) {
      AppendUtf8(out, c);
      continue;
    }
    if (!(flags & WC_NO_BEST_FIT_CHARS) && c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    int b = c <= 0xFFFF ? host::AnsiByte(static_cast<uint16_t>(c)) : -1;
    if (b < 0) {
      usedDefault = true;
      b = defaultChar ? static_cast<unsigned char>(*defaultChar) : '?';
    }
    out += static_cast<char>(b);
  }
  if (usedDefaultChar) *usedDefaultChar = usedDefault;
  if (size == 0) return static_cast<int>(out.size());
  if (static_cast<int>(out.size()) > size) return 0;
  for (size_t i = 0; i < out.size(); ++i) text[i] = out[i];
  return static_cast<int>(out.size());
}
