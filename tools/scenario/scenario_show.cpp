/*
 * Draws one terrain or one dungeon level of a scenario as coloured text on a file descriptor, map
 * first and legend after it. Both entry points make the scenario's directory current, fill a fresh
 * Game through the game's own loaders while read notes are collected, and hand those notes to the
 * caller as problems. Note taking is then switched off and the door is attached to the output.
 * Drawing reads the loaded world and sends it through one Pen, which remembers the last colour
 * sent. A false return means that nothing was drawn.
 */
#include "scenario_show.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "character/player_files.h"
#include "config/config.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "dungeon/dungeon_level.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "scoped_directory.h"
#include "town/town.h"
#include "wilderness/explore.h"
#include "wilderness/terrain.h"

namespace {

// Width of the left legend column. Two spaces and the glyph take 3 cells, so the text after them
// is padded to 37 and the right column starts after cell 40.
constexpr int kLegendColumn = 40;

// How a mark is drawn: its character in bright white on the kind's colour.
struct MarkStyle {
    // Callers test this field, not the code, to tell whether there is anything to draw, so a
    // default-made MarkStyle stands for an unmarked cell.
    char glyph = 0;  // 0: the cell is no mark
    int background = 0;
    std::string what;
};

// Numbered in the order of PC text attributes, where blue is 1 and red is 4; the ANSI escape codes
// have these two the other way round.
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;

// Maps a mask code to its mark. The ranges are disjoint, and a code outside all of them gives the
// default style with glyph 0, which callers skip or draw as plain terrain.
MarkStyle MarkOf(uint8_t code) {
    // Towns are asked for first, so a code that TownOfMaskCode claims is not tested against the
    // character ranges below.
    if (const int town = TownOfMaskCode(code); town != 0) {
        return {static_cast<char>('0' + town), kBlue, "town " + std::to_string(town)};
    }
    const char c = static_cast<char>(code);
    if (c >= '1' && c <= '9') return {c, kRed, std::string("dungeon ") + c};
    if (c >= 'A' && c <= 'M') return {c, kGreen, std::string("relic ") + c};
    if (c >= 'N' && c <= 'W') {
        // 77 is the code just before 'N', so 'N' (78) gives ruin 1 and 'V' (86) gives 9. 'W' (87)
        // gives 10 % 10 = 0, which keeps the number to one digit that fits in a single cell.
        const int ruin = (code - 77) % 10;
        return {static_cast<char>('0' + ruin), kBrown, "ruin " + std::to_string(ruin)};
    }
    if (c >= 'a' && c <= 'm') {
        // The lower-case letter is the glyph, but the text names the relic by its capital: 'c' is
        // drawn as c and described as the guardian of relic C.
        return {c, kMagenta, std::string("guardian of relic ") + static_cast<char>(c - 'a' + 'A')};
    }
    if (c == ':') return {'*', kCyan, "end of the quest"};
    return {};
}

// Colours through the door kit, sent only when they change.
struct Pen {
    // Held by reference, so the session must outlive the pen. Colour changes have to go through
    // Use, since one sent straight to the door would leave `last` wrong and a later change could
    // be skipped.
    DoorSession& door;
    bool set = false;
    CellColor last;

