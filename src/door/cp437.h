// Code page 437: the byte values the game's texts and screens are written in,
// and their Unicode forms for terminals that speak UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph a PC shows for `code`, for every code (0x00 and 0xFF blank:
// U+0020 and U+00A0; 0x01..0x1F and 0x7F their graphic glyphs).
char32_t Cp437GlyphToUnicode(uint8_t code);
// As a byte stream: controls 0x00..0x1F and 0x7F stay themselves (they are
// terminal controls), every other code becomes its glyph.
char32_t Cp437ToUnicode(uint8_t code);
// Appends the UTF-8 form of `cp`; invalid code points (surrogates, above
// U+10FFFF) become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
// Translates a CP437 byte stream to UTF-8; controls pass unchanged, so
// escape sequences survive.
std::string Cp437ToUtf8(std::string_view bytes);
