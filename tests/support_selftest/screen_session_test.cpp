// The scripted door session: keys in, rendered screen and raw bytes out.
#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "support/screen_session.h"

namespace {

TEST(ScreenSessionTest, RendersWhatTheDoorSent) {
    ScreenSession s;
    DoorClearScreen(s.game.door);
    DoorGotoXY(s.game.door, 10, 5);
    DoorSetColor(s.game.door, 0, 1, 6, 1);  // yellow on blue
    DoorWrite(s.game.door, "\xC4\xC4 Hello");
    const VtScreen& screen = Render(s);
    EXPECT_EQ(VtText(screen, 10, 5, 8), "── Hello") << VtDump(screen);
    const VtCell cell = VtCellAt(screen, 13, 5);
    EXPECT_EQ(cell.ch, U'H');
    EXPECT_EQ(cell.fg, 6);
    EXPECT_TRUE(cell.bright);
    EXPECT_EQ(cell.bg, 1);
    EXPECT_EQ(VtCursor(screen), (VtPos{18, 5}));
    EXPECT_NE(SentBytes(s).find("\xC4\xC4 Hello"), std::string::npos);  // CP437 on the wire
}

TEST(ScreenSessionTest, ScriptedKeysAndALongOutput) {
    ScreenSession s;
    SendKeys(s, "ab");
    std::string keys;
    const std::string line(79, 'x');
    ASSERT_TRUE(RunOperation(s, [&](Game& game) {
        // Far more than a socket buffer holds: the reader must drain meanwhile.
        for (int i = 0; i < 5000; ++i)
            DoorWrite(game.door, line + "\r\n");
        keys += static_cast<char>(DoorReadKey(game.door));
        keys += static_cast<char>(DoorReadKey(game.door));
    }));
    EXPECT_EQ(keys, "ab");
    EXPECT_GE(SentBytes(s).size(), 5000u * 81u);
    EXPECT_EQ(VtRowText(Render(s), 24), line);
}

TEST(ScreenSessionTest, AnOperationWaitingForKeysIsHungUp) {
    ScreenSession s;
    uint8_t key = 1;
    EXPECT_FALSE(RunOperation(
        s, [&](Game& game) { key = DoorReadKey(game.door); }, 200));
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(DoorMustExit(s.game.door));
}

}  // namespace
