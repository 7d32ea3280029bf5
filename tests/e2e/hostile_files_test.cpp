// The program against what a game directory may hold or suffer: a kill in
// the middle of creating the player files, short player files, a file-size
// limit, FIFOs where files should be, and a scenario's symbolic links and
// names that lead out of the game directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "character/character_record.h"
#include "e2e_util.h"
#include "support/child_process.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

SpawnOptions Options(const std::string& dir, Connection c = Connection::kRemotePipes) {
    SpawnOptions o;
    o.directory = dir;
    o.connection = c;
    return o;
}

// Sets `key` in dir/GAME.CFG to `value` (the line is replaced, or added).
void SetConfig(const std::string& dir, const std::string& key, const std::string& value) {
    const std::string path = JoinPath(dir, "GAME.CFG");
    std::string text = ReadFile(path);
    const size_t at = text.find("\r\n" + key + " ");
    const std::string line = key + " " + value + "\r\n";
    if (at == std::string::npos) {
        text += line;
    } else {
        text.replace(at + 2, text.find("\r\n", at + 2) + 2 - (at + 2), line);
    }
    WriteFile(path, text);
}

// Reads (and renders) what the program sends for `ms` milliseconds.
void Watch(Process& p, int ms) {
    WaitForBytes(p, "\x01\x02 never sent", ms, p.output.size());
}

long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Starts a local call and answers the welcome and credits screens (what
// follows them need not clear the screen).
bool StartLocally(Process& p, const std::string& dir) {
    return Spawn(p, Options(dir, Connection::kLocalPty)) &&
           WaitForText(p, "Press any key to continue...", kE2eTimeoutMs) && Send(p, " ") &&
           WaitForText(p, "CREDITS-SCREEN", kE2eTimeoutMs) &&
           WaitForText(p, "Press any key to continue...", kE2eTimeoutMs) && Send(p, " ");
}

// A local start without player files: the SysOp is asked and says yes.
bool StartCreatingPlayerFiles(Process& p, const std::string& dir) {
    return StartLocally(p, dir) &&
           WaitForText(p, "User File does not exist.  Create a new one?  [y/N]", kE2eTimeoutMs) &&
           Send(p, "y") && WaitForBytes(p, "Creating User File", kE2eTimeoutMs);
}

// A kill -9 at any moment of the creation of the player files leaves both
// files whole or no USER.STS at all, and the next start works: it offers the
// creation again or finds the files whole.
TEST(PlayerFileCreation, KilledAnywhereLeavesWholeFilesOrNone) {
    GameDir g;
    constexpr int kUsers = 3000;
    SetConfig(g.path, "USERS", std::to_string(kUsers));
    WriteDorinfo(g.path, {.local = true});
    const std::string users = JoinPath(g.path, "USER.STS");
    const std::string saves = JoinPath(g.path, "USER.SAV");
    const long long whole = static_cast<long long>(kUsers) * kCharacterRecordSize;

    // One creation to the end, to time it.
    long long creation_ms = 0;
    {
        Process p;
        ASSERT_TRUE(StartCreatingPlayerFiles(p, g.path)) << VtDump(p.screen);
        const auto start = Clock::now();
        ASSERT_TRUE(WaitForText(p, "Create new character? ([Y]/N)", 60000)) << VtDump(p.screen);
        creation_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        KillChild(p);
        ASSERT_EQ(FileSize(users), whole);
        ASSERT_EQ(FileSize(saves), whole);
    }

    std::mt19937 rng(9);
    int cut_off = 0;
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::remove(users.c_str());
        std::remove(saves.c_str());
        {
            Process p;
            ASSERT_TRUE(StartCreatingPlayerFiles(p, g.path)) << VtDump(p.screen);
            // Now and then after the end: the files are then whole.
            const int until = static_cast<int>(creation_ms * 5 / 4);
            Watch(p, std::uniform_int_distribution<int>(0, until)(rng));
            KillChild(p);
        }
        if (FileSize(users) < 0) {
            ++cut_off;
        } else {
            EXPECT_EQ(FileSize(users), whole);
            EXPECT_EQ(FileSize(saves), whole);
        }

        Process next;
        ASSERT_TRUE(StartLocally(next, g.path)) << VtDump(next.screen);
        ASSERT_TRUE(WaitForScreen(
            next,
            [](const VtScreen& s) {
                return VtContains(s, "Create a new one?  [y/N]") ||
                       VtContains(s, "Create new character? ([Y]/N)") || VtContains(s, "Error #");
            },
            kE2eTimeoutMs))
            << VtDump(next.screen);
        EXPECT_FALSE(VtContains(next.screen, "Error #")) << VtDump(next.screen);
        EXPECT_FALSE(VtContains(next.screen, "slots")) << VtDump(next.screen);
        KillChild(next);
    }
    EXPECT_GE(cut_off, 4) << "the kills came too late to test anything";
}

