// wayfarer-scenario check: the demo and the guide's minimal scenario pass,
// and each kind of problem in a small broken scenario is reported alone,
// with its file and line.
#include "scenario_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/failing_files.h"
#include "minimal_scenario.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"

namespace {

// WF_SOURCE_DIR is a macro the build has to define as a string. The demo is checked where it lies
// in the source tree, so no test here may write into it; tests that change files work in a
// TempDir.
const std::string kDemo = std::string(WF_SOURCE_DIR) + "/scenario/demo";

// The failure text of the tests below: one indented line per problem, in the order the checker
// gave them. An empty list gives "(none)", so a failure that expected problems and got none still
// says so.
std::string Listed(const std::vector<ScenarioProblem>& problems) {
    std::string text;
    for (const ScenarioProblem& p : problems)
        text += "  " + FormatProblem(p) + "\n";
    return text.empty() ? "  (none)\n" : text;
}

TEST(ScenarioCheck, TheDemoHasNoProblem) {
    const std::vector<ScenarioProblem> problems = CheckScenario(kDemo);
    EXPECT_TRUE(problems.empty()) << Listed(problems);
}

TEST(ScenarioCheck, TheGuidesMinimalScenarioHasNoProblem) {
    // Each test writes into a directory of its own, because the checker reads files from disk and
    // cannot take the map of texts directly.
    TempDir dir;
    WriteScenario(dir.path, MinimalScenarioFiles());
    const std::vector<ScenarioProblem> problems = CheckScenario(dir.path);
    EXPECT_TRUE(problems.empty()) << Listed(problems);
}

// One problem a broken scenario must give. The file and the line are compared exactly, the message
// only by a part of it, so the wording around that part may change without touching the case.
struct Expected {
    std::string file;
    // Counted from 1 in the file as it stands after the edit; 0 where the problem belongs to the
    // file as a whole, such as a missing file or a count of lines that is too small.
    int line;
    std::string text;  // a part of the message
};

// A row of the table below. What can be said as a change of texts belongs in `edit`, which runs
// before anything is written; what concerns the written directory (symbolic links, a built .HDR or
// .TXT) belongs in `after`.
struct BrokenCase {
    const char* name;
    std::function<void(ScenarioFiles&)> edit;
    // The complete list in the order the checker reports it, since the test compares by position.
    // An empty list means the edited scenario must still pass.
    std::vector<Expected> expected;
    // Left empty by most rows. An empty std::function converts to false, which the test asks
    // before the call, as calling an empty one throws.
    std::function<bool(const std::string& dir)> after = {};  // false: skip the case
};

std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line + "\n";
    return text;
}

// Terrain types of map characters that are not on the map.
std::string SpareTerrainTypes(int count) {
    const std::string unused = "abcdeghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string("Spare\n") + unused.at(static_cast<size_t>(i)) + "\n250\n2\n";
    return text;
}

// A dungeon of two levels under (9, 4): level 1 with the exit, the entry,
// stairs down and a trap; level 2 with the stairs up and relic A's bier.
void AddDungeon(ScenarioFiles& f) {
    // Replaces the whole row, so a mark set on row 4 before this call is lost; cases that need
    // both call Mark afterwards.
    ReplaceLine(f, "TERRAIN1.MSK", 4, "........1...........");
    // Five lines per feature, the second being its map character. The trap '^' bears the same name
    // as the plain floor '.', and only the character and the numbers tell them apart.
    f["TERRAIN1/DUNGEON1.STS"] =
        "Wall\n#\n219\n8\n0\n"
        "Floor\n.\n250\n7\n1\n"
        "Stair Down\n>\n62\n14\n2\n"
        "Stair Up\n<\n60\n14\n3\n"
        "Way Out\nE\n239\n10\n4\n"
        "Floor\n^\n250\n7\n6\n"
        "Bier\n*\n42\n13\n7\n";
    f["TERRAIN1/DUNGEON1.L1"] =
        "3\n2\n"
        "#######\n"
        "#E.>^.#\n"
        "#######\n";
    f["TERRAIN1/DUNGEON1.L2"] =
        "#######\n"
        "#..<*.#\n"
        "#######\n";
    // The mask has the shape of its level, and its 'A' lies at column 5 of row 2, exactly on the
    // '*' of the map. Level 1 has no relic cell and gets no mask, which the case of the whole
    // dungeon expects to pass.
    f["TERRAIN1/DUNGEON1.LM2"] =
        ".......\n"
        "....A..\n"
        ".......\n";
    f["TERRAIN1/TRAP11.STS"] = "Loose Stone\n1\n1\n20\n\nYou stumble.\nIt hurts.\n";
    // Empty, but it must exist: a level without its trap file is a problem even when no cell of it
    // is a trap. An empty file is accepted here because level 2 has no '^'.
    f["TERRAIN1/TRAP12.STS"] = "";
    f["TERRAIN1/D1M1.txt"] =
        "monster: Barrow Rat\nlevel: 1\nhit_points_base: 2\nhit_dice: 1\narmor_class: 2\n"
        "attacks: 1\ndamage_dice: 1\nexperience_base: 10\nexperience_range: 5\n"
        "attack:\n| The rat bites.\n| It squeaks.\ndescription:\n| A rat of the barrow.\n";
}

