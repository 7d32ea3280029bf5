// The program as a BBS starts it: set-up, welcome screens, main menu, exits.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/vt_screen.h"

namespace {

// Walks through the start one screen at a time instead of calling StartToMenu, because the set-up
// echoes, both key waits and the credits screen are checked on the way. The waits are ASSERTs: if
// a screen does not come, the keys and checks after it would make no sense.
TEST(Startup, LocalCallShowsEchoesWelcomeCreditsTablesAndMenu) {
    GameDir g;
    WriteDorinfo(g.path, {.user_name = "Jane Doe", .local = true});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options(Connection::kLocalPty)));
    // The echoes reach the SysOp's terminal before the welcome screen clears it.
    ASSERT_TRUE(WaitForBytes(p, "Maximum Users = 4", kE2eTimeoutMs));
    ASSERT_TRUE(WaitForBytes(p, "Scenario Name = ", kE2eTimeoutMs));
    ASSERT_TRUE(WaitForText(p, "WELCOME-SCREEN", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    EXPECT_EQ(VtFind(p.screen, "Press any key").row, 23);  // written at row 21 after "||||"
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "CREDITS-SCREEN", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "0.8", kE2eTimeoutMs));
    // The arguments are column, row and length, with columns and rows counted from 1, so this
    // reads cells 58 to 60 of row 2.
    EXPECT_EQ(VtText(p.screen, 58, 2, 3), "0.8");
    VtCell version = VtCellAt(p.screen, 58, 2);
    EXPECT_TRUE(version.bright);
    EXPECT_EQ(version.fg, 7);
    EXPECT_EQ(version.bg, 1);
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    // The progress lines are looked for in all the output received, not on the screen, so the
    // check holds even though the menu has been drawn since.
    for (const char* progress :
         {"Reading Alignment Stats...done.", "Reading Armor Types...done.",
          "Reading Weapon Types...done.", "Reading Ailment Stats...done.",
          "Reading Experience Stats...done.", "Reading Fighting Matrix...done."}) {
        EXPECT_NE(OutputBytes(p).find(progress), std::string::npos) << progress;
    }
    // While the game runs the terminal is raw; on the way out it is restored.
    termios during{};
    // A pseudo-terminal keeps one set of modes for both its ends, so the test's own descriptor
    // shows what the program has set. The wait for the menu prompt above makes sure that the
    // program has got past its terminal set-up.
    ASSERT_EQ(tcgetattr(p.in_fd, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    ASSERT_TRUE(Send(p, "q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(p.in_fd, &after), 0);
    // Both bits must be back: a mere test for non-zero would pass with just one of ECHO and ICANON
    // restored. The cast keeps both sides of the comparison unsigned.
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON), static_cast<tcflag_t>(ECHO | ICANON));
    // Without OPOST a line feed would no longer bring the cursor back to the first column once the
    // program has ended.
    EXPECT_NE(after.c_oflag & OPOST, 0u);
}

// The menu as a caller sees it: the title, its rule, boxes, key letters and shaded labels.
TEST(Startup, MainMenuIsDrawnAsSpecified) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen) << StderrText(p);
    const VtScreen& s = p.screen;
    EXPECT_EQ(VtText(s, 39, 1, 4), "Main");
    // The length counts screen cells, not bytes: these four line characters take twelve bytes in
    // UTF-8.
    EXPECT_EQ(VtText(s, 39, 2, 4), "────");
    struct Row {
        int row;
        const char* text;
    } rows[] = {
        {4, "  [A] View History"},
        {5, "  [B] View Story Line"},
        {6, "  [C] View Documentation"},
        {7, "  [D] View Credits"},
        {8, "  [E] View High Scores"},
        {9, "  [F] View Hall of Fame"},
        {10, "  [G] List Players"},
        {11, "  [H] View Character Profile"},
        {12, "  [I] Change Character Name"},
        {13, "  [J] Create New Character"},
        {14, ""},
        {15, "  [L] Load Game"},
        {16, "  [S] Save Game"},
        {17, "  [P] Play Game"},
        {18, "  [Q] Quit Game"},
        {20, "  Choice:"},
    };
    // The expected texts carry no trailing blanks. Row 14 must be empty, since the letters go from
    // J straight to L.
    for (const Row& r : rows)
        EXPECT_EQ(VtRowText(s, r.row), r.text) << VtDump(s);

    // The fixture's scenario colours: primary green, secondary blue.
    VtCell box = VtCellAt(s, 3, 4);
    // Column 3 holds the opening bracket of "[A]" and column 4 the letter. Colours are numbered in
    // the DOS order, where 1 is blue and 2 is green; in the order of the ANSI colour codes 1 would
    // be red.
    EXPECT_EQ(box.fg, 1);
    EXPECT_FALSE(box.bright);
    VtCell rule = VtCellAt(s, 40, 2);
    EXPECT_EQ(rule.fg, 1);
    VtCell key = VtCellAt(s, 4, 4);
    EXPECT_EQ(key.fg, 7);
    EXPECT_TRUE(key.bright);
    // "View History" (12 characters): two per band for bands 1 to 4, four in
    // band 5. The blank between the words (band 3) shows no colour of its own.
    struct Band {
        // The label starts at column 7, so its character n stands at column 6 + n. Band 3 is
        // therefore columns 11 and 12 and is checked on the "H" at 12, and band 5 is columns 15 to
        // 18, checked at both ends.
        int column, fg;
        bool bright;
    } bands[] = {{7, 7, true},  {8, 7, true},  {9, 2, true},  {10, 2, true}, {12, 2, false},
                 {13, 2, true}, {14, 2, true}, {15, 7, true}, {18, 7, true}};
    for (const Band& b : bands) {
        VtCell c = VtCellAt(s, b.column, 4);
        EXPECT_EQ(c.fg, b.fg) << "column " << b.column;
        EXPECT_EQ(c.bright, b.bright) << "column " << b.column;
    }
    // "  Choice:" fills columns 1 to 9, so a cursor at column 11 leaves one blank before the typed
    // key. The extra parentheses keep the macro from splitting its argument at the comma inside
    // the braces.
    EXPECT_EQ(VtCursor(s), (VtPos{11, 20}));
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