    void Use(const CellColor& color) {
        // Until the first colour has gone out, `last` is only a default value and says nothing
        // about the terminal, so `set` forces that first send.
        if (set && last == color) return;
        DoorSetColor(door, 0, color.bright, color.foreground, color.background);
        last = color;
        set = true;
    }
    void Plain() { Use(CellColor{0, 7, 0}); }
    // Goes back to plain first, so callers can write text straight after a coloured glyph without
    // its background running on into the words.
    void Text(std::string_view text) {
        Plain();
        DoorWrite(door, text);
    }
};

void DrawMark(Pen& pen, const MarkStyle& mark) {
    pen.Use(CellColor{1, 7, mark.background});
    DoorWriteChar(pen.door, static_cast<uint8_t>(mark.glyph));
}

void DrawCharacterGlyph(Pen& pen) {
    pen.Use(CellColor{1, 7, 0});
    DoorWriteChar(pen.door, kCharacterGlyph);
}

// The glyph a terrain type draws, in its colour.
void DrawTypeGlyph(Pen& pen, const TerrainType& type) {
    pen.Use(AttributeColor(type.color));
    DoorWriteChar(pen.door, static_cast<uint8_t>(type.display_char));
}

// One cell of a drawn map: the character at its start, else the cell's
// mark, else its terrain's glyph, else the map character as it is.
void DrawCell(Game& game, Pen& pen, uint8_t cell, bool start, const MarkStyle& mark) {
    // The start wins over a mark on the same cell, so that mark does not show on the map; the
    // legend still lists it, because it goes through the mask separately.
    if (start) {
        DrawCharacterGlyph(pen);
    } else if (mark.glyph != 0) {
        DrawMark(pen, mark);
    } else if (const TerrainType* type = FindTerrainType(game.world, cell)) {
        DrawTypeGlyph(pen, *type);
    } else {
        pen.Plain();
        DoorWriteChar(game.door, cell);
    }
}

std::string Padded(std::string text, size_t width) {
    // Longer text is returned uncut, so a long name pushes the right column along instead of
    // losing letters.
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

void DrawMap(Game& game, Pen& pen, bool with_start) {
    const TerrainWorld& world = game.world;
    const int start_x = game.scenario.start_x;
    const int start_y = game.scenario.start_y;
    for (int row = 1; row <= world.map_line_count; ++row) {
        for (int column = 1; column <= kMaxMapLineLength; ++column) {
            const uint8_t cell = MapCharAt(world, column, row);
            // A 0 marks the end of this row's characters, so rows may differ in length and nothing
            // is drawn past the end of a short one.
            if (cell == 0) break;
            DrawCell(game, pen, cell, with_start && column == start_x && row == start_y,
                     MarkOf(MaskCodeAt(world, column, row)));
        }
        pen.Text("||");
    }
}

// The town's name from its file, read as the town reads it.
std::string TownLabel(Game& game, char digit) {
    const std::string name = game.terrain_directory + "TOWN" + digit + ".TXT";
    DosFile file;
    // A town marked on the mask without a file that can be opened still gets its legend line, with
    // the resolved path in place of the name.
    if (!FileExists(name) || DosOpen(file, name, DosShare::kReadDenyNone) != kDosOk) {
        return ": " + ResolveDosPath(name) + " is missing";
    }
    const TownInfo info = ReadTownInfo(game, file);
    DosClose(file);
    return ": " + info.name + " (" + ResolveDosPath(name) + ")";
}

// Kinds without a case of their own share the default text, so an unlisted number in a features
// file shows up as a cell that cannot be entered.
const char* FeatureKindName(int16_t kind) {
    switch (kind) {
        case kFeatureWall:
            return "wall";
        case kFeatureFloor:
            return "floor";
        case kFeatureStairsDown:
            return "stairs down";
        case kFeatureStairsUp:
            return "stairs up";
        case kFeatureExit:
            return "exit";
        case kFeatureTreasure:
            return "treasure";
        case kFeatureTrap:
            return "trap";
        case kFeatureRelic:
            return "relic";
        default:
            return "cannot be entered";
    }
}

// The terrain types in two columns: glyph, map character and name, and
// with `kinds` the dungeon feature kind after the name.
void DrawTypeColumns(Pen& pen, const TerrainWorld& world, bool kinds) {
    for (int i = 0; i < world.terrain_type_count; ++i) {
        const TerrainType& type = world.terrain_types[static_cast<size_t>(i)];
        pen.Text("  ");
        DrawTypeGlyph(pen, type);
        std::string text = " ";
        text += static_cast<char>(type.map_char);
        text += " " + type.name;
        if (kinds) {
            text += ": ";
            text += FeatureKindName(type.feature_kind);
        }
        // Entries run left to right, then down: even indexes fill the left column and odd ones the
        // right, which also ends the line.
        const bool right = i % 2 == 1;
        pen.Text(right ? text + "||" : Padded(text, kLegendColumn - 3));
    }
    // With an odd count the last entry stands in the left column and has not ended its line. With
    // 5 types, index 4 is padded and this closes it; with 0 types nothing is written.
    if (world.terrain_type_count % 2 == 1) pen.Text("||");
}

void DrawLegend(Game& game, Pen& pen, bool with_start) {
    const TerrainWorld& world = game.world;
    pen.Text("||Terrain types (glyph, map character, name):||");
    DrawTypeColumns(pen, world, false);

    pen.Text("||Transports (code, name: map characters it enters):||");
    for (int i = 0; i < world.transport_type_count; ++i) {
        const TransportType& type = world.transport_types[static_cast<size_t>(i)];
        std::string text = "  ";
        text += static_cast<char>(type.code);
        text += " " + type.name + ": " + type.terrain_chars + "||";
        pen.Text(text);
    }

    pen.Text("||Marks (at column, row):||");
    if (with_start) {
        pen.Text("  ");
        DrawCharacterGlyph(pen);
        pen.Text(" start of a new character at " + std::to_string(game.scenario.start_x) + ", " +
                 std::to_string(game.scenario.start_y) + "||");
    }
    // Goes over the full mask size and not just the loaded rows, so marks that DrawMap has no cell
    // for are found as well and get the note below.
    for (int row = 1; row <= kMaxMapLines; ++row) {
        for (int column = 1; column <= kMaxMapLineLength; ++column) {
            const uint8_t code = MaskCodeAt(world, column, row);
            const MarkStyle mark = MarkOf(code);
            if (mark.glyph == 0) continue;
            pen.Text("  ");
            DrawMark(pen, mark);
            std::string text =
                " " + mark.what + " at " + std::to_string(column) + ", " + std::to_string(row);
            if (const int town = TownOfMaskCode(code); town != 0) {
                text += TownLabel(game, static_cast<char>('0' + town));
            }
            if (!IsLoadedMapCell(world, column, row)) text += " (outside the map)";
            pen.Text(text + "||");
        }
    }
}

// The relic letter of a level's relic cell, or 0: the letters of the level
// mask count on cells a relic row names.
uint8_t RelicLetterAt(const TerrainWorld& world, int x, int y) {
    // A letter alone is not enough: the cell's map character must also belong to a row of relic
    // kind. A 'B' in the mask over a floor cell gives 0.
    const uint8_t letter = MaskCodeAt(world, x, y);
    if (letter < 'A' || letter > 'M') return 0;
    // All rows are searched, not just the first with this map character, so one relic row among
    // duplicates is enough.
    for (int i = 0; i < world.terrain_type_count; ++i) {
        const TerrainType& row = world.terrain_types[static_cast<size_t>(i)];
        if (row.map_char == MapCharAt(world, x, y) && row.feature_kind == kFeatureRelic)
            return letter;
    }
    return 0;
}

// The whole level, explored or not, each cell as the game draws it once
// seen; relic cells show their letter and level 1 its entry.
void DrawLevel(Game& game, Pen& pen, bool with_entry) {
    const TerrainWorld& world = game.world;
    const DungeonLevel& level = game.dungeon;
    for (int row = 1; row <= level.dungeon_line_count; ++row) {
        // The row ends at the first column that IsLevelCell refuses. The legend walks the level by
        // the same test, so it lists relics from the cells drawn here.
        for (int column = 1; IsLevelCell(world, level, column, row); ++column) {
            const uint8_t cell = MapCharAt(world, column, row);
            const uint8_t relic = RelicLetterAt(world, column, row);
            // Only relic letters become marks here. MarkOf is not used, so other codes in a
            // level's mask leave the cell with its terrain glyph.
            DrawCell(game, pen, cell, with_entry && column == level.entry_x && row == level.entry_y,
                     relic != 0 ? MarkStyle{static_cast<char>(relic), kGreen, ""} : MarkStyle{});
        }
        pen.Text("||");
    }
}

void DrawLevelLegend(Game& game, Pen& pen, bool with_entry) {
    const TerrainWorld& world = game.world;
    const DungeonLevel& level = game.dungeon;
    pen.Text("||Features (glyph, map character, name: kind):||");
    DrawTypeColumns(pen, world, true);

    pen.Text("||Traps (name, damage, dice, difficulty):||");
    if (level.trap_count == 0) pen.Text("  none: trap cells do nothing||");
    for (int i = 0; i < level.trap_count; ++i) {
        const TrapType& trap = level.traps[static_cast<size_t>(i)];
        // One line per trap, such as "pit, 5, 6, 30 %" for fixed damage 5, dice 6 and difficulty
        // 30; the screen file is added only when the trap names one.
        pen.Text("  " + trap.name + ", " + std::to_string(trap.fixed_damage) + ", " +
                 std::to_string(trap.dice_damage) + ", " + std::to_string(trap.difficulty) + " %" +
                 (trap.screen_file.empty() ? "" : ", screen " + trap.screen_file) + "||");
    }

    pen.Text("||Marks (at column, row):||");
    if (with_entry) {
        pen.Text("  ");
        DrawCharacterGlyph(pen);
        pen.Text(" the entry at " + std::to_string(level.entry_x) + ", " +
                 std::to_string(level.entry_y) + "||");
    }
    for (int row = 1; row <= level.dungeon_line_count; ++row) {
        for (int column = 1; IsLevelCell(world, level, column, row); ++column) {
            const uint8_t relic = RelicLetterAt(world, column, row);
            if (relic == 0) continue;
            pen.Text("  ");
            DrawMark(pen, MarkStyle{static_cast<char>(relic), kGreen, ""});
            pen.Text(std::string(" relic ") + static_cast<char>(relic) + " at " +
                     std::to_string(column) + ", " + std::to_string(row) + "||");
        }
    }
}

// The game of a scenario shown: its directory current, the notes taken
// and the door drawing on `out_fd` in UTF-8.
struct Showing {
    // The directory is entered before the body runs, but entering can fail, so callers must test
    // here.entered before they load anything.
    explicit Showing(const std::string& directory) : here(directory) {
        game->door.link.local_fd = -1;
        SetReadNotes(&notes);
    }
    // Runs before the members are destroyed, so the reader hook no longer points at `notes` when
    // they go. Copying is deleted because a copy's destructor would also clear the hook.
    ~Showing() { SetReadNotes(nullptr); }
    Showing(const Showing&) = delete;
    Showing& operator=(const Showing&) = delete;

    // The notes taken so far, as problems.
    void Give(std::vector<ScenarioProblem>& problems) {
        for (ReadNote& note : notes.notes)
            problems.push_back({std::move(note.file), note.line, std::move(note.message)});
        // The strings above were moved out, so the emptied notes are dropped; a second call hands
        // over only what was noted since.
        notes.notes.clear();
    }

    template <typename Drawing>
    void Draw(int out_fd, Drawing draw) {
        // Notes stop here, so call Give before Draw; whatever is read while drawing adds none.
        SetReadNotes(nullptr);
        // Reads from /dev/null report end of input at once, so drawing cannot wait for a key.
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        DoorSession& door = game->door;
        door.ansi = true;
        door.minutes_allowed = 32767;
        DoorAttach(door, input, out_fd);
        door.link.utf8 = true;
        Pen pen{door, false, CellColor{}};
        draw(pen);
        // Leaves the terminal in plain colours, whatever glyph or mark was drawn last.
        pen.Plain();
        DoorShutdown(door);
        // The open may have failed and left -1. Only the input opened here is closed here; out_fd
        // belongs to the caller.
        if (input >= 0) close(input);
    }

    // Declared first and so destroyed last: the game and the notes are gone before the directory
    // guard is.
    ScopedDirectory here;
    std::unique_ptr<Game> game = std::make_unique<Game>();
    ReadNotes notes;
};

}  // namespace

// Returns true once the level is drawn, even if problems were added, so the caller has to look at
// both.
bool ShowDungeon(const std::string& directory, int dungeon, int level, int out_fd,
                 std::vector<ScenarioProblem>& problems) {
    Showing showing(directory);
    if (!showing.here.entered) {
        problems.push_back(
            {directory, 0, std::string("cannot be entered: ") + std::strerror(errno)});
        return false;
    }
    Game& game = *showing.game;
    // Dungeon files are taken from the first terrain's directory whatever the dungeon number, so
    // there is no terrain argument.
    game.terrain_directory = "TERRAIN1\\";
    const DungeonFileNames names = DungeonFiles(game.terrain_directory, dungeon, level, 0);
    for (const auto& [kind, name] :
         {std::pair{DungeonFile::kMap, names.map}, std::pair{DungeonFile::kMask, names.mask},
          std::pair{DungeonFile::kFeatures, names.statistics},
          std::pair{DungeonFile::kTraps, names.traps}}) {
        // Set before each load, so that notes taken during it can be told apart by file.
        showing.notes.context = ResolveDosPath(name);
        LoadDungeonFile(game, names, kind, level == 1);
    }
    // Handed over before the test for an empty level, so the caller learns why nothing could be
    // drawn.
    showing.Give(problems);
    if (game.dungeon.dungeon_line_count == 0) return false;
    const bool with_entry = level == 1;
    showing.Draw(out_fd, [&](Pen& pen) {
        DrawLevel(game, pen, with_entry);
        DrawLevelLegend(game, pen, with_entry);
    });
    return true;
}

bool ShowTerrain(const std::string& directory, int terrain, int out_fd,
                 std::vector<ScenarioProblem>& problems) {
    ScopedDirectory here(directory);
    if (!here.entered) {
        problems.push_back(
            {directory, 0, std::string("cannot be entered: ") + std::strerror(errno)});
        return false;
    }
    auto game = std::make_unique<Game>();
    game->door.link.local_fd = -1;
    ReadNotes notes;
    // The hook points at a local, so it has to be cleared before any return below; the early
    // return for an empty map comes after that.
    SetReadNotes(&notes);
    // The start position comes from SCENARIO.CTL, the towns' names from their files.
    LoadScenarioControl(game->door, game->scenario);
    // Notes from the control file are dropped, so the problems returned concern the four terrain
    // files loaded below.
    notes.notes.clear();
    game->character = BlankCharacter(*game);
    game->character.terrain = static_cast<int16_t>(terrain);
    game->terrain_directory = "TERRAIN" + std::to_string(terrain) + "\\";
    for (TerrainFile kind : {TerrainFile::kMap, TerrainFile::kMask, TerrainFile::kTerrainTypes,
                             TerrainFile::kTransportTypes}) {
        notes.context = ResolveDosPath(TerrainFileName(*game, kind));
        LoadTerrainFile(*game, kind);
    }
    // From here on reads are not noted. That includes the town files, which are opened later,
    // while the legend is drawn.
    SetReadNotes(nullptr);
    for (ReadNote& note : notes.notes)
        problems.push_back({std::move(note.file), note.line, std::move(note.message)});
    if (game->world.map_line_count == 0) return false;

    // A new character starts on terrain 1, so other terrains show no start. A start outside the
    // loaded map is left out of both the map and the legend.
    const bool with_start = terrain == 1 && IsLoadedMapCell(game->world, game->scenario.start_x,
                                                            game->scenario.start_y);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    DoorSession& door = game->door;
    door.ansi = true;
    door.minutes_allowed = 32767;
    DoorAttach(door, input, out_fd);
    door.link.utf8 = true;
    // Made after the door is attached, with no colour sent yet; the map and the legend share it,
    // so the remembered colour stays right from one to the other.
    Pen pen{door, false, CellColor{}};
    DrawMap(*game, pen, with_start);
    DrawLegend(*game, pen, with_start);
    pen.Plain();
    DoorShutdown(door);
    if (input >= 0) close(input);
    return true;
}