// The count line of a built monster set (BASE.TXT, line 1) set to 3.
bool CountThree(const std::string& dir, const std::string& name) {
    // Works on the built file, because the monster source has no count line to edit: the builder
    // writes the count itself.
    std::string text = ReadFile(JoinPath(dir, name));
    // False makes the caller skip the case, and keeps the next line from writing into an empty
    // string.
    if (text.empty()) return false;
    // Overwrites a single byte, which leaves the line end and the rest of the file alone. That
    // replaces the whole count only while it has one digit, as with the one monster of these sets.
    text[0] = '3';
    WriteFile(JoinPath(dir, name), text);
    return true;
}

// A mark at column 5 of map row 4, which walking reaches.
void Mark(ScenarioFiles& f, char code) {
    // A reference, so the write below changes the scenario itself; at() throws if the mask is not
    // in the map instead of adding an empty one.
    std::string& mask = f.at("TERRAIN1.MSK");
    // 3 * 21 skips rows 1 to 3 and + 4 reaches column 5, index 67 of the text. The 21 holds only
    // for the texts in memory, which end lines with LF; the CR is added when the files are
    // written.
    mask.at(3 * 21 + 4) = code;  // rows of 20 characters and LF
}

// Each row starts from a fresh minimal scenario and must bring about its own problem and nothing
// else, so many edits carry a second change that keeps a side effect away. Names must stay
// distinct even after CaseName has reduced them to letters, digits and underscores, as they become
// test names.
const BrokenCase kCases[] = {
    {"a ruin without its text",
     [](ScenarioFiles& f) { Mark(f, 'N'); },
     {{"TERRAIN1.MSK", 4,
       "ruin 1 at column 5 has no TERRAIN1/RUIN1.TXT: the cell is plain ground"}}},
    {"a guardian whose relic nothing gives",
     [](ScenarioFiles& f) { Mark(f, 'a'); },
     {{"TERRAIN1.MSK", 4,
       "the guardian of relic A at column 5 never opens: no relic cell, ruin or dungeon level "
       "gives relic A"}}},
    {"a guardian whose relic lies in a dungeon",
     [](ScenarioFiles& f) {
         // The counterpart of the case above: the same guardian, but now the mask of dungeon level
         // 2 gives relic A, so nothing is reported.
         AddDungeon(f);
         // Must follow AddDungeon, which replaces row 4 of the mask and would wipe out the 'a'.
         Mark(f, 'a');
     },
     {}},
    {"a ruin guarded by a relic nothing gives",
     [](ScenarioFiles& f) {
         Mark(f, 'N');
         // With its text in place the ruin does not give the problem of the first case, which
         // leaves the guardian as the only one.
         f["TERRAIN1/RUIN1.TXT"] = "A fallen mill.\n";
         f["TERRAIN1/RUIN1.STS"] = "-\nb\n0\n0\n0\n";
     },
     {{"TERRAIN1/RUIN1.STS", 2, "the guardian of relic B that bars ruin 1 never opens"}}},
    {"a relic weapon of no weapon type",
     [](ScenarioFiles& f) {
         // Puts relic A on a cell that can be reached, so the mark itself adds no problem; the
         // weapon file is then the only thing wrong.
         Mark(f, 'A');
         f["TERRAIN1/IW.A"] = "30\n";
     },
     {{"TERRAIN1/IW.A", 1, "weapon code 30 is no weapon of WEAPON.STS"}}},
    {"a relic monster level outside the fighting matrix",
     [](ScenarioFiles& f) {
         Mark(f, 'A');
         f["TERRAIN1/IRMON.A"] =
             "Mill Ghost\n150\n5\n1\n3\n1\n1\n10\n5\n\n"
             "It wails.\nYou shiver.\nIt wails.\nYou shiver.\nIt wails.\nYou shiver.\n";
     },
     {{"TERRAIN1/IRMON.A", 2,
       "the monster of relic A (Mill Ghost): level 150 has no rank in the fighting matrix"}}},
    {"a relic monster whose name begins with an article",
     [](ScenarioFiles& f) {
         Mark(f, 'A');
         f["TERRAIN1/IRMON.A"] =
             "An Old Mill Ghost\n5\n5\n1\n3\n1\n1\n10\n5\n\n"
             "It wails.\nYou shiver.\nIt wails.\nYou shiver.\nIt wails.\nYou shiver.\n";
     },
     {{"TERRAIN1/IRMON.A", 1,
       "the monster of relic A (An Old Mill Ghost): the name begins with \"An\", but the fight "
       "says \"the\" before it (\"You killed the An Old Mill Ghost.\")"}}},
    {"a dungeon of two levels, whole", AddDungeon, {}},
    {"a dungeon marked on no cell",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         ReplaceLine(f, "TERRAIN1.MSK", 4, std::string(20, '.'));
     },
     {{"TERRAIN1/DUNGEON1.L1", 0, "dungeon 1 is marked on no cell of TERRAIN1.MSK"}}},
    {"a dungeon map character without a feature",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // Only the floor at column 6 changes; the exit, the stairs and the trap stay, so no other
         // rule is broken.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.L1", 4, "#E.>^x#");
     },
     {{"TERRAIN1/DUNGEON1.L1", 4,
       "'x' at column 6 has no dungeon feature in TERRAIN1/DUNGEON1.STS (1 cell)"}}},
    {"a dungeon mask of another shape than its level",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // Shortens the bottom row, which holds no letter. Row 2 with the relic is untouched, so
         // the shape is the only difference.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.LM2", 3, "...");
     },
     {{"TERRAIN1/DUNGEON1.LM2", 3, "3 characters, line 3 of the map 7"}}},
    {"a dungeon mask shorter than its level",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // An empty text removes the line, leaving two against the map's three. The missing line
         // has no number, hence the 0.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.LM2", 3, "");
     },
     {{"TERRAIN1/DUNGEON1.LM2", 0, "2 lines, the map TERRAIN1/DUNGEON1.L2 3"}}},
    {"stairs down that land on a wall of the next level",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // Column 4, where the stairs of level 1 arrive, becomes a wall. The '<' moves to column
         // 3, which is floor on level 1, so the way up stays valid and only the way down is
         // reported.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.L2", 2, "#.<#*.#");
     },
     {{"TERRAIN1/DUNGEON1.L1", 4,
       "the stairs down at column 4 land on a wall of level 2 (TERRAIN1/DUNGEON1.L2 line 2)"}}},
    {"stairs up that land on a wall of the level above",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // Adds a second '<' at column 7, where level 1 has its outer wall. The one at column 4
         // stays, so the stairs down still arrive on a cell one can stand on.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.L2", 2, "#..<*.<");
     },
     {{"TERRAIN1/DUNGEON1.L2", 2,
       "the stairs up at column 7 land on a wall of level 1 (TERRAIN1/DUNGEON1.L1 line 4)"}}},
    {"stairs down to a level without a map",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // The mask, trap file and monsters stay behind, yet only the stairs are reported: the
         // cell that leads nowhere is the problem.
         f.erase("TERRAIN1/DUNGEON1.L2");
     },
     {{"TERRAIN1/DUNGEON1.L1", 4,
       "the stairs down at column 4 lead to level 2, which has no map TERRAIN1/DUNGEON1.L2"}}},
    {"traps on a level with no trap rows",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // An empty trap file is a problem here because level 1 has a '^'; the same empty file for
         // level 2 is not.
         f["TERRAIN1/TRAP11.STS"] = "";
     },
     {{"TERRAIN1/DUNGEON1.L1", 4,
       "the trap cell at column 5 (of 1) does nothing: TERRAIN1/TRAP11.STS has no trap rows"}}},
    {"a level without its trap file",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         f.erase("TERRAIN1/TRAP12.STS");
     },
     {{"TERRAIN1/TRAP12.STS", 0, "\"ERROR: trap stats not found.\""}}},
    {"a dungeon without its feature table",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         f.erase("TERRAIN1/DUNGEON1.STS");
         // Cells no feature claims are reported too; a level of floor only
         // keeps the case to the missing table and the exit.
         f["TERRAIN1/DUNGEON1.L1"] = "1\n1\n.\n";
         // The level written above has no stairs down, so removing level 2 adds no problem of its
         // own.
         f.erase("TERRAIN1/DUNGEON1.L2");
         f.erase("TERRAIN1/DUNGEON1.LM2");
     },
     {{"TERRAIN1/DUNGEON1.STS", 0, "\"ERROR: dungeon stats not found.\""},
      {"TERRAIN1/DUNGEON1.L1", 3, "'.' at column 1 has no dungeon feature"},
      {"TERRAIN1/DUNGEON1.STS", 0, "dungeon 1 has no exit on any level"}}},
    {"a dungeon entry on a wall",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // Changes the entry's column from 3 to 1 and keeps row 2, which gives (1, 2), the left
         // wall.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.L1", 1, "1");
     },
     {{"TERRAIN1/DUNGEON1.L1", 1, "the entry (1, 2) is no cell a character can stand on"}}},
    {"a dungeon without an exit",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         ReplaceLine(f, "TERRAIN1/DUNGEON1.L1", 4, "#..>^.#");
     },
     {{"TERRAIN1/DUNGEON1.STS", 0, "dungeon 1 has no exit on any level"}}},
    {"a relic cell without its letter",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         ReplaceLine(f, "TERRAIN1/DUNGEON1.LM2", 2, ".......");
     },
     {{"TERRAIN1/DUNGEON1.LM2", 2,
       "the relic cell at column 5 of TERRAIN1/DUNGEON1.L2 has no relic letter"}}},
    {"a relic letter on no relic cell",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // The 'A' stays at column 5 on its relic cell; the 'B' at column 2 lies on plain floor.
         ReplaceLine(f, "TERRAIN1/DUNGEON1.LM2", 2, ".B..A..");
     },
     {{"TERRAIN1/DUNGEON1.LM2", 2, "relic 'B' at column 2 lies on no relic cell"}}},
    {"a dungeon map line beyond 80 characters",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         ReplaceLine(f, "TERRAIN1/DUNGEON1.L1", 5, std::string(81, '#'));
     },
     {{"TERRAIN1/DUNGEON1.L1", 5, "81 characters: the game keeps the first 80"}}},
    {"a trap name longer than its field",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         ReplaceLine(f, "TERRAIN1/TRAP11.STS", 1, std::string(31, 'T'));
     },
     {{"TERRAIN1/TRAP11.STS", 1, "31 characters: the game keeps the first 30"}}},
    {"a dungeon monster level outside the fighting matrix",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         ReplaceLine(f, "TERRAIN1/D1M1.txt", 2, "level: 150");
     },
     {{"TERRAIN1/D1M1.HDR", 0,
       "monster 1 (Barrow Rat): level 150 has no rank in the fighting matrix"}}},
    {"a dungeon monster armour class outside the fighting matrix",
     [](ScenarioFiles& f) {
         AddDungeon(f);
         // The low side of the matrix; the case of the wilderness monster tries the high side with
         // 25.
         ReplaceLine(f, "TERRAIN1/D1M1.txt", 5, "armor_class: 0");
     },
     {{"TERRAIN1/D1M1.HDR", 0, "armour class 0 is outside the fighting matrix"}}},
    {"a dungeon count line that disagrees with the header file",
     AddDungeon,
     {{"TERRAIN1/D1M1.TXT", 1, "the count line says 3, TERRAIN1/D1M1.HDR holds 1 monster"}},
     [](const std::string& dir) { return CountThree(dir, "TERRAIN1/D1M1.TXT"); }},

    {"a missing screen",
     [](ScenarioFiles& f) { f.erase("RULES.TXT"); },
     {{"RULES.TXT", 0, "missing"}}},
    {"a missing rule table",
     [](ScenarioFiles& f) { f.erase("EXPER.STS"); },
     {{"EXPER.STS", 0, "missing: every character stays at level 0"}}},
    {"a missing GAME.CFG",
     [](ScenarioFiles& f) { f.erase("GAME.CFG"); },
     {{"GAME.CFG", 0, "the game stops: \"ERROR: GAME.CFG not found.\""}}},
    {"a missing town file",
     [](ScenarioFiles& f) { f.erase("TERRAIN1/TOWN1.TXT"); },
     {{"TERRAIN1.MSK", 2, "town 1 at column 4 has no TERRAIN1/TOWN1.TXT"}}},
    {"no USER directory, which the game makes",
     [](ScenarioFiles& f) { f.erase("TERRAIN1/USER/"); },
     {}},
    {"half a monster set",
     [](ScenarioFiles&) {},
     {{"T1M1.HDR", 0, "has no T1M1.TXT beside it"}},
     [](const std::string& dir) { return unlink(JoinPath(dir, "T1M1.TXT").c_str()) == 0; }},
    {"an unreadable establishment file",
     [](ScenarioFiles&) {},
     {{"TERRAIN1/WSHOP1.TXT", 0, "\"ERROR: Opening Weapon Shop File.\""}},
     [](const std::string& dir) {
         // The file must exist and yet fail to open, which is another problem than a missing one.
         // An empty name means there is no such file to use here, and the case is skipped.
         const std::string target = UnopenableFile();
         const std::string link = JoinPath(dir, "TERRAIN1/WSHOP1.TXT");
         // The order matters: symlink() fails when the name is taken, so the real shop file has to
         // go first. Any step that fails stops the chain and skips the case.
         return !target.empty() && unlink(link.c_str()) == 0 &&
                symlink(target.c_str(), link.c_str()) == 0;
     }},
    {"a number that is not one",
     [](ScenarioFiles& f) { ReplaceLine(f, "ARMOR.STS", 8, "1OO"); },
     {{"ARMOR.STS", 8, "\"1OO\" is not a number: the game reads 0"}}},
    {"a number with a blank after it",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/INN1.TXT", 4, "10 "); },
     {{"TERRAIN1/INN1.TXT", 4, "\"10 \" is not a number"}}},
    {"a CR without LF",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TOWN1.TXT", 6, "A village\rof millers."); },
     {{"TERRAIN1/TOWN1.TXT", 6, "a CR without LF"}}},
    {"a name longer than its field",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TOWN1.TXT", 1, std::string(51, 'M')); },
     {{"TERRAIN1/TOWN1.TXT", 1, "51 characters: the game keeps the first 50"}}},
    {"a list beyond its 16 entries",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/WSHOP1.TXT", 3, Repeat("10", 17)); },
     {{"TERRAIN1/WSHOP1.TXT", 19, "never reads line 19, after the 16 entries a list holds"}}},
    {"a table beyond its 30 rows",
     [](ScenarioFiles& f) { f["TERRAIN1.STS"] += SpareTerrainTypes(26); },
     {{"TERRAIN1.STS", 121, "never reads lines 121 to 124, after the 30 rows the table holds"}}},
    {"a map line beyond 80 characters",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1.ASC", 1, std::string(81, '^')); },
     {{"TERRAIN1.ASC", 1, "81 characters: the game keeps the first 80"},
      {"TERRAIN1.MSK", 1, "20 characters, line 1 of the map 80"}}},
    {"a setting after the empty line that ends GAME.CFG",
     [](ScenarioFiles& f) { InsertLines(f, "GAME.CFG", 8, "\n"); },
     {{"GAME.CFG", 10, "never reads line 10, after the empty line that ends the settings"}}},
    {"a setting left out",
     [](ScenarioFiles& f) { ReplaceLine(f, "GAME.CFG", 6, ""); },
     {{"GAME.CFG", 0, "no MAXTIME line"}}},
    {"a colour that is no colour word",
     [](ScenarioFiles& f) { ReplaceLine(f, "SCENARIO.CTL", 13, "GCOLOR cyan"); },
     {{"SCENARIO.CTL", 13, "GCOLOR \"cyan\" is no colour word"}}},
    {"a map character without a terrain type",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1.ASC", 4, "^x............~~~..^"); },
     {{"TERRAIN1.ASC", 4, "'x' at column 2 has no terrain type in TERRAIN1.STS (1 cell)"}}},
    {"a mask of another shape than the map",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1.MSK", 3, std::string(19, '.')); },
     {{"TERRAIN1.MSK", 3, "19 characters, line 3 of the map 20"}}},
    {"a terrain colour that cannot be seen",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1.STS", 4, "34"); },
     {{"TERRAIN1.STS", 4, "colour 34 draws the character in its own background colour"}}},
    {"a town's alignment outside the table",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TOWN1.TXT", 5, "9"); },
     {{"TERRAIN1/TOWN1.TXT", 5, "alignment 9 is no row of ALIGNMNT.STS (1 to 3)"}}},
    {"a temple's alignment outside the table",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TEMPLE1.TXT", 4, "0"); },
     {{"TERRAIN1/TEMPLE1.TXT", 4, "alignment 0 is no row of ALIGNMNT.STS"}}},
    {"an alchemist's ailment outside the table",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/ALCHEMY1.TXT", 4, "7"); },
     {{"TERRAIN1/ALCHEMY1.TXT", 4,
       "\"7\" is not a row number of AILMENT.STS: the entry is dropped"}}},
    {"a temple's ailment outside the table",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TEMPLE1.TXT", 5, "3"); },
     {{"TERRAIN1/TEMPLE1.TXT", 5, "\"3\" is not a row number of AILMENT.STS"}}},
    {"a weapon code of no weapon type",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/WSHOP1.TXT", 3, "30"); },
     {{"TERRAIN1/WSHOP1.TXT", 3, "\"30\" is not a weapon code of WEAPON.STS"}}},
    {"an armour code of no armour type",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/ASHOP1.TXT", 3, "20"); },
     {{"TERRAIN1/ASHOP1.TXT", 3, "\"20\" is not an armour code of ARMOR.STS"}}},
    {"a transport shop's code of no transport",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TSHOP1.TXT", 3, "C"); },
     {{"TERRAIN1/TSHOP1.TXT", 3, "\"C\" is not a transport code of TRANS1.STS"}}},
    {"no transport a new character owns",
     [](ScenarioFiles& f) { ReplaceLine(f, "TRANS1.STS", 1, "W"); },
     {{"TRANS1.STS", 0, "no transport has code '0'"},
      {"SCENARIO.CTL", 0, "a new character cannot walk off the start (3, 2)"}}},
    {"a start that walking cannot leave",
     [](ScenarioFiles& f) {
         // Moves the start to (8, 6), a cell with no way off on foot. The town is then out of
         // reach as well, so two problems are expected from this one cause.
         ReplaceLine(f, "SCENARIO.CTL", 11, "STARTX 8");
         ReplaceLine(f, "SCENARIO.CTL", 12, "STARTY 6");
     },
     {{"SCENARIO.CTL", 0, "a new character cannot walk off the start (8, 6)"},
      {"TERRAIN1.MSK", 2, "town 1 at column 4 cannot be reached from the start"}}},
    {"a mark no transport reaches",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1.MSK", 6, ".......A............"); },
     {{"TERRAIN1.MSK", 6, "relic A at column 8 cannot be reached from the start"}}},
    {"a weapon code below 200 that is no multiple of 10",
     [](ScenarioFiles& f) { ReplaceLine(f, "WEAPON.STS", 8, "15"); },
     {{"WEAPON.STS", 8, "weapon code 15 is never matched"},
      {"TERRAIN1/WSHOP1.TXT", 3, "\"10\" is not a weapon code"}}},
    {"a weapon code given twice",
     [](ScenarioFiles& f) { ReplaceLine(f, "WEAPON.STS", 8, "0"); },
     {{"WEAPON.STS", 1, "weapon code 0 is given again on line 8"},
      {"TERRAIN1/WSHOP1.TXT", 3, "\"10\" is not a weapon code"}}},
    {"experience thresholds that do not rise",
     [](ScenarioFiles& f) { ReplaceLine(f, "EXPER.STS", 3, "50"); },
     {{"EXPER.STS", 3, "threshold 50 is not above the one before it (100)"}}},
    {"a monster level outside the fighting matrix",
     [](ScenarioFiles& f) { ReplaceLine(f, "T1M1.txt", 2, "level: 150"); },
     {{"T1M1.HDR", 0, "monster 1 (Marsh Rat): level 150 has no rank in the fighting matrix"}}},
    {"a monster armour class outside the fighting matrix",
     [](ScenarioFiles& f) { ReplaceLine(f, "T1M1.txt", 5, "armor_class: 25"); },
     {{"T1M1.HDR", 0, "armour class 25 is outside the fighting matrix"}}},
    {"a monster whose terrain characters no map cell uses",
     [](ScenarioFiles& f) { ReplaceLine(f, "T1M1.txt", 10, "terrain: zq"); },
     {{"T1M1.HDR", 0,
       "monster 1 (Marsh Rat) is never met: none of its terrain characters \"zq\""}}},
    {"a monster whose name begins with an article",
     [](ScenarioFiles& f) { ReplaceLine(f, "T1M1.txt", 1, "monster: THE Marsh Rat"); },
     {{"T1M1.HDR", 0, "monster 1 (THE Marsh Rat): the name begins with \"THE\""}}},
    {"monster names that only begin like an article",
     [](ScenarioFiles& f) { ReplaceLine(f, "T1M1.txt", 1, "monster: Anthracite Theow"); },
     {}},
    {"a monster picture that is missing",
     [](ScenarioFiles& f) { InsertLines(f, "T1M1.txt", 10, "picture: RAT.ANS"); },
     {{"T1M1.HDR", 0, "its picture ANSIS/RAT.ANS is missing"}}},
    {"a count line that disagrees with the header file",
     [](ScenarioFiles&) {},
     {{"T1M1.TXT", 1,
       "the count line says 3, T1M1.HDR holds 1 monster: the game draws from the first 1"}},
     [](const std::string& dir) { return CountThree(dir, "T1M1.TXT"); }},
    {"a description that runs off the screen",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/TOWN1.TXT", 6, Repeat("Mills.", 16)); },
     {{"TERRAIN1/TOWN1.TXT", 6, "the text of 16 lines starts on row 8: only 15 fit"}}},
    {"a negative weapon price",
     [](ScenarioFiles& f) { ReplaceLine(f, "WEAPON.STS", 12, "-30000"); },
     {{"WEAPON.STS", 12, "price -30000 is negative: the game does not sell it"}}},
    {"a negative armour price",
     [](ScenarioFiles& f) { ReplaceLine(f, "ARMOR.STS", 8, "-1"); },
     {{"ARMOR.STS", 8, "price -1 is negative: the game does not sell it"}}},
    {"a negative cure cost",
     [](ScenarioFiles& f) { ReplaceLine(f, "AILMENT.STS", 12, "-30"); },
     {{"AILMENT.STS", 12, "cure cost -30 is negative: the game does not sell it"}}},
    {"a negative transport price",
     [](ScenarioFiles& f) { ReplaceLine(f, "TRANS1.STS", 8, "-300"); },
     {{"TRANS1.STS", 8, "price -300 is negative: the game does not sell it"}}},
    {"a negative inn cost",
     [](ScenarioFiles& f) { ReplaceLine(f, "TERRAIN1/INN1.TXT", 4, "-32768"); },
     {{"TERRAIN1/INN1.TXT", 4, "cost -32768 is negative: the game does not sell it"}}},
    {"a score file named as the player file",
     [](ScenarioFiles& f) { ReplaceLine(f, "GAME.CFG", 3, "SCORE user.sts"); },
     {{"GAME.CFG", 0,
       "the game stops: \"ERROR: SCORE user.sts is the player file: the game would "
       "overwrite it."}}},
    {"a terrain directory that is a symbolic link",
     [](ScenarioFiles&) {},
     {{"TERRAIN1", 0, "is a symbolic link: the game writes no explored dungeon map through it"}},
     [](const std::string& dir) {
         // The directory is renamed first, as symlink() needs the name free. The link's target is
         // relative and resolves from the scenario's directory, so all files stay reachable
         // through it and none is reported missing.
         return rename(JoinPath(dir, "TERRAIN1").c_str(), JoinPath(dir, ".terrain1").c_str()) ==
                    0 &&
                symlink(".terrain1", JoinPath(dir, "TERRAIN1").c_str()) == 0;
     }},
    {"two file names that differ only in case",
     [](ScenarioFiles& f) { f["TERRAIN1/town1.txt"] = f.at("TERRAIN1/TOWN1.TXT"); },
     {{"TERRAIN1/TOWN1.TXT", 0, "differs only in case from TERRAIN1/town1.txt"}}},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of BrokenCase. Without it a parameter would be printed as the raw bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.name;
}