// Goes from the menu to each text screen and back within one session, so a screen that left the
// menu in a bad state would make the next round fail. The keys mix small and capital letters
// because the menu takes both.
TEST(Startup, TextScreensAndCreditsFromTheMenu) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(StartToMenu(p, InFull(g.Options()))) << VtDump(p.screen);
    struct Key {
        const char* key;
        const char* shows;
    } keys[] = {{"a", "HISTORY-TEXT"},
                {"B", "SCENARIO-TEXT"},
                {"c", "RULES-TEXT"},
                {"D", "CREDITS-SCREEN"}};
    for (const Key& k : keys) {
        ASSERT_TRUE(Send(p, k.key));
        ASSERT_TRUE(WaitForText(p, k.shows, kE2eTimeoutMs)) << k.key << VtDump(p.screen);
        // The key is sent after the prompt has appeared, so that it answers this prompt and does
        // not arrive while the text is still being written.
        ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, "x"));
        // "View History" shows that the menu is back. The wait for "Choice:", the menu's last
        // line, then makes sure that the next key is sent to a complete menu.
        ASSERT_TRUE(WaitForText(p, "View History", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs));
    }
    // A key that is not on the menu only writes the prompt again.
    size_t before = p.output.size();
    ASSERT_TRUE(Send(p, "z"));
    // This sequence puts the cursor at row 20, column 3, where "Choice:" starts. The search begins
    // at the output length noted before the key, because the menus drawn earlier would otherwise
    // satisfy it at once.
    ASSERT_TRUE(WaitForBytes(p, "\x1b[20;3H", kE2eTimeoutMs, before));
    // "\x1b[2J" clears the screen, so its absence after the key shows that the menu was not drawn
    // afresh.
    EXPECT_EQ(p.output.find("\x1b[2J", before), std::string::npos);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_NE(OutputBytes(p).find("Quit Game\r\n"), std::string::npos);
}

