/*
 * Loads a terrain's two grids and two tables from text files into game.world and draws the map
 * from them. Each file passes through the same find, open, read and close steps of the
 * LoadTerrainFile template, which is given a step that empties the old data and a reader that
 * fills it again. A 0 byte ends a map row, and both the drawing and IsLoadedMapCell stop at it.
 * Drawing turns a map character into a glyph and colour through the terrain types, so those must
 * be loaded as well as the map. The readers share game.last_io_result, which also carries over
 * from one file to the next.
 */
#include "wilderness/terrain.h"

#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

// The texts are matched by position to the FileMessages fields: not found, open, read, close.
constexpr FileMessages kMapMessages{"Terrain Map not found.", "Unable to open terrain map file.",
                                    "Reading terrain map file",
                                    "Unable to close terrain map file."};
constexpr FileMessages kMaskMessages{"Terrain mask not found.", "Unable to open terrain mask file.",
                                     "Reading terrain mask file",
                                     "Unable to close terrain mask file."};
constexpr FileMessages kTerrainStatsMessages{
    "Terrain stats not found.", "Unable to open terrain stats file.", "Reading terrain stats file.",
    "Unable to close terrain stats file."};
constexpr FileMessages kTransportStatsMessages{
    "Transportation stats not found.", "Unable to open transportation stats file.",
    "Reading transportation stats file.", "Unable to close transportation stats file."};

// Copies a line into grid row `row` from column 1, at most 80 characters.
// Returns the number of characters stored.
int CopyLine(TerrainGrid& grid, int row, const std::string& line) {
    int length = static_cast<int>(line.size());
    // Stopping at 80 leaves column 81 of the row free for the 0 that ReadMapLines puts after the
    // text.
    if (length > kMaxMapLineLength) length = kMaxMapLineLength;
    for (int i = 0; i < length; ++i)
        grid[row - 1][i] = static_cast<uint8_t>(line[i]);
    return length;
}

// One line of a map or mask; false (reported) when the read failed.
bool ReadGridLine(Game& game, DosFile& file, std::string_view read_failed, std::string& line) {
    // The result stays in game.last_io_result, but the callers need only the bool, since the error
    // box has already been shown here.
    line = ReadTextLine(file, game.last_io_result);
    if (game.last_io_result == kDosOk) return true;
    ReportError(game.door, read_failed, game.last_io_result);
    return false;
}

}  // namespace

// A failed read returns the count so far, so the lines before it remain a usable, shorter map. The
// loop stops after 24 lines without reading a 25th, which keeps a grid row free for the prompt.
int ReadMapLines(Game& game, DosFile& file, TerrainGrid& grid, std::string_view read_failed) {
    int count = 0;
    while (count < kMaxMapLines) {
        // Taken before the read moves the file on, so that a note names the line the text came
        // from.
        const int32_t line_number = file.line;
        std::string line;
        if (!ReadGridLine(game, file, read_failed, line)) return count;
        NoteLongGridLine(file, line_number, line);
        int row = count + 1;
        int length = CopyLine(grid, row, line);
        // Written before the test for an empty line, so the line that ends the map also leaves a
        // row starting with 0. A line of 5 characters gets its 0 at index 5, which is column 6.
        grid[row - 1][length] = 0;  // length <= 80 < 81 columns
        if (line.empty()) {
            NoteUnreadLines(file, "after the empty line that ends the map");
            return count;
        }
        ++count;
    }
    NoteUnreadLines(file, "after the 24 lines a map holds");
    return count;
}

// Unlike in a map, the empty line is tested before anything is copied and no 0 is added. A short
// line therefore leaves the rest of its row alone; LoadTerrainFile clears the mask first, so there
// those cells read as 0.
void ReadMaskLines(Game& game, DosFile& file, TerrainGrid& grid, std::string_view read_failed) {
    for (int row = 1; row <= kMaxMapLines; ++row) {
        const int32_t line_number = file.line;
        std::string line;
        if (!ReadGridLine(game, file, read_failed, line)) return;
        if (line.empty()) {
            NoteUnreadLines(file, "after the empty line that ends the mask");
            return;
        }
        NoteLongGridLine(file, line_number, line);
        CopyLine(grid, row, line);
    }
    NoteUnreadLines(file, "after the 24 lines a mask holds");
}