// Player files made for fewer USERS, or cut off in a record, at a local
// start: the SysOp is told what is wrong and what to do, and the files are
// repaired only with a yes.
TEST(PlayerFileCreation, ShortPlayerFileIsRepairedOnlyWhenTheSysOpSaysYes) {
    GameDir g;
    WriteDorinfo(g.path, {.local = true});
    WritePlayerFiles(g.path, {MakeCharacter("Jane Doe", "Ayla"), MakeBlankSlot(), MakeBlankSlot(),
                              MakeBlankSlot()});
    const std::string users = JoinPath(g.path, "USER.STS");
    const std::string short_file = ReadFile(users).substr(0, 2 * kCharacterRecordSize + 100);
    WriteFile(users, short_file);

    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        Process p;
        ASSERT_TRUE(StartLocally(p, g.path)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, "Add blank slots?  [y/N]", kE2eTimeoutMs)) << VtDump(p.screen);
        EXPECT_TRUE(
            VtContains(p.screen, "USER.STS holds 2 of 4 slots, and 100 bytes of a torn one."))
            << VtDump(p.screen);
        EXPECT_TRUE(
            VtContains(p.screen, "Restore it from a backup, or let the game add blank slots."));
        ASSERT_TRUE(Send(p, answer));
        if (answer[0] == 'n') {
            ASSERT_TRUE(
                WaitForText(p, "ERROR: USER.STS holds fewer slots than USERS.", kE2eTimeoutMs))
                << VtDump(p.screen);
            ASSERT_TRUE(Send(p, " "));
            EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 100);  // the set-up error's read error
            EXPECT_EQ(ReadFile(users), short_file);
            continue;
        }
        ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    }
    const std::string repaired = ReadFile(users);
    ASSERT_EQ(repaired.size(), 4u * kCharacterRecordSize);
    EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Ayla");
    const CharacterBytes blank = EncodeCharacter(MakeBlankSlot());
    for (int slot = 3; slot <= 4; ++slot) {
        EXPECT_EQ(repaired.substr((slot - 1) * kCharacterRecordSize, kCharacterRecordSize),
                  std::string(reinterpret_cast<const char*>(blank.data()), blank.size()))
            << slot;
    }
}

// Under a file-size limit the write that would pass it fails with an error
// box, the record stays as it was (not half renamed), and the program is not
// killed by SIGXFSZ, also when its local screen is a log file at the limit.
TEST(HostileFiles, FileSizeLimitFailsTheWriteWithAnError) {
    const std::string prlimit = "/usr/bin/prlimit";
    if (access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << prlimit;
    {
        GameDir g;
        WriteDorinfo(g.path, {});
        // Slot 4 lies at bytes 681 to 907, across the limit of 800.
        WritePlayerFiles(g.path, {MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot(),
                                  MakeCharacter("Jane Doe", "Ayla")});
        const std::string before = ReadFile(JoinPath(g.path, "USER.STS"));
        SpawnOptions o = Options(g.path);
        o.program = prlimit;
        o.args = {"--fsize=800", WF_PROGRAM};
        Process p;
        ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen) << StderrText(p);
        ASSERT_TRUE(Send(p, "i"));
        ASSERT_TRUE(WaitForText(p, "Please input your character's name.", kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, "Zed\r"));
        ASSERT_TRUE(WaitForText(p, "Zed, Correct?", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "y"));
        ASSERT_TRUE(WaitForText(p, "ERROR: Writing to USER.STS.", kE2eTimeoutMs))
            << VtDump(p.screen) << "exit " << WaitForExit(p, 1000);
        EXPECT_TRUE(VtContains(p.screen, "Error #101")) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, " "));
        ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "Q"));
        ASSERT_TRUE(WaitForText(p, "Error #101", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, " "));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.STS")), before);
    }
    {
        GameDir g;
        WriteDorinfo(g.path, {});
        WriteAylaOnly(g.path);
        WriteFile(JoinPath(g.path, "door.log"), std::string(800, 'x'));
        SpawnOptions o = Options(g.path);
        o.program = prlimit;
        o.args = {"--fsize=800", "/bin/sh", "-c", "exec \"$0\" 2>>door.log", WF_PROGRAM};
        Process p;
        ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen) << "exit " << WaitForExit(p, 1000);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    }
}

