#include "dungeon/dungeon_level.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dungeon_helpers.h"
#include "support/forked_node.h"
#include "support/screen_session.h"
#include "support/sent_bytes.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Names in `dir` other than the explored maps (temporary files left behind).
std::string HiddenEntries(const std::string& dir) {
    std::string names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return "no directory";
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name[0] == '.') names += name + " ";
    }
    closedir(d);
    return names;
}

// Loads the level, answering every error box; returns the messages shown.
std::vector<std::string> Load(InDungeon& d) {
    const size_t before = SentBytes(d.session).size();
    SendKeys(d.session, std::string(12, 'x'));
    EXPECT_TRUE(RunOperation(d.session, [](Game& g) { LoadDungeonLevel(g); }));
    return ErrorMessages(SentBytes(d.session).substr(before));
}

TEST(DungeonFiles, NamesOfLevelsOneNineTenAndTwelve) {
    struct Case {
        int dungeon, level, slot;
        DungeonFileNames names;
    };
    const Case cases[] = {
        {2,
         3,
         5,
         {"TERRAIN1\\DUNGEON2.L3", "TERRAIN1\\DUNGEON2.LM3", "TERRAIN1\\USER\\U5.2L3",
          "TERRAIN1\\DUNGEON2.STS", "TERRAIN1\\TRAP23.STS"}},
        {1,
         1,
         1,
         {"TERRAIN1\\DUNGEON1.L1", "TERRAIN1\\DUNGEON1.LM1", "TERRAIN1\\USER\\U1.1L1",
          "TERRAIN1\\DUNGEON1.STS", "TERRAIN1\\TRAP11.STS"}},
        {9,
         9,
         25,
         {"TERRAIN1\\DUNGEON9.L9", "TERRAIN1\\DUNGEON9.LM9", "TERRAIN1\\USER\\U25.9L9",
          "TERRAIN1\\DUNGEON9.STS", "TERRAIN1\\TRAP99.STS"}},
        // Whole names: level 10 shares nothing with level 1.
        {1,
         10,
         5,
         {"TERRAIN1\\DUNGEON1.L10", "TERRAIN1\\DUNGEON1.LM10", "TERRAIN1\\USER\\U5.1L10",
          "TERRAIN1\\DUNGEON1.STS", "TERRAIN1\\TRAP110.STS"}},
        {1,
         12,
         5,
         {"TERRAIN1\\DUNGEON1.L12", "TERRAIN1\\DUNGEON1.LM12", "TERRAIN1\\USER\\U5.1L12",
          "TERRAIN1\\DUNGEON1.STS", "TERRAIN1\\TRAP112.STS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const DungeonFileNames n = DungeonFiles("TERRAIN1\\", c.dungeon, c.level, c.slot);
        EXPECT_EQ(n.map, c.names.map);
        EXPECT_EQ(n.mask, c.names.mask);
        EXPECT_EQ(n.explored, c.names.explored);
        EXPECT_EQ(n.statistics, c.names.statistics);
        EXPECT_EQ(n.traps, c.names.traps);
    }
}

// Level 10's files stand beside level 1's and are the ones read.
TEST(LoadDungeonLevel, LevelTenReadsItsOwnFiles) {
    InDungeon d;
    WriteFile(d.Path("TERRAIN1/DUNGEON1.L10"), "#.#\r\n");
    WriteFile(d.Path("TERRAIN1/DUNGEON1.LM10"), " X\r\n");
    WriteFile(d.Path("TERRAIN1/TRAP110.STS"), "Ten\r\n1\r\n1\r\n1\r\n\r\n\r\n\r\n");
    d.session.game.character.dungeon_level = 10;
    EXPECT_TRUE(Load(d).empty());
    const Game& g = d.session.game;
    EXPECT_EQ(g.dungeon.dungeon_line_count, 1);
    EXPECT_EQ(MapCharAt(g.world, 2, 1), '.');
    EXPECT_EQ(MaskCodeAt(g.world, 2, 1), 'X');
    ASSERT_EQ(g.dungeon.trap_count, 1);
    EXPECT_EQ(g.dungeon.traps[0].name, "Ten");
    EXPECT_EQ(d.Explored(10), ExploredRows(1, '0'));
    EXPECT_EQ(d.Explored(1), "");
}

TEST(LoadDungeonLevel, ReadsTheFiveFiles) {
    InDungeon d;
    EXPECT_TRUE(Load(d).empty());
    const Game& g = d.session.game;
    const DungeonLevel& l = g.dungeon;
    EXPECT_EQ(l.entry_x, 3);
    EXPECT_EQ(l.entry_y, 2);
    EXPECT_EQ(l.dungeon_line_count, 5);
    EXPECT_EQ(MessageRow(l), 6);
    EXPECT_EQ(MapCharAt(g.world, 1, 1), '#');  // the entry lines are not map rows
    EXPECT_EQ(MapCharAt(g.world, 2, 2), 'E');
    EXPECT_EQ(MapCharAt(g.world, 11, 2), 0);  // after the line
    EXPECT_EQ(MapCharAt(g.world, 1, 6), 0);   // the message row
    EXPECT_EQ(MaskCodeAt(g.world, 4, 4), 'D');
    EXPECT_EQ(MaskCodeAt(g.world, 5, 4), ' ');

    ASSERT_EQ(g.world.terrain_type_count, 9);
    const TerrainType& exit = g.world.terrain_types[4];
    EXPECT_EQ(exit.name, "Exit");
    EXPECT_EQ(exit.map_char, 'E');
    EXPECT_EQ(exit.display_char, 239);
    EXPECT_EQ(exit.color, 10);
    EXPECT_EQ(exit.feature_kind, kFeatureExit);
    EXPECT_EQ(g.world.terrain_types[8].feature_kind, 9);

    ASSERT_EQ(l.trap_count, 1);
    EXPECT_EQ(l.traps[0].name, "Spiked Pit");
    EXPECT_EQ(l.traps[0].fixed_damage, 3);
    EXPECT_EQ(l.traps[0].dice_damage, 1);
    EXPECT_EQ(l.traps[0].difficulty, 100);
    EXPECT_EQ(l.traps[0].screen_file, "TERRAIN1\\PIT.ANS");
    EXPECT_EQ(l.traps[0].message_1, "The floor gives way!");
    EXPECT_EQ(l.traps[0].message_2, "Spikes wait at the bottom.");
}

// A level never entered: its explored map is created at once with a row of
// eighty '0' per map line, and the missing USER directory with it.
TEST(LoadDungeonLevel, ANewExploredMapIsCreatedUnseen) {
    InDungeon d;
    ASSERT_FALSE(PathExists(d.Path("TERRAIN1/USER")));
    d.session.game.character.dungeon_level = 0;  // counts as level 1
    EXPECT_TRUE(Load(d).empty());
    EXPECT_EQ(d.session.game.character.dungeon_level, 1);
    EXPECT_EQ(d.Explored(1), ExploredRows(5, '0'));
    struct stat st;
    ASSERT_EQ(stat(d.Path("TERRAIN1/USER").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    for (int x = 1; x <= 80; ++x)
        EXPECT_EQ(ExploredAt(d.session.game.dungeon, x, 5), kUnseen);
}

TEST(LoadDungeonLevel, AnExploredMapIsReadBack) {
    InDungeon d;
    std::string explored = ExploredRows(5, '0');
    explored[82 + 2] = '2';  // (3, 2)
    explored[82 + 3] = '1';  // (4, 2)
    WriteFile(d.Path("TERRAIN1/USER/U1.1L1"), explored);
    EXPECT_TRUE(Load(d).empty());
    const DungeonLevel& l = d.session.game.dungeon;
    EXPECT_EQ(ExploredAt(l, 3, 2), kVisited);
    EXPECT_EQ(ExploredAt(l, 4, 2), kSeen);
    EXPECT_EQ(ExploredAt(l, 5, 2), kUnseen);
    EXPECT_EQ(d.Explored(1), explored);  // not written again
}

// After the end of the quest the slot may hold another caller's character:
// a retired one playing on neither reads nor writes that slot's maps.
TEST(LoadDungeonLevel, ARetiredCharacterLeavesTheSlotsMapsAlone) {
    InDungeon d;
    std::string explored = ExploredRows(5, '0');
    explored[82 + 2] = '2';  // (3, 2): the new occupant's
    WriteFile(d.Path("TERRAIN1/USER/U1.1L1"), explored);
    d.session.game.retired = true;
    EXPECT_TRUE(Load(d).empty());
    EXPECT_EQ(ExploredAt(d.session.game.dungeon, 3, 2), kUnseen);
    d.session.game.dungeon.explored[0][0] = kVisited;
    ASSERT_TRUE(RunOperation(d.session, [](Game& g) { WriteExploredMap(g); }));
    EXPECT_EQ(d.Explored(1), explored);
    EXPECT_FALSE(PathExists(d.Path("TERRAIN1/USER/U1.1L2")));
    d.session.game.character.dungeon_level = 2;
    EXPECT_TRUE(Load(d).empty());  // a level never entered is not created
    EXPECT_FALSE(PathExists(d.Path("TERRAIN1/USER/U1.1L2")));
}

// Only level 1 begins with the entry position; level 2's first line is a map row.
TEST(LoadDungeonLevel, TheEntryPositionComesFromLevelOneOnly) {
    InDungeon d;
    EXPECT_TRUE(Load(d).empty());
    d.session.game.character.dungeon_level = 2;
    EXPECT_TRUE(Load(d).empty());
    const Game& g = d.session.game;
    EXPECT_EQ(g.dungeon.entry_x, 3);  // kept from level 1
    EXPECT_EQ(g.dungeon.entry_y, 2);
    EXPECT_EQ(g.dungeon.dungeon_line_count, 4);
    EXPECT_EQ(MessageRow(g.dungeon), 5);
    EXPECT_EQ(MapCharAt(g.world, 7, 2), '<');
    EXPECT_EQ(MapCharAt(g.world, 1, 5), 0);
    EXPECT_EQ(MapCharAt(g.world, 1, 6), 0);  // level 1's last row is gone
    ASSERT_EQ(g.dungeon.trap_count, 1);
    EXPECT_EQ(g.dungeon.traps[0].name, "Dart Trap");
}

TEST(LoadDungeonLevel, TwelveLinesPutTheMessageRowAtThirteen) {
    InDungeon d;
    d.session.game.character.dungeon_level = 3;
    EXPECT_TRUE(Load(d).empty());
    EXPECT_EQ(MessageRow(d.session.game.dungeon), 13);
    EXPECT_EQ(d.session.game.dungeon.trap_count, 0);  // a trap file without rows
}

// Without a mask file the mask rows of the map are blank; a mask shorter
// than the map leaves the cells it does not cover as they were.
TEST(LoadDungeonLevel, MasksMissingOrShorterThanTheMap) {
    InDungeon d;
    Game& g = d.session.game;
    for (auto& row : g.world.mask)
        row.fill('m');
    d.session.game.character.dungeon_level = 2;  // has no mask file
    EXPECT_TRUE(Load(d).empty());
    for (int y = 1; y <= 4; ++y) {
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(MaskCodeAt(g.world, x, y), ' ') << x << "," << y;
    }
    EXPECT_EQ(MaskCodeAt(g.world, 81, 1), 'm');
    EXPECT_EQ(MaskCodeAt(g.world, 1, 5), 'm');

    for (auto& row : g.world.mask)
        row.fill('m');
    WriteFile(d.Path("TERRAIN1/DUNGEON1.LM2"), "  A\r\nB\r\n\r\nignored\r\n");
    EXPECT_TRUE(Load(d).empty());
    EXPECT_EQ(MaskCodeAt(g.world, 3, 1), 'A');
    EXPECT_EQ(MaskCodeAt(g.world, 1, 1), ' ');
    EXPECT_EQ(MaskCodeAt(g.world, 4, 1), 'm');  // past the line: kept
    EXPECT_EQ(MaskCodeAt(g.world, 1, 2), 'B');
    EXPECT_EQ(MaskCodeAt(g.world, 2, 2), 'm');
    EXPECT_EQ(MaskCodeAt(g.world, 1, 3), 'm');  // after the empty line: kept
    EXPECT_EQ(MaskCodeAt(g.world, 1, 4), 'm');
}

// Missing files are reported (but for the mask and the explored map) and
// keep what their tables held.
TEST(LoadDungeonLevel, MissingFilesKeepThePreviousContents) {
    InDungeon d;
    d.session.game.door.link.compact = false;  // every box in full: the bytes are read
    EXPECT_TRUE(Load(d).empty());
    for (const char* name : {"DUNGEON1.L1", "DUNGEON1.STS", "TRAP11.STS"})
        ASSERT_EQ(std::remove(d.Path(std::string("TERRAIN1/") + name).c_str()), 0);
    d.session.game.dungeon.entry_x = 7;
    EXPECT_EQ(Load(d),
              (std::vector<std::string>{"Dungeon Map not found.", "dungeon stats not found.",
                                        "trap stats not found."}));
    const Game& g = d.session.game;
    EXPECT_EQ(g.dungeon.dungeon_line_count, 5);
    EXPECT_EQ(g.dungeon.entry_x, 7);
    EXPECT_EQ(MapCharAt(g.world, 2, 2), 'E');
    EXPECT_EQ(g.world.terrain_type_count, 9);
    EXPECT_EQ(g.dungeon.trap_count, 1);
}

// A directory under the exact name, beside a file that differs only in
// case: the search finds the file, the open meets the directory.
TEST(LoadDungeonLevel, UnopenableFilesAreReportedAndReadNothing) {
    InDungeon d;
    d.session.game.door.link.compact = false;  // every box in full: the bytes are read
    EXPECT_TRUE(Load(d).empty());
    for (const char* name :
         {"DUNGEON1.L1", "DUNGEON1.LM1", "USER/U1.1L1", "DUNGEON1.STS", "TRAP11.STS"}) {
        const std::string path = d.Path(std::string("TERRAIN1/") + name);
        const std::string leaf = path.substr(path.rfind('/') + 1);
        const std::string lower = path.substr(0, path.size() - leaf.size()) + Lower(leaf);
        ASSERT_EQ(std::rename(path.c_str(), lower.c_str()), 0) << name;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    const size_t before = SentBytes(d.session).size();
    EXPECT_EQ(Load(d), (std::vector<std::string>{
                           "Unable to open dungeon map file.",
                           "Reading dungeon map file",  // the two entry lines
                           "Reading dungeon map file",
                           "Unable to close dungeon map file.",
                           "Unable to open dungeon mask file.",
                           "Unable to close dungeon mask file.",
                           "Unable to open user dungeon mask file.",
                           "Unable to close user dungeon mask file.",
                           "Unable to open dungeon stats file.",
                           "Unable to close dungeon stats file.",
                           "Unable to open trap stats file.",
                           "Unable to close trap stats file.",
                       }));
    EXPECT_EQ(ErrorCodes(SentBytes(d.session).substr(before)),
              (std::vector<int>{5, 103, 103, 103, 5, 103, 5, 103, 5, 103, 5, 103}));
    const Game& g = d.session.game;
    EXPECT_EQ(g.dungeon.dungeon_line_count, 0);
    EXPECT_EQ(MapCharAt(g.world, 1, 1), 0);
    EXPECT_EQ(g.world.terrain_type_count, 0);
    EXPECT_EQ(g.dungeon.trap_count, 0);
}

TEST(LoadDungeonLevel, AFailedReadEndsTheMap) {
    InDungeon d;
    const std::string map = d.Path("TERRAIN1/DUNGEON1.L2");
    ASSERT_EQ(std::remove(map.c_str()), 0);
    if (symlink("/proc/self/mem", map.c_str()) != 0) GTEST_SKIP() << "no symlink";
    d.session.game.character.dungeon_level = 2;
    const std::vector<std::string> errors = Load(d);
    if (errors.empty() || errors[0] != "Reading dungeon map file") {
        GTEST_SKIP() << "reading /proc/self/mem did not fail here";
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"Reading dungeon map file"}));
    EXPECT_EQ(d.session.game.dungeon.dungeon_line_count, 0);
}

// The bounds of the grids and tables, whatever the files hold (the
// sanitizer build catches any stray access).
TEST(LoadDungeonLevel, LongAndManyLinesStayInBounds) {
    InDungeon d;
    const std::string long_line(200, '.');
    std::string map = "1\r\n1\r\n", mask, explored, features, traps;
    for (int i = 0; i < 30; ++i) {
        map += long_line + "\r\n";
        mask += std::string(200, 'M') + "\r\n";
        explored += std::string(200, '2') + "\r\n";
    }
    for (int i = 0; i < 40; ++i) {
        features += std::string(40, 'N') + "\r\n.\r\n46\r\n2\r\n1\r\n";
        traps += std::string(40, 'T') + "\r\n1\r\n2\r\n3\r\n" + std::string(90, 'S') + "\r\n" +
                 std::string(90, 'a') + "\r\n" + std::string(90, 'b') + "\r\n";
    }
    WriteFile(d.Path("TERRAIN1/DUNGEON1.L1"), map);
    WriteFile(d.Path("TERRAIN1/DUNGEON1.LM1"), mask);
    WriteFile(d.Path("TERRAIN1/USER/U1.1L1"), explored);
    WriteFile(d.Path("TERRAIN1/DUNGEON1.STS"), features);
    WriteFile(d.Path("TERRAIN1/TRAP11.STS"), traps);
    EXPECT_TRUE(Load(d).empty());
    ASSERT_TRUE(RunOperation(d.session, [](Game& g) {
        DrawDungeon(g, 1);
        DrawDungeon(g, 13);
        WriteExploredMap(g);
    }));
    const Game& g = d.session.game;
    EXPECT_EQ(g.dungeon.dungeon_line_count, 24);
    EXPECT_EQ(MapCharAt(g.world, 80, 24), '.');
    EXPECT_EQ(MapCharAt(g.world, 81, 24), 0);
    EXPECT_EQ(MapCharAt(g.world, 1, 25), 0);
    EXPECT_EQ(MaskCodeAt(g.world, 81, 24), 0);
    EXPECT_EQ(ExploredAt(g.dungeon, 81, 1), kUnseen);
    EXPECT_EQ(g.world.terrain_type_count, 30);
    EXPECT_EQ(g.world.terrain_types[29].name, std::string(30, 'N'));
    EXPECT_EQ(g.dungeon.trap_count, 20);
    EXPECT_EQ(g.dungeon.traps[19].name, std::string(30, 'T'));
    EXPECT_EQ(g.dungeon.traps[19].screen_file, std::string(64, 'S'));
    EXPECT_EQ(g.dungeon.traps[19].message_1, std::string(80, 'a'));
    EXPECT_EQ(g.dungeon.traps[19].message_2, std::string(80, 'b'));
    EXPECT_EQ(d.Explored(1), ExploredRows(24, '2'));
}

TEST(LoadDungeonLevel, BinaryGarbageStaysInBounds) {
    std::mt19937 rng(11);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        InDungeon d;
        for (const char* name :
             {"DUNGEON1.L1", "DUNGEON1.LM1", "DUNGEON1.STS", "TRAP11.STS", "USER/U1.1L1"}) {
            std::string bytes(3000, '\0');
            for (char& b : bytes) {
                const int v = static_cast<int>(rng() % 300);
                b = static_cast<char>(v >= 256 ? (v % 2 ? '\r' : '\n') : v);
            }
            WriteFile(d.Path(std::string("TERRAIN1/") + name), bytes);
        }
        SendKeys(d.session, std::string(40, 'x'));
        ASSERT_TRUE(RunOperation(d.session, [](Game& g) {
            LoadDungeonLevel(g);
            DrawDungeon(g, 1);
            DrawDungeon(g, 20);
        }));
        EXPECT_LE(d.session.game.dungeon.dungeon_line_count, kMaxMapLines);
        EXPECT_LE(d.session.game.dungeon.trap_count, kMaxTrapTypes);
    }
}

// ---- Writing the explored map ----

TEST(WriteExploredMap, WritesEightyCharactersAMapRow) {
    InDungeon d;
    EXPECT_TRUE(Load(d).empty());
    DungeonLevel& l = d.session.game.dungeon;
    l.explored[1][2] = kVisited;
    l.explored[4][79] = kSeen;
    l.explored[4][80] = kSeen;  // column 81 is never written
    l.explored[5][0] = kSeen;   // nor the message row
    ASSERT_TRUE(RunOperation(d.session, [](Game& g) { WriteExploredMap(g); }));
    std::string expected = ExploredRows(5, '0');
    expected[82 + 2] = '2';
    expected[4 * 82 + 79] = '1';
    EXPECT_EQ(d.Explored(1), expected);
    EXPECT_EQ(ExploredMapText(l), expected);
}

// The explored map is never written through a link, and a refusal keeps
// what is there.
TEST(WriteExploredMap, ALinkInItsPlaceIsRefused) {
    InDungeon d;
    EXPECT_TRUE(Load(d).empty());
    WriteFile(d.Path("precious.txt"), "precious");
    const std::string map = d.Path("TERRAIN1/USER/U1.1L1");
    ASSERT_EQ(std::remove(map.c_str()), 0);
    ASSERT_EQ(symlink(d.Path("precious.txt").c_str(), map.c_str()), 0);
    SendKeys(d.session, "x");
    ASSERT_TRUE(RunOperation(d.session, [](Game& g) { WriteExploredMap(g); }));
    EXPECT_EQ(ErrorMessages(SentBytes(d.session)),
              (std::vector<std::string>{"Unable to open user dungeon mask file."}));
    EXPECT_EQ(ReadFile(d.Path("precious.txt")), "precious");
}

// A scenario whose TERRAIN1 is a symbolic link (linked, not copied, into the
// game directory): the game still writes nothing through it, and the box of
// every visit says why.
TEST(WriteExploredMap, ALinkedTerrainDirectoryIsNamedInTheBox) {
    InDungeon d;
    ASSERT_EQ(rename(d.Path("TERRAIN1").c_str(), d.Path(".terrain1").c_str()), 0);
    ASSERT_EQ(symlink(".terrain1", d.Path("TERRAIN1").c_str()), 0);
    const std::vector<std::string> messages = Load(d);
    EXPECT_EQ(messages, (std::vector<std::string>{"Unable to open user dungeon mask file."}));
    EXPECT_NE(PlainText(SentBytes(d.session)).find("TERRAIN1 is a symbolic link."),
              std::string::npos)
        << PlainText(SentBytes(d.session));
    EXPECT_EQ(d.Explored(1), "") << "nothing written through the link";
    EXPECT_EQ(d.session.game.dungeon.dungeon_line_count, 5) << "the level is read all the same";
}

// A full disk (here the file-size limit) while the map is written: the old
// file stays whole, no temporary file is left, and the failure is reported
// once nothing is held open.
TEST(WriteExploredMap, AFailedWriteKeepsTheOldFile) {
    DungeonDir d;
    ForkedNode make;
    ASSERT_TRUE(StartNode(make, "Test Caller", [](Game& g) {
        SetUpDelver(g);
        LoadDungeonLevel(g);
        return std::string();
    }));
    EXPECT_EQ(FinishNode(make, 5000), "");
    const std::string old = d.Explored(1);
    ASSERT_EQ(old, ExploredRows(5, '0'));

    ForkedNode node;
    ASSERT_TRUE(StartNode(node, "Test Caller", [](Game& g) {
        signal(SIGXFSZ, SIG_IGN);  // as the program does
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        SetUpDelver(g);
        g.dungeon.dungeon_line_count = 5;
        g.dungeon.explored[0][0] = kVisited;
        WriteExploredMap(g);
        return std::to_string(g.last_io_result);
    }));
    ASSERT_TRUE(WaitForNodeOutput(node, "Press any key", 5000));
    // The box is up: nothing is left beside the old file meanwhile.
    EXPECT_EQ(HiddenEntries(d.Path("TERRAIN1/USER")), "");
    SendNodeKeys(node, "x");
    EXPECT_EQ(FinishNode(node, 5000), "101");
    EXPECT_NE(node.output.find("ERROR: Error writing user dungeon mask file."), std::string::npos);
    EXPECT_EQ(d.Explored(1), old);
}

// ---- Drawing ----

struct DrawnCell {
    int x, y;
    const char* glyph;
    int fg;
    bool bright;
    int bg;
};

TEST(DrawDungeon, OnlyExploredCellsAreDrawnInTheirColours) {
    InDungeon d;
    EXPECT_TRUE(Load(d).empty());
    DungeonLevel& l = d.session.game.dungeon;
    for (int x = 1; x <= 10; ++x)
        l.explored[1][x - 1] = kSeen;  // row 2
    l.explored[3][5] = kVisited;       // (6, 4), claimed by no row
    const size_t before = SentBytes(d.session).size();
    ASSERT_TRUE(RunOperation(d.session, [](Game& g) { DrawDungeon(g, 1); }));
    const std::string drawn = SentBytes(d.session).substr(before);
    const VtScreen& screen = Render(d.session);

    EXPECT_EQ(VtRowText(screen, 1), "") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 2), "█∩··$·>·O█");
    EXPECT_EQ(VtRowText(screen, 3), "");
    EXPECT_EQ(VtRowText(screen, 4), "     !");
    const DrawnCell cells[] = {
        {1, 2, "█", 7, false, 0},  // rock wall, colour 7, code 219
        {2, 2, "∩", 2, true, 0},   // exit, colour 10, code 239
        {3, 2, "·", 0, true, 0},   // floor, colour 8, code 250
        {5, 2, "$", 6, true, 0},   // treasure, colour 14
        {6, 4, "!", 7, true, 0},   // no row claims it: itself, bright white
        {6, 3, " ", 7, false, 0},  // unseen
    };
    for (const DrawnCell& c : cells) {
        SCOPED_TRACE(c.glyph);
        EXPECT_EQ(VtText(screen, c.x, c.y, 1), c.glyph);
        const VtCell cell = VtCellAt(screen, c.x, c.y);
        if (*c.glyph != ' ') {
            EXPECT_EQ(cell.fg, c.fg);
            EXPECT_EQ(cell.bright, c.bright);
        }
        EXPECT_EQ(cell.bg, c.bg);
    }
    // Unseen cells are blanks in bright white; a colour goes out only where it
    // changes: one on row 1, eight on row 2, one on row 3 (the '!' is bright
    // white too), none after.
    const SentParts parts = SplitSent(drawn);
    EXPECT_EQ(parts.clear_screens, 1);
    EXPECT_EQ(parts.text.size(), 50u);
    EXPECT_EQ(parts.color_sequences, 10);
}

TEST(DrawDungeon, FromALowerRowDrawsOnlyThere) {
    InDungeon d;
    d.session.game.character.dungeon_level = 3;  // twelve lines
    EXPECT_TRUE(Load(d).empty());
    for (auto& row : d.session.game.dungeon.explored)
        row.fill(kSeen);
    const size_t before = SentBytes(d.session).size();
    ASSERT_TRUE(RunOperation(d.session, [](Game& g) { DrawDungeon(g, 20); }));
    EXPECT_EQ(SplitSent(SentBytes(d.session).substr(before)).text, "");

    ASSERT_TRUE(RunOperation(d.session, [](Game& g) { DrawDungeon(g, 11); }));
    const VtScreen& screen = Render(d.session);
    EXPECT_EQ(VtRowText(screen, 10), "") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 11), "█········█");
    EXPECT_EQ(VtRowText(screen, 12), "██████████");
}

}  // namespace
