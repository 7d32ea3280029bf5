// wayfarer-scenario show: the demo's map and its dungeon's levels as a
// terminal renders them, with their glyphs, colours and marks, and the
// legend after them.
#include <gtest/gtest.h>

#include <string>

#include "minimal_scenario.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// The demo is read from the source tree, so the positions, names and colours expected below are
// tied to its files and must follow when those change.
const std::string kDemo = std::string(WF_SOURCE_DIR) + "/scenario/demo";

// Runs the tool to its end and returns its standard output. A failed start or a wrong exit status
// is only recorded, as ASSERT needs a function returning void, so the caller goes on with whatever
// bytes came.
std::string RunShow(const std::vector<std::string>& args, int expected_status = 0) {
    Process tool;
    SpawnOptions options;
    options.program = WF_SCENARIO_TOOL;
    options.args = args;
    EXPECT_TRUE(Spawn(tool, options));
    EXPECT_EQ(WaitForExit(tool, 10000), expected_status) << StderrText(tool);
    return OutputBytes(tool);
}

// The output up to the end of map row `rows`.
std::string FirstRows(const std::string& output, int rows) {
    // Steps past one CR LF at a time, so the line end of the last row is kept: "a\r\nb\r\nc" with
    // rows 1 gives "a\r\n". Output with fewer line ends comes back whole.
    size_t at = 0;
    for (int i = 0; i < rows; ++i) {
        at = output.find("\r\n", at);
        if (at == std::string::npos) return output;
        at += 2;
    }
    return output.substr(0, at);
}

// Columns and rows count from 1. A colour number splits into background times 16, plus 8 for
// bright, plus foreground: 27 is 16 + 8 + 3, so bg 1, bright, fg 3, while 7 is plain fg 7 on bg 0.
// The glyph is the UTF-8 form of the code page 437 byte named in `what`, such as 178 for "▓".
struct CellCase {
    const char* what;
    int column;
    int row;
    const char* glyph;
    bool bright;
    int fg;
    int bg;
};

TEST(ScenarioShow, DrawsTheDemoMapInItsColoursWithTheMarks) {
    const std::string output = RunShow({"show", kDemo});
    VtScreen map;
    // The map takes 23 rows. Feeding only those keeps legend text from overwriting or scrolling
    // the cells checked next.
    VtFeedUtf8(map, FirstRows(output, 23));
    const CellCase cells[] = {
        {"Rim Crags: 178 in colour 7", 1, 1, "▓", false, 7, 0},
        {"Mountains: '^' in colour 15", 2, 2, "^", true, 7, 0},
        {"Loch and River: 247 in colour 27", 69, 2, "≈", true, 3, 1},
        {"Pinewood: 231 in colour 10", 2, 7, "τ", true, 2, 0},
        {"the start of a new character (30, 13)", 30, 13, "Ω", true, 7, 0},
        {"town 1 on the town cell", 30, 12, "1", true, 7, 1},
        {"dungeon 1 on the barrow mouth", 30, 7, "1", true, 7, 4},
        {"relic A", 8, 15, "A", true, 7, 2},
        {"relic C", 31, 4, "C", true, 7, 2},
        {"town 2", 68, 16, "2", true, 7, 1},
    };
    for (const CellCase& c : cells) {
        const VtCell cell = VtCellAt(map, c.column, c.row);
        EXPECT_EQ(VtText(map, c.column, c.row, 1), c.glyph) << c.what << "\n" << VtDump(map);
        EXPECT_EQ(cell.bright, c.bright) << c.what;
        EXPECT_EQ(cell.fg, c.fg) << c.what;
        EXPECT_EQ(cell.bg, c.bg) << c.what;
    }
    // The map's rows and nothing of the legend in them.
    EXPECT_EQ(VtRowText(map, 23).size(), VtRowText(map, 1).size());
    EXPECT_EQ(VtRowText(map, 24), "");

    // The legend: terrain types with their glyphs, transports, the marks.
    VtScreen legend;
    // The legend texts are looked for anywhere on the screen, so their order and rows are left
    // open.
    VtFeedUtf8(legend, output);
    for (const char* text : {"K Climbing Kit: hm", "S Fen Stilts: s",
                             "Marks (at column, row):", "Ω start of a new character at 30, 13",
                             "1 town 1 at 30, 12: Tollhaven (TERRAIN1/TOWN1.TXT)",
                             "2 town 2 at 68, 16: Saltreach (TERRAIN1/TOWN2.TXT)",
                             "1 dungeon 1 at 30, 7", "A relic A at 8, 15"}) {
        EXPECT_TRUE(VtContains(legend, text)) << text << "\n" << VtDump(legend);
    }
    const VtPos town = VtFind(legend, "1 town 1 at 30, 12");
    // Row 0 means the text was not found, and the cell lookups below need a real position.
    ASSERT_NE(town.row, 0);
    EXPECT_EQ(VtCellAt(legend, town.column, town.row).bg, 1);
    // Only the mark carries the town's background: in "1 town 1" the cell two columns on is the
    // "t", back on background 0.
    EXPECT_EQ(VtCellAt(legend, town.column + 2, town.row).bg, 0);

    VtScreen types;
    // Takes ten rows after the map, so the Loch and River line has to be among the first ten of
    // the legend.
    VtFeedUtf8(types, FirstRows(output, 23 + 10));
    const VtPos loch = VtFind(types, "≈ ~ Loch and River");
    ASSERT_NE(loch.row, 0) << VtDump(types);
    EXPECT_EQ(VtCellAt(types, loch.column, loch.row).bg, 1);
    EXPECT_TRUE(VtCellAt(types, loch.column, loch.row).bright);
}

