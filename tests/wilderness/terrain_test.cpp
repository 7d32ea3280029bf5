/*
 * Exercises loading the four terrain files, the lookups into the loaded grids, the splitting of
 * colour attributes and the drawing of the map. A loading test puts files in a temporary current
 * directory, queues keys for the error boxes, runs LoadTerrain as an operation of a screen
 * session, then checks the session's world and the boxes found in the bytes sent. Keys must be
 * queued before the operation that shows the boxes. The sent bytes pile up over the life of a
 * session, so a test that runs several operations notes the earlier size and looks only at what
 * follows. The drawing tests read the same bytes twice: as a rendered screen, and split into text
 * and escape sequences.
 */
#include "wilderness/terrain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "wilderness_helpers.h"

namespace {

// Loads the terrain of `files` in a fresh directory, answering every error box.
struct LoadResult {
    // Both members are copied out of the session, so the result stays usable after the directory
    // and the session are gone.
    std::vector<std::string> errors;
    TerrainWorld world;
};

// Runs one load and returns what it showed and what it left in the world. The session comes from
// the caller so that a test can change its settings first, as the missing files test does with the
// compact link.
LoadResult Load(ScreenSession& session, FileList files) {
    TempCwd cwd(files);
    session.game.character = Walker();
    // Eight keys answer the worst load seen in these tests: four files, each with a box for the
    // open and another for the close.
    SendKeys(session, std::string(8, 'x'));
    EXPECT_TRUE(RunOperation(session, [](Game& g) { LoadTerrain(g); }));
    return {ErrorMessages(SentBytes(session)), session.game.world};
}

// A screen session in a fresh directory holding the small terrain, the
// walker as its character.
struct OnSmallTerrain {
    // The members are built before this body runs, so the directory exists and is already the
    // current one when the files are copied into it.
    OnSmallTerrain() {
        CopySmallTerrain(dir);
        session.game.character = Walker();
    }

    ScreenSession session;
    TempDir dir;
    // Must stay declared after dir: members are initialised in declaration order and this one
    // reads dir.path. They are destroyed in reverse order, so cwd goes while dir still exists.
    ScopedChdir cwd{dir.path};
};

// Each copy ends in CR LF, the last one too, so the text has no unfinished line.
std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\r\n";
    return text;
}

TEST(LoadTerrain, ReadsTheFourFiles) {
    OnSmallTerrain t;
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    EXPECT_TRUE(ErrorMessages(SentBytes(t.session)).empty());

    const TerrainWorld& w = t.session.game.world;
    EXPECT_EQ(w.map_line_count, 5);
    // The prompt row is the one right below the map: 5 lines put it at 6.
    EXPECT_EQ(PromptRow(w), 6);
    EXPECT_EQ(MapCharAt(w, 1, 1), '^');
    EXPECT_EQ(MapCharAt(w, 8, 2), 'T');
    EXPECT_EQ(MapCharAt(w, 11, 2), 0);  // after the line
    EXPECT_EQ(MapCharAt(w, 1, 6), 0);   // prompt row
    EXPECT_EQ(MaskCodeAt(w, 7, 2), '!');
    // Coordinates are (column, row) and start at 1, for the mask as for the map.
    EXPECT_EQ(MaskCodeAt(w, 5, 3), 'A');
    EXPECT_EQ(MaskCodeAt(w, 1, 1), ' ');

    ASSERT_EQ(w.terrain_type_count, 4);
    EXPECT_EQ(w.terrain_types[2].name, "Water");
    EXPECT_EQ(w.terrain_types[2].map_char, '~');
    // A code above 127 has to come back as 247 and not as a negative number, which a signed byte
    // would give.
    EXPECT_EQ(w.terrain_types[2].display_char, 247);
    EXPECT_EQ(w.terrain_types[2].color, 23);
    ASSERT_EQ(w.transport_type_count, 2);
    EXPECT_EQ(w.transport_types[1].code, 'B');
    EXPECT_EQ(w.transport_types[1].name, "Boat");
    EXPECT_EQ(w.transport_types[1].terrain_chars, "~");
    EXPECT_EQ(w.transport_types[1].price, 500);
}

