// Windows-1252 conversion and the rules for entry names.
#include <gtest/gtest.h>

#include "cp1252.h"
#include "names.h"

namespace qelp {
namespace {

TEST(Cp1252, FromUtf8) {
  struct Case {
    const char* utf8;
    const char* cp1252;  // nullptr: refused
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"", ""},
      {"\xC3\x84rger \xC3\x9F\xC3\xBF", "\xC4rger \xDF\xFF"},      // Ä ß ÿ: Latin-1 half
      {"\xE2\x82\xAC \xE2\x80\x9E\xE2\x80\x9C", "\x80 \x84\x93"},  // € „ “: the 0x80 row
      {"\xC5\xA0\xC5\x92\xC5\xB8", "\x8A\x8C\x9F"},                // Š Œ Ÿ
      {"\xC2\xA0", "\xA0"},                                        // no-break space
      {"\xCE\xA9", nullptr},                                       // Ω: not in the code page
      {"\xC2\x81", nullptr},                                       // U+0081: 0x81 is undefined
      {"\xE4\xB8\xAD", nullptr},                                   // 中
      {"\xF0\x9F\x98\x80", nullptr},                               // an emoji
      {"\xC4", nullptr},                                           // a lone Latin-1 byte is no UTF-8
      {"\xC0\x80", nullptr},                                       // overlong NUL
      {"\xED\xA0\x80", nullptr},                                   // a surrogate
      {"\xE2\x82", nullptr},                                       // cut short
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto out = Utf8ToCp1252(c.utf8, &problem);
    if (c.cp1252 == nullptr) {
      EXPECT_FALSE(out) << c.utf8;
      EXPECT_FALSE(problem.empty()) << c.utf8;
    } else {
      EXPECT_TRUE(out) << c.utf8 << ": " << problem;
      if (!out) continue;
      EXPECT_EQ(*out, c.cp1252);
      EXPECT_EQ(Cp1252ToUtf8(*out), c.utf8);
    }
  }
}

TEST(Cp1252, RefusalNamesTheCharacter) {
  std::string problem;
  Utf8ToCp1252("a\xCE\xA9", &problem);
  EXPECT_NE(problem.find("U+03A9"), std::string::npos) << problem;
}

TEST(Cp1252, EveryDefinedByteSurvivesTheRoundTrip) {
  for (int b = 1; b < 256; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    const std::string one(1, static_cast<char>(b));
    const auto back = Utf8ToCp1252(Cp1252ToUtf8(one));
    EXPECT_EQ(back.value_or("(refused)"), one) << "byte " << b;
  }
}

// Names as macOS writes them: a base letter, then a combining mark.
TEST(Cp1252, DecomposedLettersAreComposedFirst) {
  struct Case {
    const char* utf8;
    const char* cp1252;  // nullptr: refused
  } cases[] = {
      {"U\xCC\x88" "bersicht", "\xDC" "bersicht"},         // U + diaeresis: Ü
      {"a\xCC\x80 c\xCC\xA7 n\xCC\x83 A\xCC\x8A", "\xE0 \xE7 \xF1 \xC5"},  // grave, cedilla, tilde, ring
      {"S\xCC\x8C z\xCC\x8C Y\xCC\x88", "\x8A \x9E \x9F"},  // caron and diaeresis into the 0x80 row
      {"y\xCC\x81y\xCC\x88", "\xFD\xFF"},                // two in a row
      {"\xC3\x9C" "ber", "\xDC" "ber"},                      // precomposed already
      {"x\xCC\x88", nullptr},                                // no x with diaeresis in the code page
      {"\xCC\x88" "a", nullptr},                              // a mark with no letter before it
      {"o\xCC\x88\xCC\x88", nullptr},                        // one mark too many
  };
  for (const Case& c : cases) {
    std::string problem;
    const auto out = Utf8ToCp1252(c.utf8, &problem);
    if (c.cp1252 == nullptr) {
      EXPECT_FALSE(out) << c.utf8;
      EXPECT_NE(problem.find("U+0308"), std::string::npos) << c.utf8 << ": " << problem;
    } else {
      EXPECT_EQ(out.value_or("(refused: " + problem + ")"), c.cp1252) << c.utf8;
    }
  }
}

TEST(CodePages, TheHighHalfOfEach) {
  struct Case {
    const char* bytes;
    CodePage page;
    const char* utf8;
  } cases[] = {
      {"\x8E\x99\x9A\xE1", CodePage::k437, "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F"},  // ÄÖÜß
      {"\xFF", CodePage::k437, "\xC2\xA0"},
      {"\x9D" "rsted", CodePage::k437, "\xC2\xA5" "rsted"},  // ¥: what 437 makes of a CP850 Ø
      {"\x9D" "rsted", CodePage::k850, "\xC3\x98" "rsted"},  // Ø
      {"\x8E\x9B\xB7\xD5", CodePage::k850, "\xC3\x84\xC3\xB8\xC3\x80\xC4\xB1"},  // Ä ø À ı
      {"\xD8l", CodePage::k1252, "\xC3\x98l"},
      {"\xC3\x98l", CodePage::kUtf8, "\xC3\x98l"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.bytes, c.page), c.utf8) << c.bytes;
  EXPECT_EQ(Cp437ToUtf8("\x9D"), ToUtf8("\x9D", CodePage::k437));
  EXPECT_EQ(CodePageNamed("850"), CodePage::k850);
  EXPECT_EQ(CodePageNamed("utf-8"), CodePage::kUtf8);
  EXPECT_FALSE(CodePageNamed("cp850"));
}

TEST(Cp1252, FoldCaseAsWindowsCompares) {
  EXPECT_EQ(FoldCaseCp1252("ABC\xC4\xD6\xDC\x8A\x9F"), FoldCaseCp1252("abc\xE4\xF6\xFC\x9A\xFF"));
  EXPECT_NE(FoldCaseCp1252("\xD7"), FoldCaseCp1252("\xF7"));  // × and ÷ are no letters
}

TEST(Printable, EscapesWhatATerminalWouldObey) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "a/b.txt", "a/b.txt"},
      {"letters outside ASCII stay", "\xC3\x84rger \xE2\x82\xAC", "\xC3\x84rger \xE2\x82\xAC"},
      {"escape sequence", "a\x1B[2Jb", "a\\x1B[2Jb"},
      {"newline and carriage return", "x\ny\rz", "x\\x0Ay\\x0Dz"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"C1 control: the one-byte CSI", "a\xC2\x9B" "2J", "a\\x9B" "2J"},
      {"a byte that is no UTF-8, and its neighbours kept", "in/\xC4.txt", "in/\\xC4.txt"},
      {"a cut sequence", "a\xE2\x82", "a\\xE2\\x82"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"escaped text stays as it is", "a\\x1B", "a\\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.name;
}