// A dungeon level whole, explored or not: the features in their colours,
// the relic cell with its letter, level 1's entry, and the legend.
TEST(ScenarioShow, DrawsADemoDungeonLevelWithItsMarks) {
    // One number after the directory picks a terrain, two pick a dungeon and its level.
    const std::string deepest = RunShow({"show", kDemo, "1", "3"});
    VtScreen level3;
    // A dungeon level is 19 rows high, against the map's 23.
    VtFeedUtf8(level3, FirstRows(deepest, 19));
    const CellCase cells[] = {
        {"Barrow Wall: 219 in colour 8", 1, 1, "█", true, 0, 0},
        {"Flagstones: 250 in colour 7", 31, 2, "·", false, 7, 0},
        {"Grave Goods: '$' in colour 14", 48, 3, "$", true, 6, 0},
        {"Stair Up: '<' in colour 14", 8, 13, "<", true, 6, 0},
        {"Bronze Door: 206 in colour 6", 57, 13, "╬", false, 6, 0},
        {"Black Water: 247 in colour 25", 61, 8, "≈", true, 1, 1},
        {"relic D on the Warden's Bier", 71, 12, "D", true, 7, 2},
    };
    for (const CellCase& c : cells) {
        const VtCell cell = VtCellAt(level3, c.column, c.row);
        EXPECT_EQ(VtText(level3, c.column, c.row, 1), c.glyph) << c.what << "\n" << VtDump(level3);
        EXPECT_EQ(cell.bright, c.bright) << c.what;
        EXPECT_EQ(cell.fg, c.fg) << c.what;
        EXPECT_EQ(cell.bg, c.bg) << c.what;
    }
    EXPECT_EQ(VtRowText(level3, 20), "");
    VtScreen legend;
    VtFeedUtf8(legend, deepest);
    for (const char* text :
         {"* * Warden's Bier: relic", "~ Black Water: cannot be entered",
          "Pit of the Unquiet, 5, 2, 60 %, screen TERRAIN1\\PIT.ANS", "D relic D at 71, 12"}) {
        EXPECT_TRUE(VtContains(legend, text)) << text << "\n" << VtDump(legend);
    }

    // Level 1 shows where a character comes in.
    const std::string top = RunShow({"show", kDemo, "1", "1"});
    VtScreen level1;
    VtFeedUtf8(level1, FirstRows(top, 19));
    // The entry lies one row below the "∩" cell, so the mark does not hide that feature.
    EXPECT_EQ(VtText(level1, 6, 3, 1), "Ω") << VtDump(level1);
    EXPECT_EQ(VtText(level1, 6, 2, 1), "∩");
    EXPECT_EQ(VtCellAt(level1, 6, 2).fg, 2);
    VtScreen legend1;
    VtFeedUtf8(legend1, top);
    EXPECT_TRUE(VtContains(legend1, "Ω the entry at 6, 3")) << VtDump(legend1);

    // A level without a map draws nothing and says why.
    Process missing;
    // Started without RunShow because the message on standard error is checked too.
    SpawnOptions options;
    options.program = WF_SCENARIO_TOOL;
    options.args = {"show", kDemo, "1", "4"};
    ASSERT_TRUE(Spawn(missing, options));
    EXPECT_EQ(WaitForExit(missing, 10000), 1);
    EXPECT_NE(StderrText(missing).find("DUNGEON1.L4: the game shows the error box \"ERROR: "
                                       "Dungeon Map not found.\""),
              std::string::npos)
        << StderrText(missing);
    // The error goes to standard error alone, so redirected output stays empty.
    EXPECT_EQ(OutputBytes(missing), "");
}

// Tells two kinds of failure apart by exit status: 1 when the arguments are good but the map file
// cannot be had, 2 when the arguments themselves are wrong.
TEST(ScenarioShow, ATerrainWithoutMapIsAnErrorAndNamesTheFile) {
    TempDir dir;
    WriteScenario(dir.path, MinimalScenarioFiles());
    Process tool;
    SpawnOptions options;
    options.program = WF_SCENARIO_TOOL;
    options.args = {"show", dir.path, "2"};
    ASSERT_TRUE(Spawn(tool, options));
    EXPECT_EQ(WaitForExit(tool, 10000), 1);
    EXPECT_NE(StderrText(tool).find("TERRAIN2.ASC: the game shows the error box \"ERROR: "
                                    "Terrain Map not found.\""),
              std::string::npos)
        << StderrText(tool);
    EXPECT_EQ(OutputBytes(tool), "");

    Process usage;
    // "x" is not a terrain number, and below level 0 is refused because levels start at 1. Only
    // the arguments change, the program stays set in `options`.
    options.args = {"show", dir.path, "x"};
    ASSERT_TRUE(Spawn(usage, options));
    EXPECT_EQ(WaitForExit(usage, 10000), 2);
    Process no_level;
    options.args = {"show", dir.path, "1", "0"};
    ASSERT_TRUE(Spawn(no_level, options));
    EXPECT_EQ(WaitForExit(no_level, 10000), 2);
}

}  // namespace