TEST(LoadTerrain, MissingFilesAreReportedInOrder) {
    ScreenSession session;
    session.game.door.link.compact = false;  // every box in full: the bytes are read
    // With no files at all, each of the four reports itself and the load still goes on to the
    // next, so four boxes appear.
    LoadResult r = Load(session, {});
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            "Terrain Map not found.", "Terrain mask not found.",
                            "Terrain stats not found.", "Transportation stats not found."}));
    EXPECT_EQ(r.world.map_line_count, 0);
    EXPECT_EQ(r.world.terrain_type_count, 0);
    EXPECT_EQ(r.world.transport_type_count, 0);
}

TEST(LoadTerrain, AMissingFileKeepsWhatWasLoaded) {
    OnSmallTerrain t;
    SendKeys(t.session, "x");
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    std::remove("TERRAIN1.MSK");
    std::remove("TRANS1.STS");
    SendKeys(t.session, "xx");
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    // All the bytes of the session are searched here, without a starting offset: the first load
    // found its four files, so both boxes come from the second.
    EXPECT_EQ(
        ErrorMessages(SentBytes(t.session)),
        (std::vector<std::string>{"Terrain mask not found.", "Transportation stats not found."}));
    // The mask cell and the two transports date from the first load. A file that is not found
    // leaves its table alone, unlike one that is found but cannot be opened.
    EXPECT_EQ(MaskCodeAt(t.session.game.world, 7, 2), '!');
    EXPECT_EQ(t.session.game.world.transport_type_count, 2);
}

// The "Error #" numbers of the error boxes shown, in order.
std::vector<int> ErrorCodes(std::string_view sent) {
    // Finds each "Error #", which is 7 characters long, and reads the number from the 6 characters
    // after it. The piece is copied to a string because atoi needs a terminating zero, which a
    // string_view lacks; atoi then stops at the first character that is no digit.
    std::vector<int> codes;
    for (size_t at = sent.find("Error #"); at != std::string_view::npos;
         at = sent.find("Error #", at + 1)) {
        codes.push_back(std::atoi(std::string(sent.substr(at + 7, 6)).c_str()));
    }
    return codes;
}

// A directory under the exact name, beside a file that only differs in case:
// the search finds the file, the open meets the directory and fails.
TEST(LoadTerrain, AFailedOpenEmptiesTheTableAndTheCloseFailsToo) {
    OnSmallTerrain t;
    t.session.game.door.link.compact = false;  // every box in full: the bytes are read
    // This first load fills the grids and tables, so that the zeros checked at the end show a
    // clearing and not just a fresh world.
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    const char* names[] = {"TERRAIN1.ASC", "TERRAIN1.MSK", "TERRAIN1.STS", "TRANS1.STS"};
    for (const char* name : names) {
        std::string lower(name);
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The rename must come before mkdir, which would fail while the file still holds the exact
        // name.
        ASSERT_EQ(std::rename(name, lower.c_str()), 0);
        ASSERT_EQ(mkdir(name, 0755), 0);
    }
    // Everything sent up to here belongs to the first load and is cut off below.
    const size_t before = SentBytes(t.session).size();
    SendKeys(t.session, std::string(8, 'x'));
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    const std::string sent = SentBytes(t.session).substr(before);
    EXPECT_EQ(ErrorMessages(sent),
              (std::vector<std::string>{
                  "Unable to open terrain map file.", "Unable to close terrain map file.",
                  "Unable to open terrain mask file.", "Unable to close terrain mask file.",
                  "Unable to open terrain stats file.", "Unable to close terrain stats file.",
                  "Unable to open transportation stats file.",
                  "Unable to close transportation stats file."}));
    // One pair for each file, in the order of the messages above: 5 goes with the failed open, 103
    // with the close after it.
    EXPECT_EQ(ErrorCodes(sent), (std::vector<int>{5, 103, 5, 103, 5, 103, 5, 103}));
    const TerrainWorld& w = t.session.game.world;
    EXPECT_EQ(w.map_line_count, 0);
    EXPECT_EQ(MapCharAt(w, 1, 1), 0);
    EXPECT_EQ(MaskCodeAt(w, 3, 2), 0);
    EXPECT_EQ(w.terrain_type_count, 0);
    EXPECT_EQ(w.transport_type_count, 0);
}

