/*
 * Checks the conversions between CP437 bytes, Unicode code points and UTF-8 in both directions. A
 * low code has two readings: 0x1B is an arrow in the glyph table but stays ESC in a stream, so
 * that terminal sequences survive. On the way back, typed UTF-8 passes through a Utf8Decoder,
 * which holds an unfinished character until the next read.
 */
#include "door/cp437.h"

#include <gtest/gtest.h>

#include <set>

// 0xEA is the Greek omega U+03A9 and 0xE1 the sharp s U+00DF. The ohm sign and beta are accepted
// only when typed, as look-alikes.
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
        // The cast prints the code as a number; a uint8_t would print as a character.
        EXPECT_EQ(Cp437GlyphToUnicode(c.code), c.glyph) << "code " << int(c.code);
    }
}

TEST(Cp437, ControlsStayControlsInAStream) {
    for (int code = 0; code < 0x20; ++code)
        EXPECT_EQ(Cp437ToUnicode(code), char32_t(code));
    EXPECT_EQ(Cp437ToUnicode(0x7F), char32_t(0x7F));
    EXPECT_EQ(Cp437ToUnicode(0xC4), char32_t(0x2500));
}

TEST(Cp437, GlyphsAreDistinctApartFromTheTwoBlanks) {
    std::set<char32_t> seen;
    // An int, because a uint8_t would wrap to 0 and never reach 256.
    for (int code = 0; code < 256; ++code)
        seen.insert(Cp437GlyphToUnicode(code));
    // 0x00 and 0x20 share U+0020; every other code has its own glyph.
    EXPECT_EQ(seen.size(), 255u);
}

// The code points take one, two, three and four bytes in turn. The surrogate comes out as U+FFFD,
// the bytes EF BF BD.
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
    // Only 0xC4 and 0xEA change, to U+2500 and U+03A9; the ESC, CR and LF bytes must pass as they
    // are.
    const std::string in = "\x1b[1;37;44m\xC4\xEA\r\n\x1b[2J\x1b[H";
    EXPECT_EQ(Cp437ToUtf8(in), "\x1b[1;37;44m\xE2\x94\x80\xCE\xA9\r\n\x1b[2J\x1b[H");
    EXPECT_EQ(Cp437ToUtf8("plain ascii"), "plain ascii");
}

TEST(Cp437, EveryGlyphAbove0x7FComesBack) {
    // 0 from UnicodeToCp437 means no code. It is also the answer for 'A', so ASCII has to be
    // handled before asking.
    for (int code = 0x80; code <= 0xFF; ++code) {
        EXPECT_EQ(UnicodeToCp437(Cp437GlyphToUnicode(static_cast<uint8_t>(code))), code)
            << "code " << code;
    }
    // The glyphs of control codes stay out; so does what CP437 lacks.
    for (char32_t cp : {char32_t{0x263A}, char32_t{0x2302}, char32_t{0x20AC}, char32_t{'A'}})
        EXPECT_EQ(UnicodeToCp437(cp), 0) << std::hex << uint32_t(cp);
}

// What a UTF-8 terminal types, in CP437, however the bytes are split into reads.
TEST(Cp437, TypedUtf8BecomesCp437) {
    // A broken sequence is dropped, but the byte that breaks it is still read: in E2 C3 AB the E2
    // goes and C3 AB gives 0x89.
    struct Case {
        const char* what;
        std::string typed;
        std::string cp437;
    } cases[] = {
        {"ASCII, controls and escape sequences", "Jane\r\x1b[A\b\x7f", "Jane\r\x1b[A\b\x7f"},
        {"letters and signs CP437 has", "Zo\xC3\xAB \xC2\xAB\xCE\xA9\xC2\xBB \xC3\x9Cnter",
         "Zo\x89 \xAE\xEA\xAF \x9Anter"},
        {"box lines, blocks, a non-breaking blank", "\xE2\x94\x80\xE2\x96\x88\xC2\xA0",
         "\xC4\xDB\xFF"},
        {"beta, ohm and summation as their look-alikes", "\xCE\xB2\xE2\x84\xA6\xE2\x88\x91",
         "\xE1\xEA\xE4"},
        {"characters CP437 lacks",
         "a\xE2\x82\xAC"
         "b\xF0\x9F\x98\x80"
         "c\xC5\x81"
         "d",
         "abcd"},
        {"glyphs of control codes", "\xE2\x98\xBA\xE2\x8C\x82x", "x"},
        {"stray continuation bytes",
         "\x80"
         "a\xBF",
         "a"},
        {"a sequence cut short by ASCII",
         "\xC3"
         "a\xE2\x94"
         "b\xF0\x9F\x98\r",
         "ab\r"},
        {"a sequence cut short by a new one", "\xE2\xC3\xAB", "\x89"},
        {"overlong forms",
         "\xC0\xAE\xC1\x81\xE0\x80\xAE\xF0\x80\x80\xAE"
         "x",
         "x"},
        {"surrogates and beyond U+10FFFF", "\xED\xA0\x80\xF4\x90\x80\x80\xF7\xBF\xBF\xBFy", "y"},
        {"bytes no UTF-8 holds", "\xF8\x88\x80\x80\x80\xFE\xFFz", "z"},
        {"CP437 itself is no UTF-8", "Zo\x89", "Zo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Utf8Decoder whole;
        std::string out;
        DecodeUtf8ToCp437(whole, c.typed, out);
        EXPECT_EQ(out, c.cp437);
        for (size_t step = 1; step <= 3; ++step) {
            // One decoder for all reads of a run, and a new one for each step size. In reads of
            // three, "Zo\xC3\xAB" is cut after the C3, which the decoder must keep until the AB
            // arrives.
            Utf8Decoder pieces;
            std::string split;
            for (size_t at = 0; at < c.typed.size(); at += step)
                DecodeUtf8ToCp437(pieces, std::string_view(c.typed).substr(at, step), split);
            EXPECT_EQ(split, c.cp437) << "reads of " << step;
        }
    }
}