namespace {

// Reads terrain types into rows 1, 2, ... Returns the number of complete rows.
int ReadTerrainTypes(Game& game, DosFile& file) {
    // Each row takes four lines: name, map character, display code and colour. The fields go
    // straight into the element at index count, which joins the table only when count is raised
    // after the last of them. A row broken off by a failed read may thus be partly overwritten but
    // stays outside the table.
    int count = 0;
    while (count < kMaxTerrainTypes) {
        const int32_t line_number = file.line;
        std::string name = ReadTextLine(file, game.last_io_result);
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, kTerrainStatsMessages.read_failed, game.last_io_result);
            return count;
        }
        if (name.empty()) {
            NoteUnreadLines(file, "after the empty line that ends the table");
            return count;
        }
        TerrainType& type = game.world.terrain_types[count];
        type.name = CutField(file, line_number, name, kMaxTerrainNameLength);
        type.map_char = ReadCharLine(file, game.last_io_result);
        type.display_char = ReadIntLine(file, game.last_io_result);
        type.color = ReadIntLine(file, game.last_io_result);
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, kTerrainStatsMessages.read_failed, game.last_io_result);
            return count;
        }
        ++count;
    }
    NoteUnreadLines(file, "after the 30 rows the table holds");
    return count;
}

// Reads transport types; the sequence ends at an empty name line, and the
// code line read before it belongs to no row.
int ReadTransportTypes(Game& game, DosFile& file) {
    int count = 0;
    while (count < kMaxTransportTypes) {
        // Held in a local until the name proves not to be empty, so the code line before the end
        // marker does not overwrite a table element.
        uint8_t code = ReadCharLine(file, game.last_io_result);
        std::string name;
        const int32_t name_line = file.line;
        if (game.last_io_result == kDosOk) name = ReadTextLine(file, game.last_io_result);
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, kTransportStatsMessages.read_failed, game.last_io_result);
            return count;
        }
        if (name.empty()) {
            NoteUnreadLines(file, "after the empty line that ends the table");
            return count;
        }
        TransportType& type = game.world.transport_types[count];
        type.code = code;
        type.name = CutField(file, name_line, name, kMaxTransportNameLength);
        // Saved in its own statement because the read sits inside the CutField call below and
        // moves the file's line on.
        const int32_t chars_line = file.line;
        type.terrain_chars = CutField(file, chars_line, ReadTextLine(file, game.last_io_result),
                                      kMaxTerrainCharsLength);
        const int32_t price_line = file.line;
        type.price = ReadLongLine(file, game.last_io_result);
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, kTransportStatsMessages.read_failed, game.last_io_result);
            return count;
        }
        // Reached only for a complete row; the price is noted but kept as read.
        NoteNegativePrice(file, price_line, "price", type.price);
        ++count;
    }
    NoteUnreadLines(file, "after the 30 rows the table holds");
    return count;
}

// The steps every terrain file shares: find, open, read, close. `read`
// runs only when the file opened; `found` runs once the file is known to
// exist, before the open, to empty the table the file replaces.
template <typename Found, typename Read>
void LoadTerrainFile(Game& game, const std::string& name, const FileMessages& messages, Found found,
                     Read read) {
    // A missing file returns before found runs, so the previous terrain's data stays. The box
    // shows whatever result the last file operation left.
    if (!FileExists(name)) {
        ReportError(game.door, messages.not_found, game.last_io_result);
        return;
    }
    // Once the file is known to exist the old data is dropped, so a failed open leaves an empty
    // grid or table and not one from another terrain.
    found();
    DosFile file;
    game.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
    if (game.last_io_result != kDosOk) {
        ReportError(game.door, messages.open_failed, game.last_io_result);
    } else {
        read(file);
    }
    // The close is the file's last operation: its result, success included,
    // is what the next file's "not found" box shows.
    game.last_io_result = DosClose(file);
    if (game.last_io_result != kDosOk) {
        ReportError(game.door, messages.close_failed, game.last_io_result);
    }
}

}  // namespace

// The caller owns have_last and last and must start with have_last false, so that the first cell
// sets its colour whatever was active before. A run of 40 cells in one colour then costs a single
// colour change. Any other colour change between calls would make last stale.
void SetCellColorIfChanged(Game& game, const CellColor& color, bool& have_last, CellColor& last) {
    if (have_last && last == color) return;
    DoorSetColor(game.door, 0, color.bright, color.foreground, color.background);
    last = color;
    have_last = true;
}