// A read error ends the map; the close that follows succeeds, so the next
// file's "not found" box shows the close's result, 0.
TEST(LoadTerrain, AFailedReadIsReportedAndTheCloseResultFollows) {
    // The map becomes a link that opens but cannot be read, and the mask is removed so that its
    // box comes next and shows the code left by the map's close.
    OnSmallTerrain t;
    std::remove("TERRAIN1.ASC");
    std::remove("TERRAIN1.MSK");
    // Reading this process's memory from address 0 fails with an I/O error.
    if (symlink("/proc/self/mem", "TERRAIN1.ASC") != 0) GTEST_SKIP() << "no symlink";
    SendKeys(t.session, std::string(8, 'x'));
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    const std::string& sent = SentBytes(t.session);
    const std::vector<std::string> errors = ErrorMessages(sent);
    // Whether this read fails depends on the system, so a different first message skips the test
    // instead of failing it.
    if (errors.empty() || errors[0] != "Reading terrain map file") {
        GTEST_SKIP() << "reading /proc/self/mem did not fail here";
    }
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Reading terrain map file", "Terrain mask not found."}));
    EXPECT_EQ(ErrorCodes(sent), (std::vector<int>{100, 0}));
    EXPECT_EQ(t.session.game.world.map_line_count, 0);
    // The stats file is still read in full after the failed map and the missing mask.
    EXPECT_EQ(t.session.game.world.terrain_type_count, 4);
}

TEST(LoadTerrain, ReloadClearsTheOldGrids) {
    OnSmallTerrain t;
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    // The new map is one line of two characters, far smaller than the old one of five lines. Cell
    // (4, 1) held '^' after the first load, so a loader that only wrote over the old grid would
    // leave it there.
    WriteFile("TERRAIN1.ASC", "..\r\n");
    WriteFile("TERRAIN1.MSK", "\r\n");
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    const TerrainWorld& w = t.session.game.world;
    EXPECT_EQ(w.map_line_count, 1);
    EXPECT_EQ(MapCharAt(w, 4, 1), 0);
    EXPECT_EQ(MapCharAt(w, 1, 3), 0);
    EXPECT_EQ(MaskCodeAt(w, 3, 2), 0);
}

