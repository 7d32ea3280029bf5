// The main menu's keys as a caller meets them: the echo after the prompt,
// load and save keeping the menu, the text screens paged every 20 lines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

constexpr const char* kWildernessPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

// The whole menu is on the screen with the cursor after "Choice: ", and the
// screen was cleared since output offset `since` (the menu was drawn again).
bool MenuRedrawnSince(Process& p, size_t since) {
    return WaitForScreen(
        p,
        [&](const VtScreen& s) {
            return p.output.find("\x1b[2J", since) != std::string::npos &&
                   VtRowText(s, 4) == "  [A] View History" &&
                   VtRowText(s, 18) == "  [Q] Quit Game" && VtRowText(s, 20) == "  Choice:" &&
                   VtCursor(s) == VtPos{11, 20};
        },
        kE2eTimeoutMs);
}

std::array<std::string, 19> MenuRows(const VtScreen& s) {
    std::array<std::string, 19> rows;
    for (int row = 1; row <= 18; ++row)
        rows[row] = VtRowText(s, row);
    return rows;
}

// L and S show "Done." after their echo, then clear row 20 and ask again
// without drawing the menu anew.
// L says "Done." only when it loaded the caller's saved copy: with none (a
// blank slot of USER.SAV, or another caller's copy, as a renaming cut off
// before USER.STS leaves it) nothing changes and the caller is told so.
TEST(MainMenu, LoadWithoutTheCallersSavedCopySaysSo) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    for (const char* owner : {"", "Jane Roe"}) {
        SCOPED_TRACE(owner);
        if (*owner != '\0') {
            CharacterRecord copy = MakeCharacter(owner, "Other");
            const CharacterBytes bytes = EncodeCharacter(copy);
            std::string saves = ReadFile(JoinPath(g.path, "USER.SAV"));
            saves.replace(0, bytes.size(), std::string(bytes.begin(), bytes.end()));
            WriteFile(JoinPath(g.path, "USER.SAV"), saves);
        }
        Process p;
        ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
        const size_t before = p.output.size();
        ASSERT_TRUE(Send(p, "L"));
        ASSERT_TRUE(WaitForBytes(p, "Loading...No saved game.", kE2eTimeoutMs, before))
            << VtDump(p.screen);
        EXPECT_EQ(p.output.find("Done.", before), std::string::npos);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Ayla");
    }
}

TEST(MainMenu, LoadAndSaveKeepTheMenuAndClearTheirRow) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, InFull(g.Options()))) << VtDump(p.screen);
    const std::array<std::string, 19> menu = MenuRows(p.screen);
    struct Key {
        const char* key;
        std::string echo;
    } keys[] = {{"S", "Saving..."}, {"l", "Loading..."}, {"s", "Saving..."}, {"L", "Loading..."}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        const size_t before = p.output.size();
        ASSERT_TRUE(Send(p, k.key));
        ASSERT_TRUE(WaitForBytes(p, k.echo + "Done.", kE2eTimeoutMs, before)) << VtDump(p.screen);
        // Row 20 holds only the prompt again: "Loading...Done." is gone.
        ASSERT_TRUE(WaitForScreen(
            p,
            [](const VtScreen& s) {
                return VtRowText(s, 20) == "  Choice:" && VtCursor(s) == VtPos{11, 20};
            },
            kE2eTimeoutMs))
            << VtDump(p.screen);
        EXPECT_EQ(p.output.find("\x1b[2J", before), std::string::npos) << "the menu was redrawn";
        EXPECT_EQ(MenuRows(p.screen), menu) << VtDump(p.screen);
    }
    // The next key that is not on the menu does not redraw it either.
    const size_t before = p.output.size();
    ASSERT_TRUE(Send(p, "z"));
    ASSERT_TRUE(WaitForBytes(p, "\x1b[20;3H", kE2eTimeoutMs, before));
    EXPECT_EQ(p.output.find("\x1b[2J", before), std::string::npos);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