TEST(Startup, RemoteCallOnPipesKeepsTheLocalScreenOffTheLine) {
    GameDir g;
    WriteDorinfo(g.path, {.user_name = "Jane Doe", .minutes = 30});
    // The character lies at index 1, which is slot 2 for ReadSlot below, as that counts from 1.
    // The blank slot before it means that the search has to go past an unused record, and the four
    // slots agree with USERS 4.
    WritePlayerFiles(g.path, {MakeBlankSlot(), MakeCharacter("JANE DOE", "Ayla"), MakeBlankSlot(),
                              MakeBlankSlot()});
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
    // The player file is read further down, after the exit, when the program can no longer be
    // writing to it.
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    // Set-up echoes go to the BBS's log, never to the caller.
    EXPECT_NE(StderrText(p).find("Maximum Users = 4"), std::string::npos);
    EXPECT_EQ(OutputBytes(p).find("Maximum Users"), std::string::npos);
    // The character was found case-insensitively and written back with its minutes.
    CharacterRecord r = ReadSlot(g.path, 2);
    EXPECT_STREQ(r.character_name.data(), "Ayla");
    EXPECT_GT(r.minutes_left, 0);
    EXPECT_LE(r.minutes_left, 45);
}

// The welcome and credits screens come first, each with its key wait; the
// rule tables are read after them.
TEST(Startup, WelcomeScreensComeBeforeTheRuleTables) {
    GameDir g;
    WriteDorinfo(g.path, {});
    WriteAylaOnly(g.path);
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options()));
    ASSERT_TRUE(WaitForText(p, "WELCOME-SCREEN", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "CREDITS-SCREEN", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
    // This wait is expected to run out, so a passing test spends the full 200 ms here. It has to
    // stand before the second key, which lets the program go on to the tables.
    EXPECT_FALSE(WaitForBytes(p, "Reading", 200)) << "tables read before the credits' key";
    ASSERT_TRUE(Send(p, " "));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    const std::string& out = OutputBytes(p);
    const size_t welcome = out.find("WELCOME-SCREEN");
    const size_t credits = out.find("CREDITS-SCREEN");
    const size_t tables = out.find("Reading Alignment Stats...");
    // npos is the largest size_t, so without this check a missing table line would still pass as
    // coming after the credits.
    ASSERT_NE(tables, std::string::npos);
    EXPECT_LT(welcome, credits);
    EXPECT_LT(credits, tables);
    // The first "Reading" of the whole output must be the one of the alignment table, so no other
    // table can have been announced earlier.
    EXPECT_EQ(out.find("Reading"), tables);
    ASSERT_TRUE(Send(p, "Q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
}

// GAME.CFG as Linux editors save it: LF line ends, blanks left after values.
// The drop file lies in a directory of its own; the files the program
// creates get the names without the blanks.
TEST(Startup, LinuxEditedConfigFile) {
    struct Case {
        const char* name;
        const char* config;
    } cases[] = {
        {"LF line ends",
         "BBS Test Board\nSCORE SCORES.ANS\nHALL HALLFAME.ANS\nUSERS 4\nMAXTIME 60\n"
         "DROPTYPE 1\nDROPFILE NODE1\nWHORES no\n"},
        {"trailing blanks",
         "BBS Test Board \r\nSCORE SCORES.ANS \r\nHALL HALLFAME.ANS \r\nUSERS 4 \r\n"
         "MAXTIME 60 \r\nDROPTYPE 1 \r\nDROPFILE NODE1 \r\nWHORES no \r\n"},
        {"both, with tabs",
         "BBS Test Board\t\nSCORE SCORES.ANS\t \nHALL HALLFAME.ANS  \nUSERS 4\t\n"
         "MAXTIME 60 \nDROPTYPE 1\t\nDROPFILE NODE1 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir g;
        // With no drop file in the game directory itself, reaching the menu shows that DROPFILE
        // was followed to NODE1. A blank kept at the end of the value would name a directory that
        // does not exist.
        std::remove(JoinPath(g.path, "DORINFO1.DEF").c_str());
        WriteFile(JoinPath(g.path, "GAME.CFG"), c.config);
        ASSERT_EQ(mkdir(JoinPath(g.path, "NODE1").c_str(), 0755), 0);
        WriteDorinfo(JoinPath(g.path, "NODE1"), {});
        WriteAylaOnly(g.path);
        Process p;
        ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen) << StderrText(p);
        // The line end belongs to the searched text: a blank kept after the name would stand
        // between "HALLFAME.ANS" and "\r\n" and the search would fail.
        EXPECT_NE(StderrText(p).find("Hall of Fame File = HALLFAME.ANS\r\n"), std::string::npos)
            << StderrText(p);
        ASSERT_TRUE(Send(p, "E"));
        ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs))
            << VtDump(p.screen);
        ASSERT_TRUE(Send(p, " "));
        ASSERT_TRUE(WaitForText(p, "View History", kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);

        // Linux takes "SCORES.ANS" and "SCORES.ANS " for two different files, so these checks need
        // the exact names. The directory scan below also catches a second file created under a
        // name with blanks.
        EXPECT_TRUE(PathExists(JoinPath(g.path, "HALLFAME.ANS")));
        EXPECT_TRUE(PathExists(JoinPath(g.path, "SCORES.ANS")));
        DIR* dir = opendir(g.path.c_str());
        ASSERT_NE(dir, nullptr);
        for (dirent* entry; (entry = readdir(dir)) != nullptr;) {
            const std::string name = entry->d_name;
            EXPECT_TRUE(name.find_first_of(" \t") == std::string::npos) << "\"" << name << "\"";
        }
        closedir(dir);
    }
}

// Every drop-file kind as a BBS writes it brings a remote caller to the menu.
TEST(Startup, EveryDropFileKindReachesTheMenu) {
    for (int kind = 1; kind <= 5; ++kind) {
        SCOPED_TRACE("drop file kind " + std::to_string(kind));
        GameDir g;
        // Removed for all kinds, so that a run with kind 2 to 5 cannot reach the menu by way of a
        // DORINFO1.DEF lying there; WriteDropFile then writes the file that belongs to the kind.
        std::remove(JoinPath(g.path, "DORINFO1.DEF").c_str());
        WriteFile(JoinPath(g.path, "GAME.CFG"),
                  "USERS 4\r\nMAXTIME 60\r\nHALL HALL.ANS\r\nSCORE SCORES.ANS\r\nDROPTYPE " +
                      std::to_string(kind) + "\r\n");
        WriteDropFile(g.path, kind, {.user_name = "Jane Doe", .minutes = 40});
        WriteAylaOnly(g.path);
        Process p;
        ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen) << StderrText(p);
        ASSERT_TRUE(Send(p, "Q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        EXPECT_NE(StderrText(p).find("Drop File Type = " + std::to_string(kind)),
                  std::string::npos);
        // Read after the exit: the character must still be in slot 1 when the program has finished
        // with the player file.
        CharacterRecord r = ReadSlot(g.path, 1);
        EXPECT_STREQ(r.character_name.data(), "Ayla");
    }
}

TEST(Startup, HangUpAtTheMenuEndsWithinASecond) {
    for (Connection c : {Connection::kRemotePipes, Connection::kLocalPty}) {
        GameDir g;
        // The drop file has to agree with the connection: the pseudo-terminal run is marked as a
        // local call, the run on pipes as a remote one.
        WriteDorinfo(g.path, {.local = c == Connection::kLocalPty});
        WriteAylaOnly(g.path);
        Process p;
        SpawnOptions o =
            c == Connection::kLocalPty ? g.Options(Connection::kLocalPty) : g.Options();
        ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen);
        // Taken after the menu is up, so the time for starting the program does not count towards
        // the second allowed.
        auto start = std::chrono::steady_clock::now();
        HangUp(p);
        // The wait is longer than the limit checked below, so a late exit is told apart from none.
        // A program that ended after two seconds would pass here and fail the comparison with one
        // second.
        EXPECT_EQ(WaitForExit(p, 3000), 0);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(1));
        EXPECT_STREQ(ReadSlot(g.path, 1).character_name.data(), "Ayla");
    }
}