void NoteLongGridLine(const DosFile& file, int32_t line_number, const std::string& line) {
    if (ReadNotesOn() && line.size() > static_cast<size_t>(kMaxMapLineLength)) {
        NoteRead(file, line_number,
                 std::to_string(line.size()) + " characters: the game keeps the first 80");
    }
}

// The cut is made whether or not the notes are on; only the message depends on them. With a width
// of 25, a text of 27 characters loses its last two and one of 25 passes unchanged without a note.
std::string CutField(const DosFile& file, int32_t line_number, const std::string& text,
                     size_t width) {
    if (ReadNotesOn() && text.size() > width) {
        NoteRead(file, line_number,
                 std::to_string(text.size()) + " characters: the game keeps the first " +
                     std::to_string(width));
    }
    return text.substr(0, width);
}

// The range test comes before the subtraction, so x or y of 0 gives 0 and does not index before
// the grid.
uint8_t MapCharAt(const TerrainWorld& world, int x, int y) {
    return InMapGrid(x, y) ? world.map[y - 1][x - 1] : 0;
}

uint8_t MaskCodeAt(const TerrainWorld& world, int x, int y) {
    return InMapGrid(x, y) ? world.mask[y - 1][x - 1] : 0;
}

// Walks the row from column 1, because a 0 anywhere before x means the line has already ended. For
// a line of 3 characters, x = 3 is accepted and x = 4 meets the 0 and is refused. The mask plays
// no part.
bool IsLoadedMapCell(const TerrainWorld& world, int x, int y) {
    if (y < 1 || y > world.map_line_count || y > kMaxMapLines) return false;
    if (x < 1 || x > kMaxMapLineLength) return false;
    for (int column = 1; column <= x; ++column) {
        if (world.map[y - 1][column - 1] == 0) return false;
    }
    return true;
}

// When two rows share a map character the lower one wins, so file order matters. The pointer leads
// into the world's own table, and its contents change when the terrain types are loaded again.
const TerrainType* FindTerrainType(const TerrainWorld& world, uint8_t cell) {
    int count = world.terrain_type_count;
    if (count > kMaxTerrainTypes) count = kMaxTerrainTypes;
    for (int i = 0; i < count; ++i) {
        if (world.terrain_types[i].map_char == cell) return &world.terrain_types[i];
    }
    return nullptr;
}

// Colour 30 is binary 0001 1110: bit 3 gives bright 1, the low three bits give foreground 6 and
// bits 4 to 6 give background 1. Bit 7 is dropped, so 158 gives the same colour. The cast lets a
// negative value be treated as a plain bit pattern.
CellColor AttributeColor(int16_t color) {
    auto bits = static_cast<uint16_t>(color);
    return CellColor{(bits & 8) != 0 ? 1 : 0, bits & 7, (bits >> 4) & 7};
}

// The names carry no directory, unlike those of RuinFileName. Terrain 2 gives TERRAIN2.ASC,
// TERRAIN2.MSK, TERRAIN2.STS and TRANS2.STS; the last comes from the return after the switch.
std::string TerrainFileName(const Game& game, TerrainFile kind) {
    const std::string number = std::to_string(game.character.terrain);
    switch (kind) {
        case TerrainFile::kMap:
            return "TERRAIN" + number + ".ASC";
        case TerrainFile::kMask:
            return "TERRAIN" + number + ".MSK";
        case TerrainFile::kTerrainTypes:
            return "TERRAIN" + number + ".STS";
        case TerrainFile::kTransportTypes:
            break;
    }
    return "TRANS" + number + ".STS";
}

void LoadTerrainFile(Game& game, TerrainFile kind) {
    TerrainWorld& world = game.world;
    const std::string name = TerrainFileName(game, kind);
    switch (kind) {
        case TerrainFile::kMap:
            LoadTerrainFile(
                game, name, kMapMessages,
                [&] {
                    // Grid and line count are reset together, since a count left over from the old
                    // map would make cleared rows pass as map rows.
                    world.map = TerrainGrid{};
                    world.map_line_count = 0;
                },
                [&](DosFile& file) {
                    world.map_line_count =
                        ReadMapLines(game, file, world.map, kMapMessages.read_failed);
                });
            break;
        case TerrainFile::kMask:
            LoadTerrainFile(
                game, name, kMaskMessages, [&] { world.mask = TerrainGrid{}; },
                [&](DosFile& file) {
                    ReadMaskLines(game, file, world.mask, kMaskMessages.read_failed);
                });
            break;
        case TerrainFile::kTerrainTypes:
            // Setting the count to 0 is enough to empty a table: lookups stop at the count, and
            // the old elements are overwritten as rows are read.
            LoadTerrainFile(
                game, name, kTerrainStatsMessages, [&] { world.terrain_type_count = 0; },
                [&](DosFile& file) { world.terrain_type_count = ReadTerrainTypes(game, file); });
            break;
        case TerrainFile::kTransportTypes:
            LoadTerrainFile(
                game, name, kTransportStatsMessages, [&] { world.transport_type_count = 0; },
                [&](DosFile& file) {
                    world.transport_type_count = ReadTransportTypes(game, file);
                });
            break;
    }
}

