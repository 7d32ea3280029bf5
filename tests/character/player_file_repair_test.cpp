// Creating the player files whole, and repairing short ones at start-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "character/player_file_helpers.h"
#include "character/player_files.h"
#include "game/game.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"

namespace {

void SetUpGame(Game& game, int max_users) {
    game.config.max_users = static_cast<int16_t>(max_users);
    game.scenario.start_x = 12;
    game.scenario.start_y = 7;
}

std::string Blank() {
    Game game;
    SetUpGame(game, 1);
    return RecordBytes(BlankCharacter(game));
}

std::string Slots(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += RecordBytes(TestCharacter("Caller " + std::to_string(i), "Name"));
    return bytes;
}

std::string Blanks(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += Blank();
    return bytes;
}

// A full disk (the file-size limit here) while the player files are created
// ends the program with the error and leaves no player file: the next local
// start offers to create them again instead of every caller meeting a short
// USER.STS.
TEST(CreatePlayerFiles, FullDiskLeavesNoPlayerFile) {
    TempCwd dir({{"USER.SAV", "an old save file"}});
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);  // as the program does
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);  // the local screen of a bare game
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 2 * 227 + 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        Game game;
        SetUpGame(game, 4);
        CreatePlayerFiles(game);
        _exit(99);  // not reached: FatalSetupError ends the program
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kDosWriteError);
    EXPECT_FALSE(PathExists("USER.STS"));
    EXPECT_EQ(ReadFile("USER.SAV"), "an old save file");
    EXPECT_EQ(HiddenNames("."), std::vector<std::string>{});
}

// A local start in a game directory whose player files are short: a local
// caller (the SysOp) answers the offer to add blank slots.
struct LocalStart {
    explicit LocalStart(int max_users) {
        SetUpGame(s.game, max_users);
        s.game.local_mode = true;
        s.game.door.local = true;  // the local screen is the caller's terminal
        s.game.character = TestCharacter("Jane Doe", "Current");
    }
    ScreenSession s;
};

TEST(CheckPlayerFiles, ShortFilesGetBlankSlotsWhenTheSysOpSaysYes) {
    const std::string torn = Slots(2) + std::string(100, 'z');
    struct Case {
        std::string users, saves;
        const char* report;
        std::string users_after, saves_after;
    } cases[] = {
        // USERS raised from 2 to 4.
        {Slots(2), Slots(2), "USER.SAV holds 2 of 4 slots.", Slots(2) + Blanks(2),
         Slots(2) + Blanks(2)},
        // A creation cut off in the middle of a record.
        {torn, Blanks(4), "USER.STS holds 2 of 4 slots, and 100 bytes of a torn one.",
         Slots(2) + Blanks(2), Blanks(4)},
        {Slots(4), Slots(3), "USER.SAV holds 3 of 4 slots.", Slots(4), Slots(3) + Blanks(1)},
        // The save file's torn slot after the four whole ones is made whole.
        {Slots(4), Slots(4) + "zz", "USER.SAV holds 4 of 4 slots, and 2 bytes of a torn one.",
         Slots(4), Slots(4) + Blanks(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        TempCwd dir({{"USER.STS", c.users}, {"USER.SAV", c.saves}});
        LocalStart start(4);
        const bool both = c.users_after != c.users && c.saves_after != c.saves;
        SendKeys(start.s, both ? "yy" : "y");
        ASSERT_TRUE(RunOperation(start.s, [](Game& g) { CheckPlayerFiles(g); }));
        const VtScreen& screen = Render(start.s);
        EXPECT_TRUE(VtContains(screen, c.report)) << VtDump(screen);
        EXPECT_TRUE(
            VtContains(screen, "Restore it from a backup, or let the game add blank slots."));
        EXPECT_TRUE(VtContains(screen, "Add blank slots?  [y/N]")) << VtDump(screen);
        EXPECT_TRUE(VtContains(screen, "blank slots to USER.S")) << VtDump(screen);
        EXPECT_TRUE(VtContains(screen, "...Done.")) << VtDump(screen);
        EXPECT_EQ(ReadFile("USER.STS"), c.users_after);
        EXPECT_EQ(ReadFile("USER.SAV"), c.saves_after);
        EXPECT_EQ(RecordBytes(start.s.game.character),
                  RecordBytes(TestCharacter("Jane Doe", "Current")));
        EXPECT_EQ(start.s.game.last_io_result, 0);
    }

    // Whole files: nothing is said or asked.
    TempCwd dir({{"USER.STS", Slots(4)}, {"USER.SAV", Blanks(4)}});
    LocalStart start(4);
    ASSERT_TRUE(RunOperation(start.s, [](Game& g) { CheckPlayerFiles(g); }));
    EXPECT_EQ(SentBytes(start.s), "");
}

TEST(CheckPlayerFiles, MissingSaveFileIsCreatedWhenTheSysOpSaysYes) {
    TempCwd dir({{"USER.STS", Slots(3)}});
    LocalStart start(3);
    SendKeys(start.s, "y");
    ASSERT_TRUE(RunOperation(start.s, [](Game& g) { CheckPlayerFiles(g); }));
    const VtScreen& screen = Render(start.s);
    EXPECT_TRUE(
        VtContains(screen, "USER.SAV does not exist.  Create it with 3 blank slots?  [y/N]"))
        << VtDump(screen);
    EXPECT_TRUE(VtContains(screen, "Creating User Save File...Done.")) << VtDump(screen);
    EXPECT_EQ(ReadFile("USER.SAV"), Blanks(3));
    EXPECT_EQ(ReadFile("USER.STS"), Slots(3));
    EXPECT_EQ(RecordBytes(start.s.game.character),
              RecordBytes(TestCharacter("Jane Doe", "Current")));
}

// In a remote call there is nobody to ask: the local screen (the BBS's log)
// says what is wrong and what to do, and nothing is changed.
TEST(CheckPlayerFiles, RemoteCallReportsAndChangesNothing) {
    TempCwd dir({{"USER.STS", Slots(2) + "zz"}});
    ScreenSession s;
    SetUpGame(s.game, 4);
    int local[2];
    ASSERT_EQ(pipe2(local, O_CLOEXEC | O_NONBLOCK), 0);
    s.game.door.link.local_fd = local[1];
    ASSERT_TRUE(RunOperation(s, [](Game& g) { CheckPlayerFiles(g); }));
    char text[512] = {};
    const ssize_t n = read(local[0], text, sizeof text);
    EXPECT_EQ(std::string(text, n > 0 ? n : 0),
              "\r\nUSER.STS holds 2 of 4 slots, and 2 bytes of a torn one.  Start the game "
              "locally to repair it.\r\n"
              "\r\nUSER.SAV does not exist.  Start the game locally to create it.\r\n");
    EXPECT_EQ(SentBytes(s), "");
    EXPECT_EQ(ReadFile("USER.STS"), Slots(2) + "zz");
    EXPECT_FALSE(PathExists("USER.SAV"));
    close(local[0]);
    close(local[1]);
}

}  // namespace