// Needs no set-up of its own; it only gives the test below GetParam().
class BrokenScenario : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenScenario, ReportsExactlyThatProblem) {
    const BrokenCase& c = GetParam();
    ScenarioFiles files = MinimalScenarioFiles();
    // Edits this test's own map, so no case sees the changes of another.
    c.edit(files);
    TempDir dir;
    WriteScenario(dir.path, files);
    // Runs after the writing, since it alters built files and links that do not exist earlier, and
    // before the check. A set-up that this system does not allow skips the case instead of failing
    // it.
    if (c.after && !c.after(dir.path)) GTEST_SKIP() << "cannot set up " << c.name << " here";
    const std::vector<ScenarioProblem> problems = CheckScenario(dir.path);
    // ASSERT and not EXPECT: the loop indexes both lists with the same i, which would run past the
    // shorter one if the sizes differed.
    ASSERT_EQ(problems.size(), c.expected.size()) << c.name << ":\n" << Listed(problems);
    for (size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].file, c.expected[i].file) << Listed(problems);
        EXPECT_EQ(problems[i].line, c.expected[i].line) << Listed(problems);
        // find() returns npos when the part does not occur, so any other value means the message
        // contains it.
        EXPECT_NE(problems[i].message.find(c.expected[i].text), std::string::npos)
            << "expected \"" << c.expected[i].text << "\" in:\n"
            << Listed(problems);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names. Each run of other