// Each key's echo is the first thing written after the key, where the
// cursor stands after "Choice: ". Where the label and the echo differ (C,
// G, H), the echo is the one written.
TEST(MainMenu, EveryKeyEchoesRightAfterThePrompt) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, InFull(g.Options()))) << VtDump(p.screen);
    enum class Back { kAnyKey, kQuitMap, kNone };
    struct Key {
        const char* key;
        std::string echo;
        Back back;
        const char* shows;  // text the action puts on the screen
    } keys[] = {
        {"a", "View History", Back::kAnyKey, "HISTORY-TEXT"},
        {"b", "View Story Line", Back::kAnyKey, "SCENARIO-TEXT"},
        {"c", "View Rules", Back::kAnyKey, "RULES-TEXT"},
        {"d", "View Credits", Back::kAnyKey, "CREDITS-SCREEN"},
        {"e", "View High Scores", Back::kAnyKey, "High Scores"},
        {"f", "View Hall of Fame", Back::kAnyKey, "Hall of Fame"},
        {"g", "List Users", Back::kAnyKey, "User List"},
        {"h", "Character Profile", Back::kAnyKey, "Name: Ayla"},
        {"p", "Play Game", Back::kQuitMap, kWildernessPrompt},
        {"q", "Quit Game\r\n", Back::kNone, ""},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        const size_t before = p.output.size();
        ASSERT_TRUE(Send(p, k.key));
        ASSERT_TRUE(WaitForBytes(p, k.echo, kE2eTimeoutMs, before)) << VtDump(p.screen);
        EXPECT_EQ(p.output.substr(before, k.echo.size()), k.echo);
        if (k.back == Back::kNone) break;
        ASSERT_TRUE(WaitForText(p, k.shows, kE2eTimeoutMs)) << VtDump(p.screen);
        const size_t shown = p.output.size();
        if (k.back == Back::kAnyKey) {
            ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
            ASSERT_TRUE(Send(p, " "));
        } else {
            ASSERT_TRUE(Send(p, "q"));
        }
        ASSERT_TRUE(MenuRedrawnSince(p, shown)) << VtDump(p.screen);
    }
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

// "NAME LINE 07" and its line end.
std::string NumberedLine(const std::string& name, int number) {
    return name + (number < 10 ? " LINE 0" : " LINE ") + std::to_string(number) + "\r\n";
}

std::string NumberedLines(const std::string& name, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += NumberedLine(name, i);
    return text;
}

// A, B and C show their file after clearing the screen and ask "More?"
// after every 20 lines; a "No" ends the file there.
TEST(MainMenu, TextScreensPageEveryTwentyLines) {
    struct Case {
        const char* key;
        const char* file;
        const char* name;
        std::string answers;  // to the "More?" questions, in order
        int lines_shown;
    } cases[] = {
        {"a", "HISTORY.TXT", "HISTORY", "yy", 45},
        {"B", "SCENARIO.TXT", "STORY", "n", 20},
        {"c", "RULES.TXT", "RULES", "\rn", 40},
    };
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    for (const Case& c : cases)
        WriteFile(JoinPath(g.path, c.file), NumberedLines(c.name, 45));
    Process p;
    ASSERT_TRUE(StartToMenu(p, InFull(g.Options()))) << VtDump(p.screen);
    const std::string more = "\r\nMore? ([Y]/N) ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = p.output.size();
        ASSERT_TRUE(Send(p, c.key));
        size_t from = before;
        for (char answer : c.answers) {
            ASSERT_TRUE(WaitForBytes(p, more, kE2eTimeoutMs, from)) << VtDump(p.screen);
            from = p.output.find(more, from) + more.size();
            ASSERT_TRUE(Send(p, std::string(1, answer)));
        }
        ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs))
            << VtDump(p.screen);
        const std::string shown = p.output.substr(before);
        const size_t cleared = shown.find("\x1b[2J");
        ASSERT_NE(cleared, std::string::npos);
        // Every line of the file up to the last shown, in order, each 20th
        // followed by the question; none after it.
        size_t at = cleared;
        for (int i = 1; i <= c.lines_shown; ++i) {
            const std::string line = NumberedLine(c.name, i);
            const size_t found = shown.find(line, at);
            ASSERT_NE(found, std::string::npos) << line;
            const size_t expected_question = shown.find(more, at);
            if (i % 20 == 1 && i > 1) {
                EXPECT_LT(expected_question, found) << "no question before " << line;
            } else {
                EXPECT_GT(expected_question, found) << "a question before " << line;
            }
            at = found + line.size();
        }
        EXPECT_EQ(shown.find(NumberedLine(c.name, c.lines_shown + 1)), std::string::npos);
        size_t questions = 0;
        for (size_t q = shown.find(more); q != std::string::npos; q = shown.find(more, q + 1))
            ++questions;
        EXPECT_EQ(questions, c.answers.size());
        const size_t waited = p.output.size();
        ASSERT_TRUE(Send(p, " "));
        ASSERT_TRUE(MenuRedrawnSince(p, waited)) << VtDump(p.screen);
    }
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

}  // namespace
