/*
 * Runs the time reset on small player files and compares the bytes before and after. Each test
 * writes its USER.STS into a temporary directory, calls DoorInit, sets max_users and then calls
 * Reset, which catches the local echo. The reset marks a slot with a flag and leaves its minutes
 * alone; the log-on rule later turns that flag into fresh minutes.
 */
#include "character/time_reset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "character/load_save.h"
#include "character/player_files.h"
#include "door/door.h"
#include "game/game.h"
#include "player_file_helpers.h"
#include "support/temp_dir.h"

namespace {

// Runs the reset with the local screen on a pipe; gives the exit code and the echo.
int Reset(Game& game, std::string& echo) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    game.door.link.local_fd = fds[1];
    int code = ResetCallerTimes(game);
    // The write end must be closed before reading: while it is open, read() would wait for more
    // instead of reporting the end. Nothing reads during the reset, so the echo has to fit into
    // the pipe's buffer.
    close(fds[1]);
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        echo.append(buf, n);
    close(fds[0]);
    return code;
}

TEST(ResetCallerTimes, SetsOnlyTheFlagOfUsedSlots) {
    CharacterRecord worn = TestCharacter("Jane Doe", "Ayla");
    worn.minutes_left = 0;
    // A slot with these names counts as free: it gets no flag and is not part of the total.
    CharacterRecord blank = TestCharacter("UNUSED", "UNUSED");
    CharacterRecord other = TestCharacter("Sam Roe", "Brannoc");
    // Minutes still left make no difference; this slot is flagged like the one with 0.
    other.minutes_left = 17;
    const std::string before = PlayerFileBytes({worn, blank, other});
    TempCwd cwd({{"USER.STS", before}});
    Game game;
    DoorInit(game.door);
    game.config.max_users = 3;
    std::string echo;
    EXPECT_EQ(Reset(game, echo), 0);
    EXPECT_EQ(echo, "Time reset for 2 characters.\r\n");

    const std::string after = ReadFile("USER.STS");
    ASSERT_EQ(after.size(), before.size());
    for (int slot : {1, 3}) {
        // The wanted record is the old one with two bytes changed, so a change to another field,
        // minutes_left included, fails the comparison.
        std::string want = SlotBytes(before, slot);
        want[225] = 1;  // time_reset, int16 little-endian
        want[226] = 0;
        EXPECT_EQ(SlotBytes(after, slot), want) << "slot " << slot;
    }
    EXPECT_EQ(SlotBytes(after, 2), SlotBytes(before, 2));
}

// After the reset the log-on time rule gives the BBS's minutes again.
TEST(ResetCallerTimes, NextCallGetsTheBbsMinutes) {
    CharacterRecord worn = TestCharacter("Jane Doe", "Ayla");
    worn.minutes_left = 0;
    TempCwd cwd({{"USER.STS", PlayerFileBytes({worn})}});
    Game game;
    DoorInit(game.door);
    game.config.max_users = 1;
    std::string echo;
    ASSERT_EQ(Reset(game, echo), 0);

    CharacterBytes bytes{};
    const std::string file = ReadFile("USER.STS");
    // Slot 1 is at the start of the file, so its record is the first bytes.size() bytes.
    std::copy_n(file.begin(), bytes.size(), bytes.begin());
    game.character = DecodeCharacter(bytes);
    game.current_slot = 1;
    game.door.minutes_allowed = 60;
    ApplyLogonTime(game);
    EXPECT_EQ(game.door.minutes_allowed, 60);
    // The log-on uses the flag up, so the minutes are given once per reset.
    EXPECT_EQ(game.character.time_reset, 0);
    EXPECT_EQ(game.character.minutes_left, 60);
}

TEST(ResetCallerTimes, MissingOrShortFiles) {
    {
        TempCwd cwd;
        Game game;
        DoorInit(game.door);
        game.config.max_users = 4;
        std::string echo;
        EXPECT_EQ(Reset(game, echo), 1);
        EXPECT_NE(echo.find("Unable to open USER.STS."), std::string::npos) << echo;
    }
    {
        // Fewer records than USERS slots: only the file's own slots are touched.
        const std::string before = PlayerFileBytes({TestCharacter("Jane Doe", "Ayla")}) + "xyz";
        TempCwd cwd({{"USER.STS", before}});
        Game game;
        DoorInit(game.door);
        game.config.max_users = 4;
        std::string echo;
        EXPECT_EQ(Reset(game, echo), 0);
        EXPECT_EQ(ReadFile("USER.STS").size(), before.size());
        EXPECT_EQ(echo, "Time reset for 1 character.\r\n");
    }
}

}  // namespace
