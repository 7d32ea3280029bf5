// WriteShaded as a caller's terminal shows it: the five bands of each
// scenario colour, rendered through libvterm.
#include <gtest/gtest.h>

#include "door/screen.h"
#include "game/game.h"
#include "support/screen_session.h"
#include "support/vt_screen.h"

namespace {

struct Shade {
    int fg;
    bool bright;
};

TEST(WriteShadedRendered, BandColoursOfEveryScenarioColour) {
    struct Case {
        int color;
        Shade bands[5];
    } cases[] = {
        {7, {{7, true}, {7, false}, {0, true}, {7, false}, {7, true}}},
        {1, {{7, true}, {1, true}, {1, false}, {1, true}, {7, true}}},
        {4, {{4, false}, {4, true}, {7, true}, {4, true}, {4, false}}},
        {2, {{7, true}, {2, true}, {2, false}, {2, true}, {7, true}}},
        {5, {{7, true}, {5, true}, {5, false}, {5, true}, {7, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("colour " + std::to_string(c.color));
        ScreenSession s;
        // Ten characters: two to each band.
        ASSERT_TRUE(RunOperation(s, [&](Game& g) { WriteShaded(g.door, "ABCDEFGHIJ", c.color); }));
        const VtScreen& screen = Render(s);
        EXPECT_EQ(VtRowText(screen, 1), "ABCDEFGHIJ");
        for (int column = 1; column <= 10; ++column) {
            const Shade& want = c.bands[(column - 1) / 2];
            VtCell cell = VtCellAt(screen, column, 1);
            EXPECT_EQ(cell.fg, want.fg) << "column " << column;
            EXPECT_EQ(cell.bright, want.bright) << "column " << column;
            EXPECT_EQ(cell.bg, 0);
        }
    }
}

TEST(WriteShadedRendered, ShortTextsAndTheColourAfterwards) {
    ScreenSession s;
    ASSERT_TRUE(RunOperation(s, [](Game& g) {
        WriteShaded(g.door, "X", 4);     // one character: band 5's colour
        WriteShaded(g.door, "Main", 2);  // M a i in bands 1-3, n in band 5
        WriteShaded(g.door, "Mono", 3);  // not a scenario colour: the colour in force
        DoorWrite(g.door, "z");          // after every call: bright white
    }));
    const VtScreen& screen = Render(s);
    EXPECT_EQ(VtRowText(screen, 1), "XMainMonoz");
    struct Want {
        int column, fg;
        bool bright;
    } cells[] = {{1, 4, false}, {2, 7, true}, {3, 2, true}, {4, 2, false},
                 {5, 7, true},  {6, 7, true}, {9, 7, true}, {10, 7, true}};
    for (const Want& w : cells) {
        VtCell cell = VtCellAt(screen, w.column, 1);
        EXPECT_EQ(cell.fg, w.fg) << "column " << w.column;
        EXPECT_EQ(cell.bright, w.bright) << "column " << w.column;
    }
}

}  // namespace
