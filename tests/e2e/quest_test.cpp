// The end of the quest through the whole program: the closing screen, the
// hall of fame, the freed slot; and a character that another node creates
// in that slot while the first call goes on is never overwritten by it.
#include <gtest/gtest.h>

#include <string>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

constexpr const char* kPrompt = "[Q]uit, [V]iew Character, [U]se Potion, [S]ave:";

// The e2e scenario with the end of the quest at (4,3), one step east of
// the start, and Jane Doe's Ayla in slot 1.
struct QuestDir {
    QuestDir() {
        WriteFile(JoinPath(g.path, "TERRAIN1.MSK"),
                  "..........\r\n..........\r\n...:......\r\n..........\r\n..........\r\n");
        WriteFile(JoinPath(g.path, "END.ANS"), "\x1b[2J\x1b[1;33mTHE QUEST IS DONE\r\n");
        WriteDorinfo(g.path, {});
        WriteAylaOnly(g.path);
    }
    SpawnOptions Options() const { return g.Options(); }
    std::string HallEntries() const {
        const std::string hall = ReadFile(JoinPath(g.path, "HALL.ANS"));
        const size_t rule = hall.find("\x1b[37m\r\n");
        return rule == std::string::npos ? hall : hall.substr(rule + 7);
    }
    GameDir g;
};

// From the main menu onto the end cell and back to the menu.
bool FinishTheQuest(Process& p) {
    return Step(p, "P", kPrompt) && Step(p, "6", "THE QUEST IS DONE") &&
           WaitForText(p, "Press any key to continue...", kE2eTimeoutMs) && Step(p, " ", "Choice:");
}

TEST(Quest, TheEndEntersTheHallOfFameAndTheNextCallCreatesACharacter) {
    QuestDir d;
    Process p;
    ASSERT_TRUE(StartToMenu(p, d.Options())) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "P", kPrompt)) << VtDump(p.screen);
    ASSERT_TRUE(Step(p, "6", "THE QUEST IS DONE")) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    EXPECT_EQ(VtRowText(p.screen, 1), "THE QUEST IS DONE");
    EXPECT_EQ(VtCellAt(p.screen, 1, 1).fg, 6);
    ASSERT_TRUE(Step(p, " ", "Choice:")) << VtDump(p.screen);
    EXPECT_TRUE(VtContains(p.screen, "Play Game"));
    EXPECT_EQ(ReadSlot(d.g.path, 1).caller_name.data(), std::string("UNUSED"));

    // The hall of fame shows the new line at once.
    ASSERT_TRUE(Step(p, "F", "Hall of Fame")) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Ayla", kE2eTimeoutMs)) << VtDump(p.screen);
    const VtPos at = VtFind(p.screen, "Ayla");
    EXPECT_EQ(VtRowText(p.screen, at.row), "Ayla" + std::string(47, ' ') + "0     0        1000");
    ASSERT_TRUE(Step(p, " ", "Choice:"));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_EQ(d.HallEntries(), "Ayla" + std::string(47, ' ') + "0     0        1000\r\n");
    const CharacterRecord freed = ReadSlot(d.g.path, 1);
    EXPECT_EQ(freed.caller_name.data(), std::string("UNUSED"));
    EXPECT_EQ(freed.character_name.data(), std::string("Ayla"));

    // Jane's next call finds no character.
    Process next;
    ASSERT_TRUE(Spawn(next, d.Options()));
    ASSERT_TRUE(PassWelcomeScreens(next)) << VtDump(next.screen);
    ASSERT_TRUE(WaitForText(next, "Create new character? ([Y]/N)", kE2eTimeoutMs))
        << VtDump(next.screen);
    EXPECT_TRUE(VtContains(next.screen, "Not Found."));
    ASSERT_TRUE(Send(next, "n"));
    EXPECT_EQ(WaitForExit(next, kE2eTimeoutMs), 0);
    EXPECT_EQ(ReadSlot(d.g.path, 1).caller_name.data(), std::string("UNUSED"));
}

TEST(Quest, ACharacterCreatedInTheFreedSlotMeanwhileIsKept) {
    struct Case {
        const char* what;
        const char* keys;  // at the main menu, before Q
    };
    const Case cases[] = {
        {"the call ends", ""},
        {"S, then the call ends", "S"},
        {"L and S, then the call ends", "LS"},
        {"Play Game and the end once more", "P4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuestDir d;
        Process first;
        ASSERT_TRUE(StartToMenu(first, d.Options())) << VtDump(first.screen);
        ASSERT_TRUE(FinishTheQuest(first)) << VtDump(first.screen);

        // Meanwhile John Roe's first call takes the freed slot 1.
        WriteDorinfo(d.g.path, {.user_name = "John Roe"});
        Process second;
        ASSERT_TRUE(Spawn(second, d.Options()));
        ASSERT_TRUE(PassWelcomeScreens(second)) << VtDump(second.screen);
        ASSERT_TRUE(WaitForText(second, "Create new character? ([Y]/N)", kE2eTimeoutMs));
        ASSERT_TRUE(Step(second, "y", "Please input your character's name."));
        CreateInDialogue(second, "Bran");
        ASSERT_TRUE(WaitForText(second, "Choice:", kE2eTimeoutMs)) << VtDump(second.screen);
        ASSERT_TRUE(Send(second, "Q"));
        EXPECT_EQ(WaitForExit(second, kE2eTimeoutMs), 0);
        const std::string users = ReadFile(JoinPath(d.g.path, "USER.STS"));
        const std::string saves = ReadFile(JoinPath(d.g.path, "USER.SAV"));
        ASSERT_EQ(ReadSlot(d.g.path, 1).caller_name.data(), std::string("John Roe"));

        for (const char* key = c.keys; *key != '\0'; ++key) {
            if (*key == 'P') {
                ASSERT_TRUE(Step(first, "P", kPrompt)) << VtDump(first.screen);
            } else if (*key == '4') {
                // Off the end cell and back onto it.
                ASSERT_TRUE(Send(first, "4"));
                ASSERT_TRUE(WaitForScreen(
                    first, [](const VtScreen& s) { return VtCellAt(s, 3, 3).ch == U'Ω'; },
                    kE2eTimeoutMs))
                    << VtDump(first.screen);
                ASSERT_TRUE(Step(first, "6", "THE QUEST IS DONE")) << VtDump(first.screen);
                ASSERT_TRUE(WaitForText(first, "Press any key to continue...", kE2eTimeoutMs));
                ASSERT_TRUE(Step(first, " ", "Choice:")) << VtDump(first.screen);
            } else {
                const size_t before = first.output.size();
                ASSERT_TRUE(Send(first, std::string(1, *key)));
                // The retired character's slot is John Roe's: L loads nothing.
                ASSERT_TRUE(WaitForBytes(first, *key == 'L' ? "No saved game." : "Done.",
                                         kE2eTimeoutMs, before));
            }
        }
        ASSERT_TRUE(Send(first, "Q"));
        EXPECT_EQ(WaitForExit(first, kE2eTimeoutMs), 0) << StderrText(first);

        EXPECT_EQ(ReadFile(JoinPath(d.g.path, "USER.STS")), users);
        EXPECT_EQ(ReadFile(JoinPath(d.g.path, "USER.SAV")), saves);
        const CharacterRecord kept = ReadSlot(d.g.path, 1);
        EXPECT_EQ(kept.caller_name.data(), std::string("John Roe"));
        EXPECT_EQ(kept.character_name.data(), std::string("Bran"));
    }
}

}  // namespace
