#include "wilderness/end_of_quest.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "character/creation.h"
#include "character/load_save.h"
#include "character/player_file_helpers.h"
#include "character/player_files.h"
#include "character/rules_fixture.h"
#include "scores/scores.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

int Lines(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

// Jane's character Ayla in slot 2 of three, Bob's in slot 1; explored maps
// of slots 2 and 1; the hall of fame with its heading.
struct Quest {
    Quest() {
        Game& g = session.game;
        g.config.max_users = 3;
        g.config.hall_of_fame_file = "HALL.ANS";
        g.scenario.primary_color = 2;
        ayla = TestCharacter("Jane Doe", "Ayla", 4321, 7, 950);
        const CharacterRecord bob = TestCharacter("Bob", "Brak");
        WriteFile("USER.STS", PlayerFileBytes({bob, ayla, BlankCharacter(g)}));
        CharacterRecord saved = ayla;
        saved.gold = 10;
        WriteFile("USER.SAV", PlayerFileBytes({bob, saved, BlankCharacter(g)}));
        WriteFile("TERRAIN1/USER/U2.1L1", "ayla's map");
        WriteFile("TERRAIN1/USER/U2.1L2", "ayla's map");
        WriteFile("TERRAIN1/USER/U1.1L1", "bob's map");
        WriteFile("END.ANS", "\x1b[2J\x1b[1;33mTHE BELLS RING OUT\r\n");
        EXPECT_TRUE(RunOperation(session, [](Game& game) { CreateHallOfFameFile(game); }));
        heading = ReadFile("HALL.ANS");
        g.character = ayla;
        g.current_slot = 2;
    }
    bool Run(std::string_view keys, const std::function<void(Game&)>& operation) {
        SendKeys(session, keys);
        return RunOperation(session, operation);
    }
    std::string Entries() { return ReadFile("HALL.ANS").substr(heading.size()); }

    TempCwd cwd;
    ScreenSession session;
    CharacterRecord ayla;
    std::string heading;
};

TEST(EndOfQuest, ShowsTheEndAddsToTheHallOfFameAndFreesTheSlot) {
    Quest q;
    ASSERT_TRUE(q.Run(" ", EndOfQuest));
    const VtScreen& screen = Render(q.session);
    EXPECT_EQ(VtRowText(screen, 1), "THE BELLS RING OUT") << VtDump(screen);
    EXPECT_EQ(VtCellAt(screen, 1, 1).fg, 6);
    EXPECT_EQ(VtRowText(screen, 24), "Press any key to continue...");

    EXPECT_EQ(q.Entries(), "Ayla" + std::string(44, ' ') + "4321     7         950\r\n");
    const std::string users = ReadFile("USER.STS");
    CharacterRecord freed = q.ayla;
    SetFieldText(freed.caller_name, "UNUSED");
    EXPECT_EQ(SlotBytes(users, 2), RecordBytes(freed));
    EXPECT_EQ(SlotBytes(users, 1), RecordBytes(TestCharacter("Bob", "Brak")));
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U2.1L1"));
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U2.1L2"));
    EXPECT_TRUE(PathExists("TERRAIN1/USER/U1.1L1"));

    // The character lives on in memory, retired.
    const Game& g = q.session.game;
    EXPECT_TRUE(g.retired);
    EXPECT_EQ(g.current_slot, 2);
    EXPECT_EQ(FieldText(g.character.character_name), "Ayla");
    EXPECT_EQ(g.character.experience, 4321);
}

TEST(EndOfQuest, WithoutAnEndScreenTheKeyWaitStillFollows) {
    Quest q;
    ASSERT_EQ(unlink("END.ANS"), 0);
    ASSERT_TRUE(q.Run(" ", EndOfQuest));
    EXPECT_TRUE(VtContains(Render(q.session), "Press any key to continue..."));
    EXPECT_EQ(Lines(q.Entries()), 1);
    EXPECT_TRUE(q.session.game.retired);
}

// The hall of fame cannot take the line (a full disk, here the file-size
// limit at its end): the caller is told, the character stays as it was with
// its slot and maps, and reaching the end again, with room, retires it.
TEST(EndOfQuest, AHallOfFameThatCannotTakeTheLineKeepsTheCharacter) {
    Quest q;
    // Earlier winners make the hall of fame longer than USER.STS: the limit
    // at its end leaves the player files writable.
    for (int n = 0; n < 20; ++n)
        q.heading += "Earlier Hero " + std::to_string(n) + std::string(30, ' ') + "9\r\n";
    WriteFile("HALL.ANS", q.heading);
    const std::string users = ReadFile("USER.STS");
    ASSERT_GT(q.heading.size(), users.size());
    const rlim_t limit = q.heading.size();
    ASSERT_TRUE(q.Run("   ", [limit](Game& game) {
        const auto old_handler = signal(SIGXFSZ, SIG_IGN);  // as the program does
        rlimit fsize;
        getrlimit(RLIMIT_FSIZE, &fsize);
        const rlim_t old_limit = fsize.rlim_cur;
        fsize.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &fsize);
        EndOfQuest(game);
        fsize.rlim_cur = old_limit;
        setrlimit(RLIMIT_FSIZE, &fsize);
        signal(SIGXFSZ, old_handler);
    }));
    EXPECT_NE(SentBytes(q.session).find("ERROR: Writing Hall of Fame File."), std::string::npos);
    const VtScreen& screen = Render(q.session);
    EXPECT_TRUE(VtContains(screen, kQuestNotStored)) << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, kCharacterKept)) << VtDump(screen);
    EXPECT_EQ(ReadFile("HALL.ANS"), q.heading);
    EXPECT_EQ(ReadFile("USER.STS"), users);
    EXPECT_TRUE(PathExists("TERRAIN1/USER/U2.1L1"));
    Game& g = q.session.game;
    EXPECT_FALSE(g.retired);
    EXPECT_EQ(RecordBytes(g.character), RecordBytes(q.ayla));

    // The end of the call writes it back as any character; with room the
    // end of the quest retires it.
    ASSERT_TRUE(q.Run(" ", [](Game& game) {
        WriteCharacter(game);
        EndOfQuest(game);
    }));
    EXPECT_EQ(Lines(q.Entries()), 1);
    EXPECT_TRUE(g.retired);
    CharacterRecord freed = q.ayla;
    SetFieldText(freed.caller_name, "UNUSED");
    EXPECT_EQ(SlotBytes(ReadFile("USER.STS"), 2), RecordBytes(freed));
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U2.1L1"));
}

