/*
 * Drives the door's output functions and compares, byte for byte, what reaches the caller's side.
 * Most tests build a DoorPeer, act on its door and then read Received(), which hands over what has
 * arrived since the last read, so setup bytes must be drained before the operation under test. The
 * compact-output tests depend on what the door remembers about the line's colour and cursor, which
 * is why they use a fresh peer for each case. The last test compares two rendered screens instead,
 * since different bytes may draw the same picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "door/door.h"
#include "door_peer.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

TEST(DoorOutput, SequencesWithAndWithoutAnsi) {
    struct Case {
        const char* what;
        std::function<void(DoorSession&)> op;
        std::string ansi;
        std::string plain;
    };
    // Bars pair up from the left, so in "a||b|||c|" the first two of the three bars become CR LF
    // and the third is printed, as is the single one at the end. DoorWriteChar never pairs them.
    // Colour numbers have red and blue swapped against ANSI: 1 is sent as 34 or 44, 4 as 31 or 41,
    // 6 as 33, while 2, 5 and 7 keep their digit. DoorGotoXY takes the column first, but the
    // sequence carries the row first.
    const Case cases[] = {
        {"bars", [](DoorSession& d) { DoorWrite(d, "a||b|||c|"); }, "a\r\nb\r\n|c|",
         "a\r\nb\r\n|c|"},
        {"char", [](DoorSession& d) { DoorWriteChar(d, '|'), DoorWriteChar(d, '|'); }, "||", "||"},
        {"goto", [](DoorSession& d) { DoorGotoXY(d, 5, 10); }, "\x1b[10;5H", ""},
        {"clear", [](DoorSession& d) { DoorClearScreen(d); }, "\x1b[2J\x1b[H", "\f"},
        {"eol", [](DoorSession& d) { DoorClearToEol(d); }, "\x1b[K", ""},
        {"white on blue", [](DoorSession& d) { DoorSetColor(d, 0, 1, 7, 1); }, "\x1b[0;1;37;44m",
         ""},
        {"blue on red", [](DoorSession& d) { DoorSetColor(d, 5, 0, 1, 4); }, "\x1b[5;0;34;41m", ""},
        {"brown on cyan", [](DoorSession& d) { DoorSetColor(d, 0, 0, 6, 3); }, "\x1b[0;0;33;46m",
         ""},
        {"magenta on green", [](DoorSession& d) { DoorSetColor(d, 0, 1, 5, 2); }, "\x1b[0;1;35;42m",
         ""},
    };
    for (const Case& c : cases) {
        for (bool ansi : {true, false}) {
            DoorPeer peer(ansi);
            c.op(peer.door);
            EXPECT_EQ(peer.Received(), ansi ? c.ansi : c.plain) << c.what << " ansi " << ansi;
        }
    }
}

// High bytes are read as code page 437: 0xC4 becomes U+2500, 0xEA U+03A9 and 0xDB U+2588. The
// escape sequence between them must pass unchanged and the double bar must still become CR LF.
TEST(DoorOutput, Utf8TranslationKeepsControls) {
    DoorPeer peer;
    peer.door.link.utf8 = true;
    DoorWrite(peer.door, "\xc4\x1b[1m\xea||");
    DoorWriteChar(peer.door, 0xDB);
    EXPECT_EQ(peer.Received(), "\xe2\x94\x80\x1b[1m\xce\xa9\r\n\xe2\x96\x88");
}

TEST(DoorOutput, Utf8ChosenAtStart) {
    struct Case {
        bool local;
        bool requested;
        const char* lc_all;
        const char* lang;
        bool utf8;
    };
    // A null means the variable is unset. The environment counts only for a local session, and
    // there LC_ALL beats LANG: "C" with LANG "en_US.UTF-8" gives no UTF-8. A remote session
    // ignores a UTF-8 locale, but an explicit request turns UTF-8 on even under "C".
    const Case cases[] = {
        {true, false, "C.UTF-8", nullptr, true},   {true, false, nullptr, "en_US.utf8", true},
        {true, false, "C", "en_US.UTF-8", false},  {true, false, nullptr, "C", false},
        {false, false, "C.UTF-8", nullptr, false}, {false, true, "C", nullptr, true},
    };
    const char* saved_all = std::getenv("LC_ALL");
    const char* saved_ctype = std::getenv("LC_CTYPE");
    const char* saved_lang = std::getenv("LANG");
    // Copies are needed because setenv and unsetenv below may invalidate the pointers getenv
    // returned. The pointers themselves are later tested only for null, to tell an unset variable
    // from an empty one.
    const std::string keep_all = saved_all ? saved_all : "";
    const std::string keep_ctype = saved_ctype ? saved_ctype : "";
    const std::string keep_lang = saved_lang ? saved_lang : "";
    // LC_CTYPE ranks between LC_ALL and LANG in locale lookup, so a value from the developer's
    // shell could decide the cases that set only LANG.
    unsetenv("LC_CTYPE");
    for (const Case& c : cases) {
        c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        DoorPeer peer;
        ASSERT_TRUE(peer.StartTelnet(c.local, c.requested));
        EXPECT_EQ(peer.door.link.utf8, c.utf8) << c.local << c.requested;
    }
    saved_all ? setenv("LC_ALL", keep_all.c_str(), 1) : unsetenv("LC_ALL");
    // No else branch is needed: the variable was removed above and no case sets it.
    if (saved_ctype) setenv("LC_CTYPE", keep_ctype.c_str(), 1);
    saved_lang ? setenv("LANG", keep_lang.c_str(), 1) : unsetenv("LANG");
}

TEST(DoorShowFile, ClearScreenGetsHomeAndFileIsFoundInAnyCase) {
    // The double bar in the file must come out as two bars: the line-break shorthand of DoorWrite
    // does not apply to file contents.
    TempCwd cwd({{"ART.ANS", "a\x1b[2Jb||\x1b[2J"}});
    DoorPeer peer;
    DoorShowFile(peer.door, "art.ans", 99);
    EXPECT_EQ(peer.Received(), "a\x1b[2J\x1b[Hb||\x1b[2J\x1b[H");
}

TEST(DoorShowFile, MissingFileShowsNothing) {
    TempCwd cwd;
    DoorPeer peer;
    DoorShowFile(peer.door, "NONE.ANS", 99);
    EXPECT_EQ(peer.Received(), "");
}

TEST(DoorShowFile, StopsAtCtrlZ) {
    // 0x1A is the DOS end-of-file mark; the record after it must not reach the screen.
    TempCwd cwd({{"T.ANS", "art\r\n\x1aSAUCE00"}});
    DoorPeer peer;
    DoorShowFile(peer.door, "T.ANS", 99);
    EXPECT_EQ(peer.Received(), "art\r\n");
}

TEST(DoorShowFile, LoneLineFeedsGoOutAsCrLf) {
    // Covers a line feed as the very first byte, where there is no previous byte to look at, and
    // an existing CR LF, which must not gain a second CR.
    TempCwd cwd({{"T.TXT", "\none\ntwo\r\nthree\n"}});
    DoorPeer peer;
    DoorShowFile(peer.door, "T.TXT", 99);
    EXPECT_EQ(peer.Received(), "\r\none\r\ntwo\r\nthree\r\n");
}

TEST(DoorShowFile, PagesAskMoreAndNoStops) {
    TempCwd cwd({{"LIST.TXT", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"}});
    const std::string more = "\r\nMore? ([Y]/N) ";
    {
        DoorPeer peer;
        peer.Send("\rn");
        DoorShowFile(peer.door, "LIST.TXT", 2);
        EXPECT_EQ(peer.Received(), "1\r\n2\r\n" + more + "Yes\r\n3\r\n4\r\n" + more + "No\r\n");
    }
    {
        // Exactly two pages: no question after the last line.
        DoorPeer peer;
        peer.Send("y");
        DoorShowFile(peer.door, "list.txt", 3);
        EXPECT_EQ(peer.Received(), "1\r\n2\r\n3\r\n" + more + "Yes\r\n4\r\n5\r\n6\r\n");
    }
    {
        // The caller hanging up at the question ends the file.
        DoorPeer peer;
        peer.HangUp();
        DoorShowFile(peer.door, "LIST.TXT", 2);
        EXPECT_TRUE(DoorMustExit(peer.door));
    }
}

// Compact output: what each operation sends once the line's colour and the
// cursor are known (a first colour with a reset, a first absolute move).
TEST(DoorCompactOutput, SendsOnlyWhatChanged) {
    struct Case {
        const char* what;
        std::function<void(DoorSession&)> op;
        std::string sent;
    };
    // The colour that the setup below has already put on the line, so setting it again should cost
    // nothing.
    auto white = [](DoorSession& d) { DoorSetColor(d, 0, 1, 7, 0); };
    // Blink or a new foreground or background can be added alone, but dropping brightness needs a
    // reset, which forces both colours out again: hence "0;37;40". Moves pick a short form from
    // the known position: after "abc" the cursor is in column 4, so column 2 is two backspaces,
    // while column 1 after "abcdef" is one CR.
    const Case cases[] = {
        {"the same colour again", [&](DoorSession& d) { white(d), white(d), DoorWrite(d, "a"); },
         "a"},
        {"another colour, same brightness",
         [&](DoorSession& d) { DoorSetColor(d, 0, 1, 2, 0), DoorWrite(d, "a"); }, "\x1b[32ma"},
        {"brighter", [&](DoorSession& d) { DoorSetColor(d, 0, 0, 7, 0), DoorWrite(d, "a"); },
         "\x1b[0;37;40ma"},
        {"a background", [&](DoorSession& d) { DoorSetColor(d, 0, 1, 3, 1), DoorWrite(d, "a"); },
         "\x1b[36;44ma"},
        {"blinking", [&](DoorSession& d) { DoorSetColor(d, 5, 1, 7, 0), DoorWrite(d, "a"); },
         "\x1b[5ma"},
        // 5 then 0: the reset after the blink leaves it off.
        {"blink and reset", [&](DoorSession& d) { DoorSetColor(d, 5, 0, 4, 0), DoorWrite(d, "a"); },
         "\x1b[0;31;40ma"},
        {"colours without text cost only the last",
         [&](DoorSession& d) {
             // Four changes come before the text, some of them dim. Only the difference between
             // the colour on the line, bright 7, and the last one, bright 2, is sent, so no reset
             // appears.
             DoorSetColor(d, 0, 0, 4, 0), DoorSetColor(d, 0, 1, 1, 0), white(d);
             DoorSetColor(d, 0, 1, 2, 0), DoorWrite(d, "a");
         },
         "\x1b[32ma"},
        {"the colour before an erase",
         [&](DoorSession& d) { DoorSetColor(d, 0, 1, 7, 4), DoorClearToEol(d); }, "\x1b[41m\x1b[K"},
        {"no move to where the cursor is",
         [&](DoorSession& d) { DoorWrite(d, "ab"), DoorGotoXY(d, 3, 1), DoorWrite(d, "c"); },
         "abc"},
        {"back along the row", [&](DoorSession& d) { DoorWrite(d, "abc"), DoorGotoXY(d, 2, 1); },
         "abc\b\b"},
        {"to column 1", [&](DoorSession& d) { DoorWrite(d, "abcdef"), DoorGotoXY(d, 1, 1); },
         "abcdef\r"},
        {"down a row", [&](DoorSession& d) { DoorWrite(d, "ab"), DoorGotoXY(d, 3, 2); },
         "ab\x1b[B"},
        {"down to column 1", [&](DoorSession& d) { DoorWrite(d, "ab"), DoorGotoXY(d, 1, 3); },
         "ab\r\n\n"},
        {"far away", [&](DoorSession& d) { DoorGotoXY(d, 40, 20); }, "\x1b[20;40H"},
        {"moves without text cost only the last",
         [&](DoorSession& d) { DoorGotoXY(d, 40, 20), DoorGotoXY(d, 1, 2); }, "\r\n"},
        {"home after a clear",
         [&](DoorSession& d) { DoorClearScreen(d), DoorGotoXY(d, 1, 1), DoorWrite(d, "a"); },
         "\x1b[2J\x1b[Ha"},
        // A character in the last column leaves the cursor waiting to wrap
        // (or wrapped): the next move is absolute.
        {"after the last column",
         [&](DoorSession& d) { DoorGotoXY(d, 80, 5), DoorWrite(d, "z"), DoorGotoXY(d, 1, 6); },
         "\x1b[5;80Hz\x1b[6H"},
        // A text's own escape sequence: colour and cursor are not known.
        {"after an escape in a text",
         [&](DoorSession& d) { DoorWrite(d, "\x1b[7m"), white(d), DoorGotoXY(d, 1, 1); },
         "\x1b[7m\x1b[0;1;37;40m\x1b[H"},
        {"after a lone line feed",
         [&](DoorSession& d) { DoorWrite(d, "a\nb"), DoorGotoXY(d, 1, 1); }, "a\nb\x1b[H"},
    };
    for (const Case& c : cases) {
        DoorPeer peer;
        DoorClearScreen(peer.door);
        DoorSetColor(peer.door, 0, 1, 7, 0);
        DoorWrite(peer.door, "");
        // Besides checking the preamble, this read drains it, so the next one holds only the
        // case's own bytes. The cursor is now known to be at 1,1 and the colour to be bright 7 on
        // 0.
        EXPECT_EQ(peer.Received(), "\x1b[2J\x1b[H\x1b[0;1;37;40m");
        c.op(peer.door);
        EXPECT_EQ(peer.Received(), c.sent) << c.what;
    }
}

// What the caller's terminal did on its own is not assumed: after a key
// (a terminal may echo it) the move is absolute; after a shown ANSI file
// the colour goes out in full; the full form sends everything as asked.
TEST(DoorCompactOutput, ForgetsWhatItCannotKnow) {
    {
        DoorPeer peer;
        DoorClearScreen(peer.door);
        peer.Send("k");
        EXPECT_EQ(DoorReadKey(peer.door), 'k');
        // The clear already left the cursor at 1,1, so without the key in between this move would
        // send nothing.
        DoorGotoXY(peer.door, 1, 1);
        EXPECT_EQ(peer.Received(), "\x1b[2J\x1b[H\x1b[H");
    }
    {
        TempCwd cwd({{"ART.ANS", "\x1b[1;5;32mart"}});
        DoorPeer peer;
        DoorSetColor(peer.door, 0, 1, 7, 0);
        DoorShowFile(peer.door, "ART.ANS", 99);
        // The same colour as before the file. If the door still trusted its memory it would send
        // nothing, and "x" would appear in the file's blinking green.
        DoorSetColor(peer.door, 0, 1, 7, 0);
        DoorWrite(peer.door, "x");
        EXPECT_EQ(peer.Received(), "\x1b[0;1;37;40m\x1b[1;5;32mart\x1b[0;1;37;40mx");
    }
    {
        DoorPeer peer;
        // Must be set before the first output. The full form also spells out "1;1H", which the
        // compact form shortens to "H".
        peer.door.link.compact = false;
        DoorSetColor(peer.door, 0, 1, 7, 0);
        DoorSetColor(peer.door, 0, 1, 7, 0);
        DoorGotoXY(peer.door, 1, 1);
        DoorGotoXY(peer.door, 1, 1);
        EXPECT_EQ(peer.Received(), "\x1b[0;1;37;40m\x1b[0;1;37;40m\x1b[1;1H\x1b[1;1H");
    }
}

// On a raw telnet socket a CR goes out only with its line feed: back to
// column 1 is a move of its own there.
TEST(DoorCompactOutput, NoBareCarriageReturnOnTelnet) {
    for (const bool telnet : {false, true}) {
        DoorPeer peer;
        if (telnet) {
            ASSERT_TRUE(peer.StartTelnet());
        }
        DoorGotoXY(peer.door, 1, 5);
        DoorWrite(peer.door, "abcdef");
        // Drops everything sent so far, leaving the cursor known to be in column 7 of row 5.
        peer.Received();
        DoorGotoXY(peer.door, 1, 5);
        DoorWrite(peer.door, "x||");
        EXPECT_EQ(peer.Received(), telnet ? "\x1b[5Hx\r\n" : "\rx\r\n");
    }
}

// A row of cells written by DoorWriteCells looks exactly as written cell by
// cell, whichever order the kit chose, in no more bytes; rows that reach the
// last column or hold control codes go cell by cell.
TEST(DoorCompactOutput, CellsLookAsWrittenOneByOne) {
    // The fixed seed makes each run draw the same rows, so a reported round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int start = 1 + static_cast<int>(random() % 20);
        // The count runs from 0 to 81 - start, so the last cell never passes column 80: from start
        // 20 at most 61 cells fill columns 20 to 80. Empty rows and rows ending exactly in the
        // last column both occur.
        const size_t count = random() % (82 - static_cast<size_t>(start));
        std::vector<DoorCell> cells(count);
        for (DoorCell& c : cells) {
            // About one cell in eight is the control code 7; the rest lie between 0x21 and 0xE8.
            // The few colours below make neighbouring and separated cells often share one.
            c.code = static_cast<uint8_t>(random() % 8 == 0 ? 7 : 0x21 + random() % 200);
            c.bright = static_cast<uint8_t>(random() % 2);
            c.foreground = static_cast<uint8_t>(random() % 3);
            c.background = static_cast<uint8_t>(random() % 4 == 0 ? 1 : 0);
        }
        // Even rounds replace the control code, as long rows would otherwise nearly always contain
        // one and rarely leave the order open to choice.
        if (round % 2 == 0) {
            for (DoorCell& c : cells)
                c.code = c.code == 7 ? '*' : c.code;
        }
        // Right after the cells, text in the colour they left; or a new
        // line and another colour, as the map goes on.
        const bool next_line = round % 3 == 0;
        std::string sent[2];
        size_t row_bytes[2] = {0, 0};
        // Way 0 writes cell by cell and is the reference; way 1 sends the same cells through
        // DoorWriteCells from the same starting state.
        for (int way = 0; way < 2; ++way) {
            DoorPeer peer;
            DoorClearScreen(peer.door);
            DoorSetColor(peer.door, 0, 1, 7, 0);
            DoorGotoXY(peer.door, start, 3);
            if (way == 0) {
                for (const DoorCell& c : cells) {
                    DoorSetColor(peer.door, 0, c.bright, c.foreground, c.background);
                    DoorWriteChar(peer.door, c.code);
                }
            } else {
                DoorWriteCells(peer.door, cells.data(), cells.size());
            }
            // Adds what has been flushed to what is still buffered, so a flush midway does not
            // distort the count. It is taken before the trailing text, which is no part of the
            // row.
            row_bytes[way] = peer.door.link.bytes_flushed + peer.door.link.output.size();
            if (next_line) {
                DoorWrite(peer.door, "||");
                DoorSetColor(peer.door, 0, 0, 2, 0);
            }
            // A lone bar prints as itself and exposes a wrong cursor or colour left behind by the
            // cells.
            DoorWrite(peer.door, "|");
            sent[way] = peer.Received();
        }
        VtScreen a, b;
        VtFeed(a, sent[0]);
        VtFeed(b, sent[1]);
        ASSERT_EQ(VtDifference(a, b), "") << "round " << round;
        EXPECT_LE(row_bytes[1], row_bytes[0]) << "round " << round;
    }
}
