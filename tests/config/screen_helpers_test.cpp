// The call sequences of the screen helpers, compared byte for byte with the
// same door operations made by hand.
#include "door/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "door/door.h"
#include "game/game.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"

namespace {

// True for the colours that WriteShaded writes without bands, such as 3 and 0 in the cases below.
bool FindsNoShade(int color) {
    return color != 7 && color != 1 && color != 4 && color != 2 && color != 5;
}

// One colour change in an expected sequence. `bright` is 0 or 1, and the background stays 0.
struct Color {
    int bright;
    int foreground;
};
using Step = std::variant<Color, std::string>;

// What `operation` sends; with `compact` false every colour and move is sent
// in full, as the helpers ask for them.
std::string Sent(const std::function<void(Game&)>& operation, bool compact = true) {
    // A new session for every run, so no colour or cursor position left by an earlier one can
    // shorten what compact output sends.
    ScreenSession s;
    s.game.door.link.compact = compact;
    s.game.scenario.primary_color = 4;
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that has a
    // result.
    EXPECT_TRUE(RunOperation(s, operation, 5000));
    return SentBytes(s);
}

// Plays the steps by hand through Sent, with compact output as in the run they are compared with,
// so both sides drop the same redundant colour changes.
std::string Expected(const std::vector<Step>& steps) {
    return Sent([&steps](Game& g) {
        for (const Step& step : steps) {
            if (const Color* c = std::get_if<Color>(&step)) {
                DoorSetColor(g.door, 0, c->bright, c->foreground, 0);
            } else {
                DoorWrite(g.door, std::get<std::string>(step));
            }
        }
    });
}

// The steps show how a text is divided: 12 characters give five bands of 2 and a rest of 2 in the
// last colour, 13 give 3, 3, 3, 3 and 1, and "Main" gives 1, 1, 1, 0 and 1. The colours of empty
// bands are listed too, and every case ends in bright white.
TEST(WriteShaded, BandsAndColors) {
    const Color white{1, 7};
    struct Case {
        std::string text;
        int color;
        std::vector<Step> steps;
    } cases[] = {
        {"Main",
         4,
         {Color{0, 4}, "M", Color{1, 4}, "a", Color{1, 7}, "i", Color{1, 4}, Color{0, 4}, "n",
          white}},
        {"ABCDEFGHIJKL",
         7,
         {Color{1, 7}, "AB", Color{0, 7}, "CD", Color{1, 0}, "EF", Color{0, 7}, "GH", Color{1, 7},
          "IJ", "KL", white}},
        {"ABCDEFGHIJKLM",
         1,
         {Color{1, 7}, "ABC", Color{1, 1}, "DEF", Color{0, 1}, "GHI", Color{1, 1}, "JKL",
          Color{1, 7}, "M", white}},
        {"", 2, {Color{1, 7}, Color{1, 2}, Color{0, 2}, Color{1, 2}, Color{1, 7}, white}},
        {"X", 5, {Color{1, 7}, Color{1, 5}, Color{0, 5}, Color{1, 5}, Color{1, 7}, "X", white}},
        {"Main", 3, {"M", "a", "i", "n", white}},
        {"Main", 0, {"M", "a", "i", "n", white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in colour " + std::to_string(c.color));
        EXPECT_EQ(Sent([&c](Game& g) { WriteShaded(g.door, c.text, c.color); }), Expected(c.steps));
    }
}

// Sending only what changed, a band without text sets no colour: the text
// looks the same, in fewer bytes.
TEST(WriteShaded, CompactBandsLookTheSame) {
    for (const int color : {7, 1, 4, 2, 5, 3}) {
        for (size_t length = 0; length <= 13; ++length) {
            const std::string text = std::string("ABCDEFGHIJKLM").substr(0, length);
            SCOPED_TRACE("\"" + text + "\" in colour " + std::to_string(color));
            // White first, as every screen starts: the colour is then known.
            auto op = [&](Game& g) {
                DoorSetColor(g.door, 0, 1, 7, 0);
                WriteShaded(g.door, text, color);
                // Text after the call makes the colour and the cursor position it leaves behind
                // part of the comparison.
                DoorWrite(g.door, "|");
            };
            const std::string full = Sent(op, false);
            const std::string compact = Sent(op, true);
            VtScreen a, b;
            VtFeed(a, full);
            VtFeed(b, compact);
            EXPECT_EQ(VtDifference(a, b), "");
            EXPECT_LE(compact.size(), full.size());
            // Without bands there may be nothing to save, so only "not longer" is required.
            if (FindsNoShade(color)) continue;
            // Holds even for the empty text: full output sends each band's colour and the white,
            // and compact output needs none of them.
            EXPECT_LT(compact.size(), full.size());
        }
    }
}

// The shaded prompt is two WriteShaded calls, of 13 and 16 characters. Each is divided into bands
// by its own length, so joining them would change the colours. "||||" is two line breaks.
TEST(PressAnyKey, ShadedAndPlainPrompts) {
    auto shaded = [](Game& g) {
        DoorSetColor(g.door, 0, 1, 7, 0);
        DoorWrite(g.door, "||||");
        WriteShaded(g.door, " Press any ke", 4);
        WriteShaded(g.door, "y to continue...", 4);
    };
    auto plain = [](Game& g) {
        DoorSetColor(g.door, 0, 1, 7, 0);
        DoorWrite(g.door, "||||Press any key to continue...");
    };
    for (bool is_shaded : {true, false}) {
        ScreenSession s;
        s.game.scenario.primary_color = 4;
        // Queued beforehand, since PressAnyKey waits for it. The exact comparison below also shows
        // that the key is not echoed.
        SendKeys(s, "q");
        ASSERT_TRUE(RunOperation(
            s, [is_shaded](Game& g) { PressAnyKey(g.door, is_shaded, g.scenario.primary_color); },
            5000));
        // The two lambdas have different types; wrapping one in std::function gives the
        // conditional a common type.
        EXPECT_EQ(SentBytes(s), Sent(is_shaded ? std::function<void(Game&)>(shaded) : plain));
    }
}

TEST(ClearLowerScreen, ClearsFromTheRowTo25) {
    // Rows 23, 24 and 25 are each cleared from column 1 in bright white. Equal bytes also mean
    // that the cursor ends on row 25.
    std::string expected = Sent([](Game& g) {
        DoorSetColor(g.door, 0, 1, 7, 0);
        for (int row = 23; row <= 25; ++row)
            DoorGotoXY(g.door, 1, row), DoorClearToEol(g.door);
    });
    EXPECT_EQ(Sent([](Game& g) { ClearLowerScreen(g.door, 23); }), expected);
}

// Letter case does not matter, and "*" stands for any extension. The part before the dot must
// match in full, so "U31.*" does not find "U3.2L1".
TEST(FileExists, OrdinaryFilesWithWildcards) {
    TempCwd cwd({{"ARMOR.STS", "x"}, {"U3.2L1", "y"}});
    EXPECT_TRUE(FileExists("armor.sts"));
    EXPECT_TRUE(FileExists("U3.*"));
    EXPECT_FALSE(FileExists("U31.*"));
    EXPECT_FALSE(FileExists("WEAPON.STS"));
}

// The exit status is the error number, or 1 for a message without one: a
// BBS or a script sees that the door did not start.
TEST(FatalSetupErrorDeathTest, MessageOnTheLocalScreenAndExitWithTheErrorNumber) {
    for (const uint16_t code : {3, 0}) {
        SCOPED_TRACE(code);
        // The block runs in a child process, so its exit does not end the test. Standard input is
        // /dev/null, which leaves no key to wait for, and the local screen is descriptor 2 because
        // EXPECT_EXIT matches its pattern against standard error. Status 99 marks a failed
        // redirection, distinct from the expected 3 and 1.
        EXPECT_EXIT(
            {
                if (std::freopen("/dev/null", "r", stdin) == nullptr) std::_Exit(99);
                auto door = std::make_unique<DoorSession>();
                DoorInit(*door);
                door->link.local_fd = 2;
                FatalSetupError(*door, code, "ERROR: Something broke.");
            },
            ::testing::ExitedWithCode(code == 0 ? 1 : code),
            "^\r\n\r\nError #" + std::to_string(code) +
                "\r\nERROR: Something broke\\.\r\nPlease check your setup\\.\a\r\n$");
    }
}

}  // namespace
