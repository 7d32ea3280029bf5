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

// The CP437 code 0x80..0xFF whose glyph is `cp`; 0 when CP437 has none there
// (the glyphs of the control codes 0x00..0x1F and 0x7F are not given back).
uint8_t UnicodeToCp437(char32_t cp);

// UTF-8 typed by a caller, turned back into CP437 as it arrives; a character
// split between two reads is held until its last byte comes.
struct Utf8Decoder {
    char32_t code_point = 0;
    char32_t smallest = 0;  // the least code point of the sequence's length
    int needed = 0;         // continuation bytes still to come
};
// Appends to `out` what `bytes` hold in CP437: ASCII as it is (controls and
// escape sequences too), a character CP437 has as its code. Characters it
// lacks and malformed bytes (a stray continuation, a sequence cut short, an
// overlong form, a surrogate, above U+10FFFF) are dropped.
void DecodeUtf8ToCp437(Utf8Decoder& decoder, std::string_view bytes, std::string& out);