TEST(Names, SafeAndUnsafe) {
  struct Case {
    std::string name;
    const char* problem;  // a part of the reason; "" for a safe name
  } cases[] = {
      {"a.txt", ""},
      {"dir/sub/file.txt", ""},
      {"dir\\sub\\file.txt", ""},
      {"..a/b..c", ""},
      {"CONTENT.txt", ""},
      {"COM10", ""},
      {"console/x", ""},
      {std::string(255, 'n'), ""},
      {"", "is empty"},
      {std::string(256, 'n'), "256 bytes long"},
      {std::string("a\0b", 3), "NUL byte"},
      {"dir/", "directory entry"},
      {"dir\\", "directory entry"},
      {"/etc/passwd", "absolute path"},
      {"\\Windows\\x", "absolute path"},
      {"C:x.txt", "drive"},
      {"c:/x.txt", "drive"},
      {"ab:c", "colon"},
      {"file.txt:stream", "colon"},
      {"../x", "'..'"},
      {"a/../../x", "'..'"},
      {"a\\..\\x", "'..'"},
      {"./a/./b", ""},
      {"a/.", "ends in a '.' component"},
      {"a//b", "empty path component"},
      {"CON", "device CON"},
      {"nul.txt", "device nul"},
      {"dir/Aux.tar.gz", "device Aux"},
      {"COM1", "device COM1"},
      {"lpt9.log", "device lpt9"},
      {"LPT1 .txt", "device LPT1"},
      {"COM\xB9", "device"},  // COM¹
      {"PRN", "device PRN"},
      {"CONIN$", "device CONIN$"},
      {"a\x01z", "control character"},
      {"what?", "'?'"},
      {"a|b", "'|'"},
      {"<x>", "'<'"},
      {"quote\"d", "'\"'"},
      {"star*", "'*'"},
      {"trailing.", "dot or a space"},
      {"dir /x", "dot or a space"},
      {"...", "dot or a space"},
  };
  for (const Case& c : cases) {
    const std::string problem = NameProblem(c.name);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << " gave '" << problem << "'";
    }
  }
}

TEST(Names, ClashesIgnoreCaseAndSeparator) {
  struct Case {
    std::vector<std::string> names;
    std::string clash;  // the earlier name the last one clashes with
  } cases[] = {
      {{"a.txt", "b.txt"}, ""},
      {{"a.txt", "A.TXT"}, "a.txt"},
      {{"\xC4rger", "\xE4RGER"}, "\xC4rger"},
      {{"dir/a", "DIR\\A"}, "dir/a"},
      {{"dir/a", "dir/b", "Dir"}, "dir/a"},    // a file where a folder must be
      {{"x", "X/y"}, "x"},                     // a folder where a file is
      {{"a/b/c", "a/b"}, "a/b/c"},
      {{"a/b", "ab"}, ""},
  };
  for (const Case& c : cases) {
    NameClashes clashes;
    std::string last;
    for (const std::string& n : c.names) last = clashes.Add(n);
    EXPECT_EQ(last, c.clash) << c.names.back();
  }
}

}  // namespace
}  // namespace qelp
