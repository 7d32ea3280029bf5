#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "door/door.h"
#include "door_peer.h"
#include "support/temp_dir.h"

TEST(DoorOutput, SequencesWithAndWithoutAnsi) {
    struct Case {
        const char* what;
        std::function<void(DoorSession&)> op;
        std::string ansi;
        std::string plain;
    };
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
    const Case cases[] = {
        {true, false, "C.UTF-8", nullptr, true},   {true, false, nullptr, "en_US.utf8", true},
        {true, false, "C", "en_US.UTF-8", false},  {true, false, nullptr, "C", false},
        {false, false, "C.UTF-8", nullptr, false}, {false, true, "C", nullptr, true},
    };
    const char* saved_all = std::getenv("LC_ALL");
    const char* saved_ctype = std::getenv("LC_CTYPE");
    const char* saved_lang = std::getenv("LANG");
    const std::string keep_all = saved_all ? saved_all : "";
    const std::string keep_ctype = saved_ctype ? saved_ctype : "";
    const std::string keep_lang = saved_lang ? saved_lang : "";
    unsetenv("LC_CTYPE");
    for (const Case& c : cases) {
        c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
        c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        DoorPeer peer;
        ASSERT_TRUE(peer.StartTelnet(c.local, c.requested));
        EXPECT_EQ(peer.door.link.utf8, c.utf8) << c.local << c.requested;
    }
    saved_all ? setenv("LC_ALL", keep_all.c_str(), 1) : unsetenv("LC_ALL");
    if (saved_ctype) setenv("LC_CTYPE", keep_ctype.c_str(), 1);
    saved_lang ? setenv("LANG", keep_lang.c_str(), 1) : unsetenv("LANG");
}

TEST(DoorShowFile, ClearScreenGetsHomeAndFileIsFoundInAnyCase) {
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
    TempCwd cwd({{"T.ANS", "art\r\n\x1aSAUCE00"}});
    DoorPeer peer;
    DoorShowFile(peer.door, "T.ANS", 99);
    EXPECT_EQ(peer.Received(), "art\r\n");
}

TEST(DoorShowFile, LoneLineFeedsGoOutAsCrLf) {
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
