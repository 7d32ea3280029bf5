/*
 * Checks the two ways a code page 437 byte becomes Unicode, as a glyph for every code or as stream
 * text that leaves controls alone, and the UTF-8 bytes made from the result.
 */
#include "door/cp437.h"

#include <gtest/gtest.h>

#include <set>

TEST(Cp437, GlyphTable) {
    struct Case {
        uint8_t code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x1B, 0x2190}, {0x41, U'A'},   {0x7F, 0x2302},
        {0x80, 0x00C7}, {0xB0, 0x2591}, {0xC4, 0x2500}, {0xCD, 0x2550}, {0xDB, 0x2588},
        {0xEA, 0x03A9}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437GlyphToUnicode(c.code), c.glyph) << "code " << int(c.code);
    }
}

TEST(Cp437, ControlsStayControlsInAStream) {
    for (int code = 0; code < 0x20; ++code)
        EXPECT_EQ(Cp437ToUnicode(code), char32_t(code));
    // As a glyph 0x7F is U+2302, but in a stream it stays a control.
    EXPECT_EQ(Cp437ToUnicode(0x7F), char32_t(0x7F));
    EXPECT_EQ(Cp437ToUnicode(0xC4), char32_t(0x2500));
}

TEST(Cp437, GlyphsAreDistinctApartFromTheTwoBlanks) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code)
        seen.insert(Cp437GlyphToUnicode(code));
    // 0x00 and 0x20 share U+0020; every other code has its own glyph.
    EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, Utf8Encoding) {
    std::string out;
    AppendUtf8(out, U'A');
    AppendUtf8(out, 0x00A0);
    AppendUtf8(out, 0x2500);
    AppendUtf8(out, 0x1F600);
    AppendUtf8(out, 0xD800);  // surrogate: replaced
    EXPECT_EQ(out, "A\xC2\xA0\xE2\x94\x80\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(Cp437, StreamKeepsEscapeSequences) {
    // The escape and line-end bytes have to pass unchanged, or the terminal would show them as
    // glyphs instead of obeying them; 0xC4 grows to the three bytes of U+2500.
    const std::string in = "\x1b[1;37;44m\xC4\xEA\r\n\x1b[2J\x1b[H";
    EXPECT_EQ(Cp437ToUtf8(in), "\x1b[1;37;44m\xE2\x94\x80\xCE\xA9\r\n\x1b[2J\x1b[H");
    EXPECT_EQ(Cp437ToUtf8("plain ascii"), "plain ascii");
}