// The end rules and the bounds of the grids and tables.
TEST(LoadTerrain, EndRulesAndBounds) {
    // 200 characters pass the 80 columns of a line, and 40 pass both name limits, 30 for terrain
    // types and 25 for transports.
    const std::string long_line(200, '.');
    const std::string long_name(40, 'N');
    std::string many_types;
    // A terrain type takes four lines: name, map character, display code and colour. Forty of them
    // pass the limit of 30.
    for (int i = 0; i < 40; ++i)
        many_types += long_name + "\r\n.\r\n46\r\n2\r\n";
    std::string many_transports;
    // A transport also takes four lines: code, name, terrain characters and price. Both texts are
    // 40 long and must be cut to 25 without upsetting the lines that follow.
    for (int i = 0; i < 40; ++i) {
        many_transports += "0\r\n" + long_name + "\r\n" + std::string(40, '.') + "\r\n9\r\n";
    }
    const std::string one_long_line = long_line + "\r\n";
    const std::string thirty_long_lines = Lines(30, long_line);

    // check is a plain function pointer, so the lambdas in the table can't capture anything; they
    // get the loaded world as their argument.
    struct Case {
        const char* what;
        FileList files;
        void (*check)(const TerrainWorld&);
    };
    // Each case lists only the files it is about; the others are missing and their boxes are not
    // compared. In the transport cases Feet uses up the first four lines. The next line is then
    // the code of a second transport, but the name after it is empty or absent, so the count stays
    // at 1, and a Boat further down is not read.
    const Case cases[] = {
        {"an empty third map line ends the map",
         {{"TERRAIN1.ASC", "ab\r\ncd\r\n\r\nef\r\n"}},
         [](const TerrainWorld& w) {
             // The line "ef" after the empty one is dropped, so (1, 4) stays 0 although the file
             // has text there.
             EXPECT_EQ(w.map_line_count, 2);
             EXPECT_EQ(PromptRow(w), 3);
             EXPECT_EQ(MapCharAt(w, 1, 3), 0);
             EXPECT_EQ(MapCharAt(w, 1, 4), 0);
         }},
        {"a map without a final line end",
         {{"TERRAIN1.ASC", "ab\r\ncd"}},
         [](const TerrainWorld& w) {
             EXPECT_EQ(w.map_line_count, 2);
             EXPECT_EQ(MapCharAt(w, 2, 2), 'd');
         }},
        {"map lines are cut at 80 characters",
         {{"TERRAIN1.ASC", one_long_line}},
         [](const TerrainWorld& w) {
             EXPECT_EQ(w.map_line_count, 1);
             EXPECT_EQ(MapCharAt(w, 80, 1), '.');
             // Column 81 is inside the grid but is not filled from a line. The 120 characters cut
             // off don't wrap either, so row 2 stays empty.
             EXPECT_EQ(MapCharAt(w, 81, 1), 0);
             EXPECT_EQ(MapCharAt(w, 1, 2), 0);
         }},
        {"a map holds at most 24 lines",
         {{"TERRAIN1.ASC", thirty_long_lines}, {"TERRAIN1.MSK", thirty_long_lines}},
         [](const TerrainWorld& w) {
             EXPECT_EQ(w.map_line_count, 24);
             // Row 25 exists in the grid and stays zero. With 24 lines the prompt row is 24 + 1 =
             // 25, so it never shares a row with the map.
             EXPECT_EQ(MapCharAt(w, 1, 25), 0);
             EXPECT_EQ(MaskCodeAt(w, 80, 24), '.');
             EXPECT_EQ(MaskCodeAt(w, 81, 24), 0);
             EXPECT_EQ(MaskCodeAt(w, 1, 25), 0);
         }},
        {"at most 30 terrain types, names cut at 30",
         {{"TERRAIN1.STS", many_types}},
         [](const TerrainWorld& w) {
             EXPECT_EQ(w.terrain_type_count, 30);
             // Index 29 is the last entry kept, so this checks the cut on the record at the limit.
             EXPECT_EQ(w.terrain_types[29].name, std::string(30, 'N'));
         }},
        {"at most 30 transports, name and terrain characters cut at 25",
         {{"TRANS1.STS", many_transports}},
         [](const TerrainWorld& w) {
             EXPECT_EQ(w.transport_type_count, 30);
             // The price of the last transport is checked as well: 9 is read properly only if the
             // cut texts used up their whole lines.
             EXPECT_EQ(w.transport_types[29].name, std::string(25, 'N'));
             EXPECT_EQ(w.transport_types[29].terrain_chars, std::string(25, '.'));
             EXPECT_EQ(w.transport_types[29].price, 9);
         }},
        {"a code line before an empty name belongs to no transport",
         {{"TRANS1.STS", "0\r\nFeet\r\n.\r\n0\r\nB\r\n\r\nBoat\r\n~\r\n5\r\n"}},
         [](const TerrainWorld& w) { EXPECT_EQ(w.transport_type_count, 1); }},
        {"an empty fifth transport line at the end",
         {{"TRANS1.STS", "0\r\nFeet\r\n.\r\n0\r\n\r\n"}},
         [](const TerrainWorld& w) { EXPECT_EQ(w.transport_type_count, 1); }},
        {"terrain types end at an empty name",
         {{"TERRAIN1.STS", "Grass\r\n.\r\n46\r\n2\r\n\r\nSand\r\n:\r\n58\r\n6\r\n"}},
         [](const TerrainWorld& w) { EXPECT_EQ(w.terrain_type_count, 1); }},
        {"a number line that is no number reads as 0",
         {{"TERRAIN1.STS", "Grass\r\n.\r\nlots\r\n2x\r\n"}},
         [](const TerrainWorld& w) {
             EXPECT_EQ(w.terrain_type_count, 1);
             EXPECT_EQ(w.terrain_types[0].display_char, 0);
             // "2x" gives 0 and not 2: one stray character spoils the whole number.
             EXPECT_EQ(w.terrain_types[0].color, 0);
         }},
    };
    // A new session for each case keeps the world of one from hiding a fault in the next; the
    // trace names the case when a check fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenSession session;
        LoadResult r = Load(session, c.files);
        c.check(r.world);
    }
}