TEST(Startup, CallerWithoutAnsiIsTurnedAway) {
    GameDir g;
    WriteDorinfo(g.path, {.ansi = false});
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options()));
    // Status 0, unlike the set-up errors: turning a caller away is a normal end.
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_NE(OutputBytes(p).find("Sorry.  You must have ANSI support to play this game."),
              std::string::npos);
    // No player file was written for this test, so one found here would have been created by the
    // program for a caller it refused.
    EXPECT_FALSE(PathExists(JoinPath(g.path, "USER.STS")));
}

// Every set-up error: the message reaches the local screen (standard error on
// a remote node), nothing waits for a key, and the exit status is the error
// number shown (1 when it is 0), so that the BBS logs a failed start.
TEST(Startup, FatalSetupErrors) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // game directory and breaks one thing in it.
        void (*prepare)(const std::string& dir);
        const char* message;
        int exit_code;
        // Cases that leave this out send no key at all, which shows that the program ends by
        // itself.
        const char* keys = "";
    } cases[] = {
        {"no GAME.CFG", [](const std::string& d) { std::remove(JoinPath(d, "GAME.CFG").c_str()); },
         "ERROR: GAME.CFG not found.", 2},
        {"no SCENARIO.CTL",
         [](const std::string& d) { std::remove(JoinPath(d, "SCENARIO.CTL").c_str()); },
         "ERROR: SCENARIO.CTL not found.", 2},
        {"no drop file",
         [](const std::string& d) { std::remove(JoinPath(d, "DORINFO1.DEF").c_str()); },
         "ERROR: Unable to read DORINFO1.DEF.", 1},
        {"empty drop file",
         [](const std::string& d) { WriteFile(JoinPath(d, "DORINFO1.DEF"), ""); },
         "ERROR: Unable to read DORINFO1.DEF.", 1},
        {"unknown drop type",
         [](const std::string& d) {
             // The kinds run from 1 to 5, so 9 names none of them.
             WriteFile(JoinPath(d, "GAME.CFG"), "USERS 4\r\nDROPTYPE 9\r\n");
         },
         "ERROR: Unknown drop file type.", 1},
        {"PCBOARD.SYS missing",
         [](const std::string& d) {
             // Kind 2 needs PCBOARD.SYS, while the directory holds just the DORINFO1.DEF written
             // before this step.
             WriteFile(JoinPath(d, "GAME.CFG"), "USERS 4\r\nDROPTYPE 2\r\n");
         },
         "ERROR: Unable to read PCBOARD.SYS.", 1},
        {"drop directory missing",
         [](const std::string& d) {
             // The searched text includes "Error #3", so this case ties the number shown to the
             // exit status 3.
             WriteFile(JoinPath(d, "GAME.CFG"), "USERS 4\r\nDROPTYPE 1\r\nDROPFILE nowhere\r\n");
         },
         "Error #3\r\nERROR: Unable to enter the drop file directory nowhere.\r\n", 3},
        {"more slots than a 16-bit count holds",
         [](const std::string& d) {
             // 32767 is the largest signed 16-bit value; 40000 stored in such a field would turn
             // negative.
             WriteFile(JoinPath(d, "GAME.CFG"), "USERS 40000\r\nMAXTIME 60\r\nDROPTYPE 1\r\n");
         },
         "ERROR: USERS in GAME.CFG must be a number from 1 to 32767, not \"40000\".", 1},
        {"the score file named as the player file",
         [](const std::string& d) {
             // The small letters matter: "user.sts" must be recognised as USER.STS although Linux
             // itself tells the two names apart.
             WriteFile(JoinPath(d, "GAME.CFG"),
                       "USERS 4\r\nMAXTIME 60\r\nDROPTYPE 1\r\nSCORE user.sts\r\nHALL H.ANS\r\n");
         },
         "ERROR: SCORE user.sts is the player file: the game would overwrite it.", 1},
        {"remote caller, no player file", [](const std::string&) {}, "ERROR: USER.STS not found.",
         2, "  "},
        {"DOOR32.SYS socket not open",
         [](const std::string& d) {
             WriteFile(JoinPath(d, "GAME.CFG"), "USERS 4\r\nMAXTIME 60\r\nDROPTYPE 5\r\n");
             // The first two lines announce a socket connection on descriptor 77, which is not
             // open in the started program, so the file is read without trouble and the connection
             // is what fails.
             WriteFile(
                 JoinPath(d, "DOOR32.SYS"),
                 "2\r\n77\r\n38400\r\nTest BBS\r\n1\r\nJane Doe\r\nJane\r\n30\r\n60\r\n1\r\n1\r\n");
         },
         "ERROR: TriDoor was unable to setup your COM port.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir g;
        // The valid drop file comes first and the case's change second. The other way round, this
        // call would put back the DORINFO1.DEF that two of the cases remove or empty.
        WriteDorinfo(g.path, {});
        c.prepare(g.path);
        Process p;
        ASSERT_TRUE(Spawn(p, g.Options()));
        // Just the case without a player file has keys: its error comes after the welcome and
        // credits screens, and the two blanks answer their key waits.
        if (*c.keys != '\0') Send(p, c.keys);
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), c.exit_code);
        std::string err = StderrText(p);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("Please check your setup.\a"), std::string::npos) << err;
        // The test writes no USER.STS, so this shows that a failed start does not create one.
        EXPECT_FALSE(PathExists(JoinPath(g.path, "USER.STS")));
        EXPECT_EQ(OutputBytes(p).find("Error #"), std::string::npos);
    }
}

