/*
 * Feeds small GAME.CFG and SCENARIO.CTL files to the two set-up readers and checks the values read
 * and the lines echoed to the local screen. RunWithLocalScreen points the door's local descriptor
 * at a file, calls a reader through a common signature and returns values and echo in one Result.
 * Some set-up errors end the program, so ExpectFatal runs the reader in a child process and checks
 * its exit status and standard error. Bad numbers deserve attention here, because depending on the
 * key they become 0, end the reading or are fatal.
 */
#include "config/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "door/door.h"
#include "failing_files.h"
#include "support/temp_dir.h"

namespace {

// Has room for both records although a reader fills only one; the other keeps its start values.
struct Result {
    GameConfig config;
    ScenarioConfig scenario;
    std::string echo;  // the local screen
};

// The readers as start-up calls them, on a door and a configuration file name.
void ReadConfigFile(DoorSession& door, const std::string& config_name, Result& r) {
    ReadGameConfig(door, config_name, r.config);
}
// Takes a name only to fit Reader. It is ignored, so the GAME.CFG that callers pass has no effect.
void ReadScenarioFile(DoorSession& door, const std::string&, Result& r) {
    ReadScenarioControl(door, r.scenario);
}
using Reader = void (*)(DoorSession& door, const std::string& config_name, Result& r);

// Runs `read` in the current directory with the local screen on a file.
Result RunWithLocalScreen(Reader read, const std::string& config_name = "GAME.CFG") {
    Result r;
    DoorSession door;
    DoorInit(door);
    // A directory of its own keeps the screen file out of the current one, where the readers look
    // for their files.
    TempDir screen_dir;
    const std::string screen = JoinPath(screen_dir.path, "local.txt");
    int fd = open(screen.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    door.link.local_fd = fd;
    read(door, config_name, r);
    // Detached before the close, so that the door is not left with a closed descriptor.
    door.link.local_fd = -1;
    close(fd);
    r.echo = ReadFile(screen);
    return r;
}

Result ReadConfig(std::string_view bytes, const std::string& config_name = "GAME.CFG") {
    TempCwd cwd({{"GAME.CFG", bytes}});
    return RunWithLocalScreen(ReadConfigFile, config_name);
}

Result ReadScenario(std::string_view bytes) {
    TempCwd cwd({{"SCENARIO.CTL", bytes}});
    return RunWithLocalScreen(ReadScenarioFile);
}

// Keys match in either case, but only at the very start of a line. The indented USERS line and the
// USER line are passed over without echo, so max_users stays 50.
TEST(ReadGameConfig, EveryKeyWithEcho) {
    Result r = ReadConfig(
        "; Sample configuration\r\n"
        "BBS The Dragon's Lair\r\n"
        "sysop Joe  Bloggs \t \r\n"
        "DropFile C:\\BBS\\NODE1\r\n"
        "SCOREFILE SCORES.ANS\r\n"
        "HALL HALL.ANS\r\n"
        "USERS 50\r\n"
        "MAXTIME 45\r\n"
        "DELDAYS $1E\r\n"
        "DROPTYPE 3\r\n"
        "WHORES yes\r\n"
        " USERS 99\r\n"
        "USER 77\r\n");
    const GameConfig& c = r.config;
    EXPECT_EQ(c.bbs_name, "The Dragon's Lair");
    EXPECT_EQ(c.sysop_name, "Joe  Bloggs");  // the blanks an editor left at the end dropped
    EXPECT_EQ(c.drop_path, "C:\\BBS\\NODE1");
    EXPECT_EQ(c.score_file, "SCORES.ANS");
    EXPECT_EQ(c.hall_of_fame_file, "HALL.ANS");
    EXPECT_EQ(c.max_users, 50);
    EXPECT_EQ(c.max_time, 45);
    // $1E is hexadecimal: 16 + 14 = 30.
    EXPECT_EQ(c.deletion_days, 30);
    EXPECT_EQ(c.drop_type, 3);
    EXPECT_TRUE(c.whores_enabled);
    EXPECT_EQ(r.echo,
              "BBS Name = The Dragon's Lair\r\n"
              "SysOp Name = Joe  Bloggs\r\n"
              "Drop Path = C:\\BBS\\NODE1\r\n"
              "Score File = SCORES.ANS\r\n"
              "Hall of Fame File = HALL.ANS\r\n"
              "Maximum Users = 50\r\n"
              "Maximum Time for User = 45\r\n"
              "Days Until User Deletion = 30\r\n"
              "Drop File Type = 3\r\n"
              "Whores = TRUE\r\n"
              "\r\n");
}

// A missing USERS leaves max_users at 0 without an error, although a written USERS 0 is fatal.
// Code that uses the value cannot count on at least 1.
TEST(ReadGameConfig, MissingKeysKeepStartValues) {
    Result r = ReadConfig("BBS Somewhere\r\n");
    const GameConfig& c = r.config;
    EXPECT_EQ(c.drop_path, "");
    EXPECT_EQ(c.max_time, 0);
    EXPECT_EQ(c.max_users, 0);
    EXPECT_FALSE(c.whores_enabled);
    EXPECT_EQ(r.echo, "BBS Name = Somewhere\r\n\r\n");
}

// Keys below an empty line are lost without a message, so a blank line cannot be used to group
// settings.
TEST(ReadGameConfig, EmptyLineEndsTheReading) {
    Result r = ReadConfig("BBS One\r\n\r\nSYSOP Two\r\nUSERS 5\r\n");
    EXPECT_EQ(r.config.bbs_name, "One");
    EXPECT_EQ(r.config.sysop_name, "");
    EXPECT_EQ(r.config.max_users, 0);
    EXPECT_EQ(r.echo, "BBS Name = One\r\n\r\n");
}

// DROPTYPE is lenient where USERS and MAXTIME are not. Text that does not convert as a whole gives
// 0, and a large number keeps its low 16 bits: 70000 - 65536 = 4464.
TEST(ReadGameConfig, NumberValues) {
    struct Case {
        std::string line;
        int16_t value;
    } cases[] = {
        {"DROPTYPE 3 ", 3},       {"DROPTYPE 3\t", 3}, {"DROPTYPE  3", 3}, {"DROPTYPE $4", 4},
        {"DROPTYPE -2", -2},      {"DROPTYPE x", 0},   {"DROPTYPE", 0},    {"DROPTYPE 2.5", 0},
        {"DROPTYPE 70000", 4464}, {"DROPTYPE 3 x", 0},
    };
    for (const Case& c : cases) {
        Result r = ReadConfig(c.line + "\r\n");
        EXPECT_EQ(r.config.drop_type, c.value) << c.line;
        EXPECT_EQ(r.echo, "Drop File Type = " + std::to_string(c.value) + "\r\n\r\n") << c.line;
    }
}

// YES is looked for anywhere in the line, in either case and without regard to word limits, so
// "eyes" turns the option on because it contains "yes". A later line replaces an earlier one, and
// both are echoed.
TEST(ReadGameConfig, WhoresSearchesTheWholeLine) {
    struct Case {
        std::string lines;
        bool enabled;
        std::string echo;
    } cases[] = {
        {"WHORES no", false, "Whores = FALSE\r\n"},
        {"Whores yes", true, "Whores = TRUE\r\n"},
        {"WHORES YES PLEASE", true, "Whores = TRUE\r\n"},
        {"WHORESYES", true, "Whores = TRUE\r\n"},
        {"WHORES", false, "Whores = FALSE\r\n"},
        {"WHORES eyes", true, "Whores = TRUE\r\n"},
        {"WHORES yes\r\nWHORES no", false, "Whores = TRUE\r\nWhores = FALSE\r\n"},
        {"  WHORES YES", false, ""},
    };
    for (const Case& c : cases) {
        Result r = ReadConfig(c.lines + "\r\n");
        EXPECT_EQ(r.config.whores_enabled, c.enabled) << c.lines;
        EXPECT_EQ(r.echo, c.echo + "\r\n") << c.lines;
    }
}

TEST(ReadGameConfig, ValuesAndLines) {
    const std::string long_name(100, 'n');
    const std::string long_path(200, 'p');
    // The part of an over-long line beyond 255 characters is dropped, not read
    // as a line of its own.
    const std::string long_line = "BBS " + std::string(251, 'x') + "SYSOP Evil";
    Result r = ReadConfig("BBS " + long_name + "\r\nDROPFILE " + long_path + "\r\n" + "HALL\r\n" +
                          "SCORE first\r\nSCORE second\r\n" + long_line + "\r\nUSERS 3\r\n");
    const GameConfig& c = r.config;
    // The later BBS line wins. Names are cut to 61 characters and the path to 127, and the echo
    // shows the cut value.
    EXPECT_EQ(c.bbs_name, std::string(251, 'x').substr(0, 61));
    EXPECT_EQ(c.drop_path, long_path.substr(0, 127));
    EXPECT_EQ(c.hall_of_fame_file, "");
    EXPECT_EQ(c.score_file, "second");
    EXPECT_EQ(c.sysop_name, "");
    EXPECT_EQ(c.max_users, 3);
    EXPECT_EQ(r.echo, "BBS Name = " + long_name.substr(0, 61) +
                          "\r\nDrop Path = " + long_path.substr(0, 127) +
                          "\r\nHall of Fame File = \r\nScore File = first\r\n"
                          "Score File = second\r\nBBS Name = " +
                          std::string(61, 'x') + "\r\nMaximum Users = 3\r\n\r\n");
}

// Linux file names are case sensitive, so the reader has to find a name that differs only in case.
// ReadConfig is not used because it would write GAME.CFG.
TEST(ReadGameConfig, NamedFileIsMatchedWithoutCase) {
    TempCwd cwd({{"Node2.Cfg", "USERS 9\r\n"}});
    Result r = RunWithLocalScreen(ReadConfigFile, "NODE2.CFG");
    EXPECT_EQ(r.config.max_users, 9);
}

// Files saved by a Linux editor: LF line ends, blanks left after a value.
TEST(ReadGameConfig, LinuxEditedFile) {
    Result r = ReadConfig(
        "BBS Test Board\n"
        "HALL HALLFAME.ANS \n"
        "SCORE  SCORES.ANS\t\n"
        "DROPFILE /bbs/node1/  \n"
        "USERS 4 \n"
        "MAXTIME 60\t\n"
        "DROPTYPE 1 \n"
        "\n"
        "SYSOP Unread\n");
    const GameConfig& c = r.config;
    EXPECT_EQ(c.bbs_name, "Test Board");
    EXPECT_EQ(c.hall_of_fame_file, "HALLFAME.ANS");
    // One blank separates key and value; the second one belongs to the value.
    EXPECT_EQ(c.score_file, " SCORES.ANS");  // only the end is trimmed
    EXPECT_EQ(c.drop_path, "/bbs/node1/");
    EXPECT_EQ(c.max_users, 4);
    EXPECT_EQ(c.max_time, 60);
    EXPECT_EQ(c.drop_type, 1);
    EXPECT_EQ(c.sysop_name, "");  // the empty line ends the reading, as with CR LF
    EXPECT_EQ(r.echo,
              "BBS Name = Test Board\r\n"
              "Hall of Fame File = HALLFAME.ANS\r\n"
              "Score File =  SCORES.ANS\r\n"
              "Drop Path = /bbs/node1/\r\n"
              "Maximum Users = 4\r\n"
              "Maximum Time for User = 60\r\n"
              "Drop File Type = 1\r\n"
              "\r\n");
}

// USERS and MAXTIME are whole numbers in range, never wrapped into 16 bits.
TEST(ReadGameConfig, SlotsAndTimeInRange) {
    // These are the edges of what is accepted: USERS starts at 1, MAXTIME at 0, and both end at
    // 32767, which is $7FFF. The field that a line does not set is expected to stay 0.
    struct Case {
        std::string line;
        int16_t users, time;
    } cases[] = {
        {"USERS 1", 1, 0},   {"USERS 32767", 32767, 0},   {"USERS $7FFF", 32767, 0},
        {"MAXTIME 0", 0, 0}, {"MAXTIME 32767", 0, 32767},
    };
    for (const Case& c : cases) {
        Result r = ReadConfig(c.line + "\r\n");
        EXPECT_EQ(r.config.max_users, c.users) << c.line;
        EXPECT_EQ(r.config.max_time, c.time) << c.line;
    }
}

// The colours become PC text colour numbers, red 4 and magenta 5, and are not echoed. This reader
// also ends without the closing empty line that the GAME.CFG reader prints.
TEST(ReadScenarioControl, EveryKeyWithEcho) {
    Result r = ReadScenario(
        "GNAME The Long Road\r\n"
        "gcreator A. Writer\r\n"
        "GHEAL Herb\r\n"
        "GINN The Inn\r\n"
        "GTEMPLE Temple\r\n"
        "GMED Apothecary\r\n"
        "GARMORY Smith\r\n"
        "GWEAPONS Blades\r\n"
        "GTRANSPORT Stables\r\n"
        "GWHORE Parlour\r\n"
        "STARTX 10\r\n"
        "STARTY $C\r\n"
        "GCOLOR red\r\n"
        "GSHADE Magenta\r\n"
        "Comment line\r\n");
    const ScenarioConfig& s = r.scenario;
    EXPECT_EQ(s.scenario_name, "The Long Road");
    EXPECT_EQ(s.scenario_creator, "A. Writer");
    EXPECT_EQ(s.healing_unit_name, "Herb");
    EXPECT_EQ(s.inn_name, "The Inn");
    EXPECT_EQ(s.temple_name, "Temple");
    EXPECT_EQ(s.medical_shop_name, "Apothecary");
    EXPECT_EQ(s.armory_name, "Smith");
    EXPECT_EQ(s.weapon_shop_name, "Blades");
    EXPECT_EQ(s.transport_shop_name, "Stables");
    EXPECT_EQ(s.whore_house_name, "Parlour");
    EXPECT_EQ(s.start_x, 10);
    EXPECT_EQ(s.start_y, 12);
    EXPECT_EQ(s.primary_color, 4);
    EXPECT_EQ(s.secondary_color, 5);
    EXPECT_EQ(r.echo,
              "Scenario Name = The Long Road\r\n"
              "Scenario Creatore = A. Writer\r\n"
              "Healing Unit Name = Herb\r\n"
              "Resting Place Name = The Inn\r\n"
              "Place of Worship = Temple\r\n"
              "Medical Shop Name = Apothecary\r\n"
              "Armor Shop Name = Smith\r\n"
              "Weapons Shop Name = Blades\r\n"
              "Transportation Shop Name = Stables\r\n"
              "Whore House Name = Parlour\r\n"
              "User's Starting X Position = 10\r\n"
              "User's Starting Y Position = 12\r\n");
}

// The value only has to begin with a known word, so greenish counts as green. An unknown word
// keeps the earlier colour: BLUE followed by cyan stays 1. A second blank before the word is part
// of the value, so nothing matches.
TEST(ReadScenarioControl, ColorWords) {
    struct Case {
        std::string lines;
        int primary;
    } cases[] = {
        {"GCOLOR red", 4},
        {"GCOLOR Magenta", 5},
        {"GCOLOR WHITE", 7},
        {"GCOLOR blue", 1},
        {"GCOLOR green", 2},
        {"GCOLOR greenish", 2},
        {"GCOLOR cyan", 0},
        {"GCOLOR  red", 0},
        {"GCOLOR re", 0},
        {"GCOLOR", 0},
        {"GCOLOR BLUE\r\nGCOLOR cyan", 1},
        {"GCOLOR BLUE\r\nGCOLOR red", 4},
    };
    for (const Case& c : cases) {
        Result r = ReadScenario(c.lines + "\r\n");
        EXPECT_EQ(r.scenario.primary_color, c.primary) << c.lines;
        EXPECT_EQ(r.scenario.secondary_color, 0) << c.lines;
        EXPECT_EQ(r.echo, "") << c.lines;
    }
}

// The blank after STARTX 10 must not make the number fail, since that would end the reading before
// STARTY and GCOLOR.
TEST(ReadScenarioControl, LinuxEditedFile) {
    Result r = ReadScenario("GNAME The Long Road \nSTARTX 10 \nSTARTY 12\t\nGCOLOR red \n");
    const ScenarioConfig& s = r.scenario;
    EXPECT_EQ(s.scenario_name, "The Long Road");
    EXPECT_EQ(s.start_x, 10);
    EXPECT_EQ(s.start_y, 12);  // the reading went on after STARTX
    EXPECT_EQ(s.primary_color, 4);
}

// A start position that fails is stored and echoed as 0 and stops the reading without an error.
// "1O" ends in the letter O, so STARTY keeps the 7 read before it and the 9 is never reached.
TEST(ReadScenarioControl, StartPositionThatDoesNotConvertEndsTheReading) {
    Result r = ReadScenario("STARTY 7\r\nSTARTX 1O\r\nGNAME Never\r\nSTARTY 9\r\n");
    EXPECT_EQ(r.scenario.start_x, 0);
    EXPECT_EQ(r.scenario.start_y, 7);
    EXPECT_EQ(r.scenario.scenario_name, "");
    EXPECT_EQ(r.echo,
              "User's Starting Y Position = 7\r\n"
              "User's Starting X Position = 0\r\n");

    // 70000 converts and wraps to 4464, so the reading goes on to STARTY, whose missing value then
    // ends it.
    Result y = ReadScenario("STARTX 70000\r\nSTARTY\r\nGNAME Never\r\n");
    EXPECT_EQ(y.scenario.start_x, 4464);
    EXPECT_EQ(y.scenario.start_y, 0);
    EXPECT_EQ(y.scenario.scenario_name, "");
}

// Widths differ by field: 60 characters of GHEAL are cut to 51, 140 of GNAME to 127 and 70 of
// GWHORE to 61. The rest is dropped and the next key is read as usual.
TEST(ReadScenarioControl, EmptyLineEndsAndWidthsCut) {
    const std::string heal(60, 'h');
    const std::string name(140, 'g');
    Result r = ReadScenario("GHEAL " + heal + "\r\nGNAME " + name + "\r\nGWHORE " +
                            std::string(70, 'w') + "\r\n\r\nGINN Unread\r\n");
    const ScenarioConfig& s = r.scenario;
    EXPECT_EQ(s.healing_unit_name, heal.substr(0, 51));
    EXPECT_EQ(s.scenario_name, name.substr(0, 127));
    EXPECT_EQ(s.whore_house_name, std::string(61, 'w'));
    EXPECT_EQ(s.inn_name, "");
}

// Fatal set-up errors: the message on the local screen (standard error),
// no key wait without a terminal, exit code 0.
// The set-up error ends the program with its error number as the exit
// status (1 for a message without one).
void ExpectFatal(Reader read, const std::string& config_name, const char* pattern, int exit_code) {
    // The block runs in a child process, so its exit does not end the test program. Standard input
    // comes from /dev/null so that there is no terminal, and descriptor 2 sends the local screen
    // to standard error, which is searched for the pattern, a regular expression. Status 3 means
    // the set-up failed and 4 that the reader returned; no test expects either, so both are
    // reported as failures.
    EXPECT_EXIT(
        {
            if (std::freopen("/dev/null", "r", stdin) == nullptr) std::_Exit(3);
            Result r;
            DoorSession door;
            DoorInit(door);
            door.link.local_fd = 2;
            read(door, config_name, r);
            std::_Exit(4);  // not reached
        },
        ::testing::ExitedWithCode(exit_code), pattern);
}

TEST(ReadConfigDeathTest, MissingFiles) {
    TempCwd cwd;
    ExpectFatal(ReadConfigFile, "GAME.CFG",
                "\r\n\r\nError #2\r\nERROR: GAME.CFG not found.\r\nPlease check your setup.\a\r\n",
                2);
    // The message names GAME.CFG although OTHER.CFG was asked for; neither exists here.
    ExpectFatal(ReadConfigFile, "OTHER.CFG", "ERROR: GAME.CFG not found\\.", 2);
    ExpectFatal(ReadScenarioFile, "GAME.CFG", "ERROR: SCENARIO.CTL not found\\.", 2);
}

// The range has to be checked on the full number: 65540 wrapped into 16 bits would be 4 and pass
// as valid. The message quotes the value as written, even when it is empty.
TEST(ReadConfigDeathTest, SlotsOrTimeOutOfRange) {
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"USERS 40000",
         "ERROR: USERS in GAME.CFG must be a number from 1 to 32767, not \"40000\"."},
        {"USERS 32768", "USERS in GAME.CFG must be a number from 1 to 32767, not \"32768\""},
        {"USERS 65540", "not \"65540\""},
        {"USERS 0", "not \"0\""},
        {"USERS -1", "not \"-1\""},
        {"USERS many", "not \"many\""},
        {"USERS", "not \"\""},
        {"MAXTIME 40000",
         "ERROR: MAXTIME in GAME.CFG must be a number from 0 to 32767, not \"40000\"."},
        {"MAXTIME -5", "not \"-5\""},
        {"MAXTIME 60 minutes", "not \"60 minutes\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempCwd cwd({{"GAME.CFG", std::string("BBS Board\r\n") + c.line + "\r\nDROPTYPE 1\r\n"}});
        std::string pattern;
        // The messages contain dots, which would match any character in a regular expression. A
        // backslash before each special character makes the comparison literal.
        for (const char* p = c.message; *p != '\0'; ++p) {
            if (std::string_view("\\.^$|()[]{}*+?").find(*p) != std::string_view::npos) {
                pattern += '\\';
            }
            pattern += *p;
        }
        ExpectFatal(ReadConfigFile, "GAME.CFG", ("Error #0\r\n.*" + pattern).c_str(), 1);
    }
}

// A directory can be opened for reading on Linux, so the readers must tell it from a file. They
// report it like a missing one.
TEST(ReadConfigDeathTest, DirectoriesAreNotFiles) {
    TempCwd cwd;
    ASSERT_EQ(mkdir("GAME.CFG", 0755), 0);
    ASSERT_EQ(mkdir("SCENARIO.CTL", 0755), 0);
    ExpectFatal(ReadConfigFile, "GAME.CFG", "ERROR: GAME.CFG not found\\.", 2);
    ExpectFatal(ReadScenarioFile, "GAME.CFG", "ERROR: SCENARIO.CTL not found\\.", 2);
}

// A file that exists but cannot be opened gives 5, the DOS code for access denied, and not the 2
// of a missing file.
TEST(ReadConfigDeathTest, OpenFailures) {
    const std::string target = UnopenableFile();
    if (target.empty()) GTEST_SKIP() << "no unopenable file";
    TempCwd cwd;
    // The link names are relative, so the temporary directory must already be current.
    ASSERT_EQ(symlink(target.c_str(), "GAME.CFG"), 0);
    ASSERT_EQ(symlink(target.c_str(), "SCENARIO.CTL"), 0);
    ExpectFatal(ReadConfigFile, "GAME.CFG", "Error #5\r\nERROR: Opening GAME\\.CFG\\.\r\n", 5);
    ExpectFatal(ReadScenarioFile, "GAME.CFG", "Error #5\r\nERROR: Opening SCENARIO\\.CTL\\.\r\n",
                5);
}

// Here the open succeeds and the read fails. The readers word the message differently, but both
// exit with 100.
TEST(ReadConfigDeathTest, ReadFailures) {
    if (!ProcMemReadFails()) GTEST_SKIP() << "no file whose reads fail";
    TempCwd cwd;
    ASSERT_EQ(symlink("/proc/self/mem", "GAME.CFG"), 0);
    ASSERT_EQ(symlink("/proc/self/mem", "SCENARIO.CTL"), 0);
    ExpectFatal(ReadConfigFile, "GAME.CFG", "Error #100\r\nERROR: Reading GAME\\.CFG\\.\r\n", 100);
    ExpectFatal(ReadScenarioFile, "GAME.CFG", "Error #100\r\nERROR: SCENARIO\\.CTL corrupt\\.\r\n",
                100);
}

}  // namespace