// Whatever the files hold, loading and drawing stay inside the grids and
// tables (the sanitizer build catches any stray access).
TEST(LoadTerrain, BinaryGarbageStaysInBounds) {
    // The fixed seed gives the same twelve rounds on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        auto garbage = [&] {
            std::string bytes(3000, '\0');
            for (char& b : bytes) {
                // Values from 0 to 255 are used as they are. The 44 values from 256 to 299 become
                // line ends, LF when even and CR when odd: 256 gives LF, 257 gives CR. That makes
                // roughly every seventh byte a line end, enough short lines to get past the first
                // records.
                int v = static_cast<int>(rng() % 300);
                b = static_cast<char>(v >= 256 ? (v % 2 ? '\r' : '\n') : v);
            }
            return bytes;
        };
        std::string map = garbage(), mask = garbage(), terrain = garbage(), trans = garbage();
        ScreenSession session;
        TempCwd cwd({{"TERRAIN1.ASC", map},
                     {"TERRAIN1.MSK", mask},
                     {"TERRAIN1.STS", terrain},
                     {"TRANS1.STS", trans}});
        session.game.character = Walker();
        SendKeys(session, std::string(8, 'x'));
        // Both ways of drawing run on the loaded garbage, since odd characters, codes and colours
        // are only put to use there.
        ASSERT_TRUE(RunOperation(session, [](Game& g) {
            LoadTerrain(g);
            DrawTerrainMap(g, true);
            DrawTerrainMap(g, false);
        }));
        const TerrainWorld& w = session.game.world;
        EXPECT_LE(w.map_line_count, kMaxMapLines);
        EXPECT_LE(w.terrain_type_count, kMaxTerrainTypes);
        EXPECT_LE(w.transport_type_count, kMaxTransportTypes);
        // Row 25 must stay empty whatever the map file holds.
        for (int x = 1; x <= kMapColumns; ++x)
            EXPECT_EQ(MapCharAt(w, x, 25), 0);
        for (int i = 0; i < w.terrain_type_count; ++i) {
            EXPECT_LE(w.terrain_types[i].name.size(), kMaxTerrainNameLength);
        }
        for (int i = 0; i < w.transport_type_count; ++i) {
            EXPECT_LE(w.transport_types[i].name.size(), kMaxTransportNameLength);
            EXPECT_LE(w.transport_types[i].terrain_chars.size(), kMaxTerrainCharsLength);
        }
    }
}

TEST(TerrainLookups, OutsideTheGridReadsZero) {
    TerrainWorld w;
    // Every cell gets a value other than zero, so a zero below can only come from the bounds check
    // and not from an empty cell.
    for (auto& row : w.map)
        row.fill('x');
    for (auto& row : w.mask)
        row.fill('m');
    // The list has the cells just outside each edge, 0 and 82 across, 0 and 26 down, and the ends
    // of the 16-bit range.
    const std::pair<int, int> outside[] = {{0, 1},  {1, 0},      {82, 1},
                                           {1, 26}, {-32768, 5}, {32767, 32767}};
    for (auto [x, y] : outside) {
        EXPECT_EQ(MapCharAt(w, x, y), 0) << x << "," << y;
        EXPECT_EQ(MaskCodeAt(w, x, y), 0) << x << "," << y;
    }
    // The last corner still belongs to the grid, which is 81 columns by 25 rows, one more each way
    // than a loaded map fills.
    EXPECT_EQ(MapCharAt(w, 81, 25), 'x');
}

TEST(TerrainColors, AttributeSplitsIntoForegroundBrightBackground) {
    // The members are bright, foreground, background. The low three bits are the foreground, the
    // next bit is bright and the rest is the background: 14 is 8 + 6, so bright 6 on 0; 23 is 16 +
    // 7, so plain 7 on 1; 127 is 7 * 16 + 8 + 7.
    EXPECT_EQ(AttributeColor(14), (CellColor{1, 6, 0}));  // yellow
    EXPECT_EQ(AttributeColor(23), (CellColor{0, 7, 1}));  // white on blue
    EXPECT_EQ(AttributeColor(2), (CellColor{0, 2, 0}));
    EXPECT_EQ(AttributeColor(127), (CellColor{1, 7, 7}));
    CellColor odd = AttributeColor(-1);  // out of range: still valid colours
    EXPECT_LE(odd.foreground, 7);
    EXPECT_LE(odd.background, 7);
}