// A USER.STS of 20 slots with USERS 10: the caller of slot 20 would not be
// found and would create a second character. The call, the daily reset and
// the administration all stop with both numbers and change nothing.
TEST(Startup, MorePlayerSlotsThanUsersIsASetUpError) {
    GameDir g;
    WriteDorinfo(g.path, {});
    std::vector<CharacterRecord> slots(20, MakeBlankSlot());
    // Index 19 is slot 20, the last one and beyond the 10 users set below.
    slots[19] = MakeCharacter("Jane Doe", "Ayla");
    WritePlayerFiles(g.path, slots);
    const std::string before = ReadFile(JoinPath(g.path, "USER.STS"));
    std::string config = ReadFile(JoinPath(g.path, "GAME.CFG"));
    // The 7 is the length of "USERS 4". If the fixture's configuration no longer held that text,
    // find would give npos and replace would throw, so the test could not go on with an unchanged
    // file.
    config.replace(config.find("USERS 4"), 7, "USERS 10");
    WriteFile(JoinPath(g.path, "GAME.CFG"), config);
    const std::string message =
        "ERROR: USER.STS holds 20 slots, but USERS in GAME.CFG is 10.  Set USERS to 20";
    // The empty list stands for an ordinary call; the others are the daily reset and two forms of
    // the administration command.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"RESETTIME"}, {"PLAYERS"}, {"PLAYERS", "SHOW", "1"}}) {
        SCOPED_TRACE(args.empty() ? std::string("a call") : args.back());
        SpawnOptions o = g.Options();
        o.args = args;
        Process p;
        ASSERT_TRUE(Spawn(p, o));
        // Closing the input gives end of file to anything that reads it, so no run can sit waiting
        // for a key.
        CloseInput(p);
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 1);
        EXPECT_NE(StderrText(p).find(message), std::string::npos) << StderrText(p);
        EXPECT_EQ(OutputBytes(p), "") << "the caller saw a screen";
        // The comparison covers the whole file, so even a single changed byte in an unused slot
        // would show.
        EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.STS")), before);
    }
    // Set as the file says, the caller of slot 20 is found.
    config.replace(config.find("USERS 10"), 8, "USERS 20");
    // The player file is still the one with 20 slots; only the setting has changed, so reaching
    // the menu now shows that the mismatch alone stopped the runs above.
    WriteFile(JoinPath(g.path, "GAME.CFG"), config);
    Process p;
    ASSERT_TRUE(StartToMenu(p, g.Options())) << VtDump(p.screen);
}

// On the SysOp's own terminal a set-up error waits for a key before it ends.
TEST(Startup, LocalFatalErrorWaitsForAKey) {
    GameDir g;
    std::remove(JoinPath(g.path, "SCENARIO.CTL").c_str());
    Process p;
    ASSERT_TRUE(Spawn(p, g.Options(Connection::kLocalPty)));
    ASSERT_TRUE(WaitForText(p, "Please check your setup.", kE2eTimeoutMs)) << VtDump(p.screen);
    auto start = std::chrono::steady_clock::now();
    // The text is one that does not come, so the result is false whether the program waits or has
    // ended. The elapsed time tells the two apart: an early end cuts the wait short, and 250 of
    // the 300 ms leaves room for timer differences.
    EXPECT_FALSE(WaitForBytes(p, "never sent", 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250))
        << "ended without waiting for the key";
    ASSERT_TRUE(Send(p, " "));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 2);  // file not found
}

}  // namespace