void LoadTerrain(Game& game) {
    LoadTerrainFile(game, TerrainFile::kMap);
    LoadTerrainFile(game, TerrainFile::kMask);
    LoadTerrainFile(game, TerrainFile::kTerrainTypes);
    LoadTerrainFile(game, TerrainFile::kTransportTypes);
}

void DrawTerrainMap(Game& game, bool full) {
    const TerrainWorld& world = game.world;
    int first_row = 1;
    if (full) {
        DoorClearScreen(game.door);
    } else {
        // Only the first row is positioned. The rows after it rely on the "||" written behind each
        // one, so that must follow even a row without cells.
        DoorGotoXY(game.door, 1, 13);
        first_row = 13;
    }
    int last_row = world.map_line_count;
    if (last_row > kMaxMapLines) last_row = kMaxMapLines;

    bool have_last = false;
    CellColor last;
    const CellColor neutral{};
    for (int row = first_row; row <= last_row; ++row) {
        // Tested once per row, so a session that has to end stops the drawing between rows.
        if (DoorMustExit(game.door)) break;
        if (DoorCompactOutput(game.door)) {
            // The kit chooses the order of the row's cells that sends the
            // fewest bytes.
            std::vector<DoorCell> cells;
            for (int column = 1; column <= kMapColumns; ++column) {
                const uint8_t cell = world.map[row - 1][column - 1];
                // The loop runs to column 81 because a line of 80 characters has its 0 there.
                if (cell == 0) break;
                const TerrainType* type = FindTerrainType(world, cell);
                const CellColor color = type != nullptr ? AttributeColor(type->color) : neutral;
                // Each cell carries its own colour, so this branch leaves have_last and last
                // alone. The cast keeps the low byte of the display code: 300 would be drawn as
                // 44.
                cells.push_back({type != nullptr ? static_cast<uint8_t>(type->display_char) : cell,
                                 static_cast<uint8_t>(color.bright),
                                 static_cast<uint8_t>(color.foreground),
                                 static_cast<uint8_t>(color.background)});
            }
            DoorWriteCells(game.door, cells.data(), cells.size());
            DoorWrite(game.door, "||");
            continue;
        }
        for (int column = 1; column <= kMapColumns; ++column) {
            uint8_t cell = world.map[row - 1][column - 1];
            if (cell == 0) break;
            if (const TerrainType* type = FindTerrainType(world, cell)) {
                SetCellColorIfChanged(game, AttributeColor(type->color), have_last, last);
                DoorWriteChar(game.door, static_cast<uint8_t>(type->display_char));
            } else {
                // A character without a terrain type is drawn as itself in the default colour,
                // bright 1 on foreground 7 and background 0.
                SetCellColorIfChanged(game, neutral, have_last, last);
                char text = static_cast<char>(cell);
                DoorWrite(game.door, std::string_view(&text, 1));
            }
        }
        DoorWrite(game.door, "||");
    }
}

// The colour is set without comparison because nothing here knows which one is active. The cursor
// goes to (x, y) even outside the grids, where the cell reads as 0.
void DrawTerrainCell(Game& game, int x, int y) {
    uint8_t cell = MapCharAt(game.world, x, y);
    DoorGotoXY(game.door, x, y);
    if (const TerrainType* type = FindTerrainType(game.world, cell)) {
        CellColor color = AttributeColor(type->color);
        DoorSetColor(game.door, 0, color.bright, color.foreground, color.background);
        DoorWriteChar(game.door, static_cast<uint8_t>(type->display_char));
    } else {
        DoorSetColor(game.door, 0, 1, 7, 0);
        // A 0 cell is drawn as a space, which wipes whatever stood at a position beyond the end of
        // its map line.
        DoorWriteChar(game.door, cell == 0 ? ' ' : cell);
    }
}