// One expected cell of the rendered screen, counted from 1. The glyph is a string because signs
// such as ≈ take more than one byte.
struct DrawnCell {
    int x, y;
    const char* glyph;
    int fg;
    bool bright;
    int bg;
};

TEST(DrawTerrainMap, FullMapInItsColors) {
    OnSmallTerrain t;
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { LoadTerrain(g); }));
    const size_t before = SentBytes(t.session).size();
    ASSERT_TRUE(RunOperation(t.session, [](Game& g) { DrawTerrainMap(g, true); }));
    const std::string drawn = SentBytes(t.session).substr(before);
    const VtScreen& screen = Render(t.session);

    EXPECT_EQ(VtRowText(screen, 1), "^^^^^^^^^^") << VtDump(screen);
    const DrawnCell cells[] = {
        {1, 1, "^", 6, true, 0},   // mountains, colour 14
        {2, 2, ".", 2, false, 0},  // grass, colour 2
        {4, 2, "▒", 2, true, 0},   // forest, colour 10, code 177
        {5, 2, "≈", 7, false, 1},  // water, colour 23, code 247
        {8, 2, "T", 7, true, 0},   // claimed by no type
    };
    for (const DrawnCell& c : cells) {
        SCOPED_TRACE(c.glyph);
        EXPECT_EQ(VtText(screen, c.x, c.y, 1), c.glyph);
        VtCell cell = VtCellAt(screen, c.x, c.y);
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_EQ(cell.bright, c.bright);
        EXPECT_EQ(cell.bg, c.bg);
    }
    // Row 6 is the prompt row, which drawing the map leaves blank.
    EXPECT_EQ(VtRowText(screen, 6), "");

    // A colour goes out only where it changes along the drawing order:
    // 1 on row 1, 7 on row 2, 4 on row 3, 4 on row 4, none on row 5.
    SentParts parts = SplitSent(drawn);
    EXPECT_EQ(parts.color_sequences, 16);
    EXPECT_EQ(parts.clear_screens, 1);
    // Five rows of ten cells, one byte each: the shading and water signs are sent as single bytes
    // and become longer glyphs only on the rendered screen.
    EXPECT_EQ(parts.text.size(), 50u);
}

TEST(DrawTerrainMap, LowerPartOnly) {
    ScreenSession session;
    // The world is filled by hand, so this test needs no files and no keys.
    TerrainWorld& w = session.game.world;
    w.terrain_types[0] = TerrainType{"Grass", '.', '.', 2};
    w.terrain_type_count = 1;

    // 12 lines: nothing below row 12 to restore.
    SetMapRows(w, {"..", "..", "..", "..", "..", "..", "..", "..", "..", "..", "..", ".."});
    ASSERT_TRUE(RunOperation(session, [](Game& g) { DrawTerrainMap(g, false); }));
    // The first draw must send no text and no colour at all, which also leaves the screen clean
    // for the second draw below.
    SentParts parts = SplitSent(SentBytes(session));
    EXPECT_EQ(parts.text, "");
    EXPECT_EQ(parts.color_sequences, 0);

    // 15 lines: rows 13 to 15 at their places, nothing above.
    SetMapRows(w, {"a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "b.", "c.", "d."});
    ASSERT_TRUE(RunOperation(session, [](Game& g) { DrawTerrainMap(g, false); }));
    const VtScreen& screen = Render(session);
    // Row 12 holds an "a" in the map, so an empty screen row shows that drawing starts at row 13.
    EXPECT_EQ(VtRowText(screen, 12), "") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 13), "b.");
    EXPECT_EQ(VtRowText(screen, 15), "d.");
    // The dot is Grass with colour 2, while the "c" beside it has no type and falls back to
    // bright.
    EXPECT_EQ(VtCellAt(screen, 2, 14).fg, 2);
    EXPECT_EQ(VtCellAt(screen, 1, 14).bright, true);
}

}  // namespace
