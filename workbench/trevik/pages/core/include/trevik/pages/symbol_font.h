#pragma once
// The 8-bit characters of formatted text as Unicode: bytes of the "Symbol"
// face through Adobe's Symbol encoding (0x61 alpha, 0xD6 the radical sign,
// 0xF2 the integral), bytes of every other face through the ANSI code page
// (Windows-1252).  The records keep the bytes; only drawing and the text
// editor see the Unicode characters.

#include <cstdint>
#include <string>

namespace trevik {

// U+FFFD for a byte the encoding leaves undefined.
char32_t SymbolToUnicode(std::uint8_t byte);
char32_t AnsiToUnicode(std::uint8_t byte);
// The byte of a character in the encoding; -1 when it has none.
int UnicodeToSymbol(char32_t character);
int UnicodeToAnsi(char32_t character);

}  // namespace trevik