// characters becomes one underscore: "a missing GAME.CFG" gives a_missing_GAME_CFG, and the comma
// and blank in "no USER directory, which" give a single one.
std::string CaseName(const testing::TestParamInfo<BrokenCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    // Drops the underscore left when a name ends in a quote, a bracket or another sign.
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenScenario, testing::ValuesIn(kCases), CaseName);

// The program itself: a line per problem on standard output, status 1; on
// the demo nothing and status 0.
TEST(ScenarioCheck, TheToolPrintsProblemsWithFileAndLineAndExitsWithOne) {
    ScenarioFiles files = MinimalScenarioFiles();
    // The same edit as in the table's case of the town's alignment, here to see how the program
    // prints it.
    ReplaceLine(files, "TERRAIN1/TOWN1.TXT", 5, "9");
    TempDir dir;
    WriteScenario(dir.path, files);
    Process tool;
    SpawnOptions options;
    options.program = WF_SCENARIO_TOOL;
    options.args = {"check", dir.path};
    ASSERT_TRUE(Spawn(tool, options));
    EXPECT_EQ(WaitForExit(tool, 10000), 1);
    // The whole output is compared, so any further line on standard output fails the test. A
    // problem is printed as file, line and message, separated by colons.
    EXPECT_EQ(OutputBytes(tool),
              "TERRAIN1/TOWN1.TXT:5: alignment 9 is no row of ALIGNMNT.STS (1 to 3): the game "
              "shows no name\n");
    // The total goes to standard error, which leaves standard output with the problem lines alone.
    EXPECT_EQ(StderrText(tool), "1 problem\n");

    Process demo;
    // The program set above is kept; only its arguments change for the second run.
    options.args = {"check", kDemo};
    ASSERT_TRUE(Spawn(demo, options));
    EXPECT_EQ(WaitForExit(demo, 10000), 0) << OutputBytes(demo);
    EXPECT_EQ(OutputBytes(demo), "");
}

// The checker reads in the scenario's directory and gives the current one back.
TEST(ScenarioCheck, LeavesTheCurrentDirectoryAsItWas) {
    // With a null buffer getcwd() allocates the string itself, an extension of the C library, and
    // the caller has to free it.
    char* before = getcwd(nullptr, 0);
    // The result is dropped on purpose, as only the effect on the process's current directory
    // counts here.
    CheckScenario(kDemo);
    char* after = getcwd(nullptr, 0);
    // EXPECT lets the test go on after a difference, so both strings are still freed.
    EXPECT_STREQ(before, after);
    free(before);
    free(after);
    // A directory that cannot be entered must give one problem and stop there, not a list of every
    // file missing from it.
    const std::vector<ScenarioProblem> problems = CheckScenario("/nonexistent/scenario");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].message.find("cannot be entered"), std::string::npos);
}

}  // namespace