// A FIFO where a file should be is a file that is not there: opening it
// never waits for a writer that will not come.
TEST(HostileFiles, FifoInsteadOfAFileNeverHoldsTheNode) {
    {
        GameDir g;
        WriteDorinfo(g.path, {});
        WriteAylaOnly(g.path);
        const std::string welcome = JoinPath(g.path, "WELCOME.ANS");
        std::remove(welcome.c_str());
        ASSERT_EQ(mkfifo(welcome.c_str(), 0666), 0);
        Process p;
        ASSERT_TRUE(StartToMenu(p, Options(g.path))) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    }
    {
        GameDir g;
        WriteAylaOnly(g.path);
        ASSERT_EQ(mkfifo(JoinPath(g.path, "DORINFO1.DEF").c_str(), 0666), 0);
        Process p;
        ASSERT_TRUE(Spawn(p, Options(g.path)));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 1);  // a set-up error
        EXPECT_NE(StderrText(p).find("ERROR: Unable to read DORINFO1.DEF."), std::string::npos)
            << StderrText(p);
    }
}

// Outer/precious.txt, outer/outside.txt and outer/elsewhere/U1.1L1 lie
// outside the game directory outer/game, a copy of the fixture.
struct OuterGameDir {
    OuterGameDir() : path(JoinPath(outer.path, "game")) {
        CopyTree(JoinPath(WF_FIXTURE_DIR, "e2e"), path);
        WriteFile(Outer("precious.txt"), "precious");
        WriteFile(Outer("outside.txt"), "outside");
        WriteFile(Outer("elsewhere/U1.1L1"), "map");
        WriteDorinfo(path, {});
        WriteAylaOnly(path);
    }
    std::string Outer(std::string_view name) const { return JoinPath(outer.path, name); }
    TempDir outer;
    std::string path;
};

// A scenario's GAME.CFG naming files above the game directory, and a
// dangling hall of fame link: the names are refused with the reason, and
// nothing outside the game directory is written or created.
TEST(HostileFiles, ConfiguredNamesNeverLeadOutOfTheGameDirectory) {
    OuterGameDir g;
    SetConfig(g.path, "SCORE", "..\\precious.txt");
    ASSERT_EQ(symlink("../created.txt", JoinPath(g.path, "HALL.ANS").c_str()), 0);
    Process p;
    ASSERT_TRUE(Spawn(p, Options(g.path)));
    ASSERT_TRUE(WaitForText(p, "HALL.ANS is a symbolic link.", kE2eTimeoutMs)) << VtDump(p.screen);
    EXPECT_TRUE(VtContains(p.screen, "ERROR: Unable to Open Hall of Fame File."));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "E"));
    ASSERT_TRUE(WaitForText(p, "..\\precious.txt is outside the game directory.", kE2eTimeoutMs))
        << VtDump(p.screen);
    EXPECT_TRUE(VtContains(p.screen, "Error #5"));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "precious", kE2eTimeoutMs)) << VtDump(p.screen);  // still shown
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_EQ(ReadFile(g.Outer("precious.txt")), "precious");
    EXPECT_FALSE(PathExists(g.Outer("created.txt")));
}

// The install step (cp -R) keeps a scenario's links: a score file linked to
// a file elsewhere is not overwritten on E, and J deletes no explored map in
// a directory that TERRAIN1\USER links to.
TEST(HostileFiles, LinkedScoreFileAndUserDirectoryAreNotWrittenThrough) {
    OuterGameDir g;
    ASSERT_EQ(symlink("../outside.txt", JoinPath(g.path, "SCORES.ANS").c_str()), 0);
    const std::string user_dir = JoinPath(g.path, "TERRAIN1/USER");
    std::remove(JoinPath(user_dir, ".keep").c_str());
    ASSERT_EQ(rmdir(user_dir.c_str()), 0);
    ASSERT_EQ(symlink("../../elsewhere", user_dir.c_str()), 0);
    Process p;
    ASSERT_TRUE(StartToMenu(p, Options(g.path))) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "E"));
    ASSERT_TRUE(WaitForText(p, "SCORES.ANS is a symbolic link.", kE2eTimeoutMs))
        << VtDump(p.screen);
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "outside", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);

    ASSERT_TRUE(Send(p, "J"));
    ASSERT_TRUE(WaitForText(p, "Create New Character? (Y/[N])", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "y"));
    CreateInDialogue(p, "Morwen", "f");
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Morwen");
    EXPECT_EQ(ReadFile(g.Outer("outside.txt")), "outside");
    EXPECT_EQ(ReadFile(g.Outer("elsewhere/U1.1L1")), "map");
}

}  // namespace