// The freed slot may be taken by another node's new character while this
// call goes on: nothing of the retired character is written again.
TEST(EndOfQuest, TheRetiredRecordIsNeverWrittenAgain) {
    Quest q;
    ASSERT_TRUE(q.Run(" ", EndOfQuest));
    Game& g = q.session.game;
    // Another node creates Cora in slot 2, saves her and explores a level.
    CharacterRecord cora = TestCharacter("Cora Lee", "Cora", 5);
    std::string users = ReadFile("USER.STS");
    users.replace(kCharacterRecordSize, kCharacterRecordSize, RecordBytes(cora));
    WriteFile("USER.STS", users);
    std::string saves = ReadFile("USER.SAV");
    saves.replace(kCharacterRecordSize, kCharacterRecordSize, RecordBytes(cora));
    WriteFile("USER.SAV", saves);
    WriteFile("TERRAIN1/USER/U2.1L1", "cora's map");

    // Renaming, saving, loading and saving, the end of the call; and the
    // quest ended once more.
    SetFieldText(g.character.character_name, "Ayla the Bell-Ringer");
    ASSERT_TRUE(q.Run("  ", [](Game& game) {
        WriteCharacter(game);
        SaveGame(game);
        LoadSavedGame(game);
        SaveGame(game);
        EndOfQuest(game);
        EndSession(game);
    }));
    EXPECT_EQ(ReadFile("USER.STS"), users);
    EXPECT_EQ(ReadFile("USER.SAV"), saves);
    EXPECT_EQ(ReadFile("TERRAIN1/USER/U2.1L1"), "cora's map");
    EXPECT_EQ(FieldText(g.character.character_name), "Ayla the Bell-Ringer") << "nothing loaded";
    // Each end of the quest is a line of the hall of fame.
    const std::string entries = q.Entries();
    EXPECT_EQ(Lines(entries), 2);
    EXPECT_EQ(entries.find("Ayla the Bell-Ringer"), entries.rfind("Ayla"));
}

// A new character after the end of the quest takes a free slot of its own:
// the old one may be another caller's by now.
TEST(EndOfQuest, ANewCharacterAfterItTakesAFreeSlot) {
    Quest q;
    Game& g = q.session.game;
    FillTestRules(g);
    g.door.user_name = "Jane Doe";
    ASSERT_TRUE(q.Run(" ", EndOfQuest));
    const CharacterRecord cora = TestCharacter("Cora Lee", "Cora", 5);
    std::string users = ReadFile("USER.STS");
    users.replace(kCharacterRecordSize, kCharacterRecordSize, RecordBytes(cora));
    WriteFile("USER.STS", users);

    ASSERT_TRUE(q.Run("Nova\rYfY1\rYYY", ReplaceCharacter));
    EXPECT_FALSE(g.retired);
    EXPECT_EQ(g.current_slot, 3);
    const std::string after = ReadFile("USER.STS");
    EXPECT_EQ(SlotBytes(after, 2), RecordBytes(cora));
    EXPECT_EQ(SlotBytes(after, 3), RecordBytes(g.character));
    EXPECT_EQ(FieldText(g.character.character_name), "Nova");
    EXPECT_EQ(FieldText(g.character.caller_name), "Jane Doe");
    EXPECT_EQ(g.character.gold, 1000);

    // The new character is written as any other.
    g.character.gold = 1234;
    ASSERT_TRUE(q.Run("", EndSession));
    EXPECT_EQ(SlotBytes(ReadFile("USER.STS"), 3), RecordBytes(g.character));
}

}  // namespace
