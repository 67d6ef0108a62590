// Text conversion between the UTF-8 of the command line and the file
// system and the 8-bit Windows-1252 that the stub passes to the ANSI calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelp {

// Empty when `utf8` is not valid UTF-8 or holds a character without a
// Windows-1252 byte; `problem` then says which character. A Latin letter
// written decomposed (a base letter and a combining mark, as macOS writes
// names) becomes its precomposed Windows-1252 letter.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8, std::string* problem = nullptr);

// Always succeeds; the five bytes Windows-1252 leaves undefined become
// the C1 code points of the same value, as Windows maps them.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Names in ZIP archives without the UTF-8 flag are in code page 437,
// or in what the writer's machine used: the code pages --zip-codepage takes.
enum class CodePage { k437, k850, k1252, kUtf8 };
std::string Cp437ToUtf8(std::string_view cp437);
// `text` read in `page`, as UTF-8 (UTF-8 text is returned as it is).
std::string ToUtf8(std::string_view text, CodePage page);
// "437", "850", "1252" or "utf-8"; empty for anything else.
std::optional<CodePage> CodePageNamed(std::string_view name);
// "code page 850", "Windows-1252", "UTF-8".
std::string CodePageInWords(CodePage page);

// Empty when not valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8);

std::string EncodeUtf8(std::u32string_view codePoints);

// For comparing names the way Windows file systems do: without regard
// to the case of letters.
std::string FoldCaseCp1252(std::string_view cp1252);

// For showing any text on a terminal: control characters (C0, DEL and
// C1) and bytes that are no UTF-8 become \xNN, so that no name can move
// the cursor or start a line of its own. Escaping twice changes nothing.
std::string Printable(std::string_view text);

}  // namespace qelp
