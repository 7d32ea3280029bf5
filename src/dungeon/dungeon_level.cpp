/*
 * Loads one dungeon level from its text files, keeps the caller's map of seen cells on disk and
 * draws what has been seen. LoadDungeonLevel needs its order: the map comes first because it sets
 * dungeon_line_count, and the mask and explored loads fill that many rows when their files are
 * missing. Failures are shown in an error box and the next load still runs, so a level may end up
 * partly loaded. The data lands in game.world and game.dungeon, and DrawDungeon reads both.
 * Columns and rows count from 1, the grids' indexes from 0.
 */
#include "dungeon/dungeon_level.h"

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr FileMessages kMapMessages{"Dungeon Map not found.", "Unable to open dungeon map file.",
                                    "Reading dungeon map file",
                                    "Unable to close dungeon map file."};
// An empty first text means that a missing file is no error: Found then stays silent and the
// caller fills the rows itself.
constexpr FileMessages kMaskMessages{"", "Unable to open dungeon mask file.",
                                     "Reading dungeon mask file",
                                     "Unable to close dungeon mask file."};
constexpr FileMessages kExploredMessages{"", "Unable to open user dungeon mask file.",
                                         "Reading user dungeon mask file",
                                         "Unable to close user dungeon mask file."};
constexpr FileMessages kStatisticsMessages{
    "dungeon stats not found.", "Unable to open dungeon stats file.", "Reading dungeon stats file.",
    "Unable to close dungeon stats file."};
constexpr FileMessages kTrapMessages{"trap stats not found.", "Unable to open trap stats file.",
                                     "Reading trap stats file.",
                                     "Unable to close trap stats file."};
constexpr std::string_view kWriteFailed = "Error writing user dungeon mask file.";

void Report(Game& game, std::string_view message, uint16_t code) {
    game.last_io_result = code;
    ReportError(game.door, message, code);
}

// A read of `file` failed when its result is not 0; the failure is reported.
bool ReadFailed(Game& game, uint16_t code, const FileMessages& messages) {
    // Set on success too, so a code left by an earlier step does not linger.
    game.last_io_result = code;
    if (code == kDosOk) return false;
    ReportError(game.door, messages.read_failed, code);
    return true;
}

// The existence test: a missing file is reported when its table says so.
bool Found(Game& game, const std::string& name, const FileMessages& messages) {
    if (FileExists(name)) return true;
    if (!messages.not_found.empty())
        ReportError(game.door, messages.not_found, game.last_io_result);
    return false;
}

bool Open(Game& game, DosFile& file, const std::string& name, const FileMessages& messages) {
    game.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
    if (game.last_io_result == kDosOk) return true;
    ReportError(game.door, messages.open_failed, game.last_io_result);
    return false;
}

// The close is tried even when the open failed, and reported like any other.
void Close(Game& game, DosFile& file, const FileMessages& messages) {
    // Replaces the code of a failed open or read: after a load that got this far, last_io_result
    // tells of the close alone.
    game.last_io_result = DosClose(file);
    if (game.last_io_result != kDosOk) {
        ReportError(game.door, messages.close_failed, game.last_io_result);
    }
}

// Columns 1 to 80 of the map rows set to `value`.
void FillMapRows(TerrainGrid& grid, int line_count, uint8_t value) {
    // Rows past line_count keep their old cells, and a line_count of 0 changes nothing.
    for (int row = 1; row <= line_count && row <= kMaxMapLines; ++row) {
        for (int column = 1; column <= kMaxMapLineLength; ++column)
            grid[row - 1][column - 1] = value;
    }
}

void LoadMap(Game& game, const std::string& name, bool first_level) {
    // A missing map returns before anything is cleared, so the map and line count of the previous
    // load stay. Once the file is found both are reset, and a failed open leaves a level of no
    // lines.
    if (!Found(game, name, kMapMessages)) return;
    game.world.map = TerrainGrid{};
    game.dungeon.dungeon_line_count = 0;
    DosFile file;
    const bool opened = Open(game, file, name, kMapMessages);
    bool failed = false;
    // Level 1 begins with the entry position. An unopened file fails both lines.
    if (first_level) {
        uint16_t code = kDosOk;
        game.dungeon.entry_x = ReadIntLine(file, code);
        failed = ReadFailed(game, code, kMapMessages);
        game.dungeon.entry_y = ReadIntLine(file, code);
        // ReadFailed stands first so that a failure on the second line is stored and reported even
        // when the first has failed; the || keeps the earlier failure.
        failed = ReadFailed(game, code, kMapMessages) || failed;
    }
    if (opened && !failed)
        game.dungeon.dungeon_line_count =
            ReadMapLines(game, file, game.world.map, kMapMessages.read_failed);
    Close(game, file, kMapMessages);
}

void LoadMask(Game& game, const std::string& name) {
    if (!Found(game, name, kMaskMessages)) {
        FillMapRows(game.world.mask, game.dungeon.dungeon_line_count, ' ');
        return;
    }
    DosFile file;
    if (Open(game, file, name, kMaskMessages)) {
        ReadMaskLines(game, file, game.world.mask, kMaskMessages.read_failed);
    }
    Close(game, file, kMaskMessages);
}

void LoadExplored(Game& game, const std::string& name) {
    DungeonLevel& level = game.dungeon;
    // A retired character's slot, and so its maps, may be another caller's by now.
    if (game.retired) {
        FillMapRows(level.explored, level.dungeon_line_count, kUnseen);
        return;
    }
    if (!Found(game, name, kExploredMessages)) {
        // A level never entered: nothing of it is seen yet.
        FillMapRows(level.explored, level.dungeon_line_count, kUnseen);
        // Creates the file at once, under a name built again from game.character and the slot.
        WriteExploredMap(game);
        return;
    }
    DosFile file;
    if (Open(game, file, name, kExploredMessages)) {
        ReadMaskLines(game, file, level.explored, kExploredMessages.read_failed);
    }
    Close(game, file, kExploredMessages);
}

// Feature rows of five lines until an empty name line or the end of the file.
int ReadFeatures(Game& game, DosFile& file) {
    int count = 0;
    while (count < kMaxTerrainTypes) {
        uint16_t code = kDosOk;
        const int32_t line_number = file.line;
        const std::string name = ReadTextLine(file, code);
        if (ReadFailed(game, code, kStatisticsMessages)) return count;
        // The end of the file reads as an empty line too, so a table needs no closing line;
        // NoteUnreadLines then finds nothing to note.
        if (name.empty()) {
            NoteUnreadLines(file, "after the empty line that ends the table");
            return count;
        }
        TerrainType& row = game.world.terrain_types[count];
        row.name = CutField(file, line_number, name, kMaxTerrainNameLength);
        row.map_char = ReadCharLine(file, code);
        row.display_char = ReadIntLine(file, code);
        row.color = ReadIntLine(file, code);
        row.feature_kind = ReadIntLine(file, code);
        // The row counts only after this test. A file that ends inside a row raises no error here:
        // its remaining fields read as 0 and the row is counted.
        if (ReadFailed(game, code, kStatisticsMessages)) return count;
        ++count;
    }
    NoteUnreadLines(file, "after the 30 rows the table holds");
    return count;
}

// Trap rows of seven lines until an empty name line or the end of the file.
int ReadTraps(Game& game, DosFile& file) {
    int count = 0;
    while (count < kMaxTrapTypes) {
        uint16_t code = kDosOk;
        const int32_t line_number = file.line;
        const std::string name = ReadTextLine(file, code);
        if (ReadFailed(game, code, kTrapMessages)) return count;
        if (name.empty()) {
            NoteUnreadLines(file, "after the empty line that ends the table");
            return count;
        }
        TrapType& trap = game.dungeon.traps[count];
        trap.name = CutField(file, line_number, name, kMaxTrapNameLength);
        trap.fixed_damage = ReadIntLine(file, code);
        trap.dice_damage = ReadIntLine(file, code);
        trap.difficulty = ReadIntLine(file, code);
        // Lines are counted from the name line n: three numbers on n+1 to n+3, the screen file on
        // n+4, the messages on n+5 and n+6. file.line cannot serve, as ReadTextLine moves it
        // within the same call, where the order of the arguments is unspecified.
        trap.screen_file =
            CutField(file, line_number + 4, ReadTextLine(file, code), kMaxTrapScreenFileLength);
        trap.message_1 =
            CutField(file, line_number + 5, ReadTextLine(file, code), kMaxTrapMessageLength);
        trap.message_2 =
            CutField(file, line_number + 6, ReadTextLine(file, code), kMaxTrapMessageLength);
        if (ReadFailed(game, code, kTrapMessages)) return count;
        ++count;
    }
    NoteUnreadLines(file, "after the 20 traps a level holds");
    return count;
}

// A missing file leaves count and rows as the previous load left them. Once the file is found,
// count drops to 0 before the open, so a failed open gives an empty table. The rows themselves are
// not cleared: those beyond count may hold old data.
template <typename Read>
void LoadTable(Game& game, const std::string& name, const FileMessages& messages, int& count,
               Read read) {
    if (!Found(game, name, messages)) return;
    count = 0;
    DosFile file;
    if (Open(game, file, name, messages)) count = read(file);
    Close(game, file, messages);
}

}  // namespace

// Dungeon 2, level 3 and slot 5 give DUNGEON2.L3, DUNGEON2.LM3, USER\U5.2L3, DUNGEON2.STS and
// TRAP23.STS: the features belong to the whole dungeon, the traps to one level. terrain_directory
// goes in front unchanged, so it has to end in its separator.
DungeonFileNames DungeonFiles(const std::string& terrain_directory, int dungeon, int level,
                              int slot) {
    const std::string d = std::to_string(dungeon);
    const std::string l = std::to_string(level);
    DungeonFileNames names;
    names.map = terrain_directory + "DUNGEON" + d + ".L" + l;
    names.mask = terrain_directory + "DUNGEON" + d + ".LM" + l;
    names.explored = terrain_directory + "USER\\U" + std::to_string(slot) + "." + d + "L" + l;
    names.statistics = terrain_directory + "DUNGEON" + d + ".STS";
    names.traps = terrain_directory + "TRAP" + d + l + ".STS";
    return names;
}

// A 0 in the map ends its row, so a cell belongs to the level only when no 0 stands at or before
// it. With three cells filled, x 3 is inside and x 4 outside, and so is x 6 whatever its own cell
// holds. DrawDungeon stops at the same 0.
bool IsLevelCell(const TerrainWorld& world, const DungeonLevel& level, int x, int y) {
    if (y < 1 || y > level.dungeon_line_count || y > kMaxMapLines) return false;
    if (x < 1 || x > kMaxMapLineLength) return false;
    for (int column = 1; column <= x; ++column) {
        if (world.map[y - 1][column - 1] == 0) return false;
    }
    return true;
}

uint8_t ExploredAt(const DungeonLevel& level, int x, int y) {
    return InMapGrid(x, y) ? level.explored[y - 1][x - 1] : kUnseen;
}

std::string ExploredMapText(const DungeonLevel& level) {
    std::string text;
    for (int row = 1; row <= level.dungeon_line_count && row <= kMaxMapLines; ++row) {
        const auto& cells = level.explored[row - 1];
        // The length is passed, so cells of value 0 are written too. Each row takes 80 characters
        // plus CR LF, 82 bytes; 20 rows make 1640, however short the map's own lines are.
        text.append(reinterpret_cast<const char*>(cells.data()), kMaxMapLineLength);
        text += "\r\n";
    }
    return text;
}

void LoadDungeonFile(Game& game, const DungeonFileNames& names, DungeonFile kind,
                     bool first_level) {
    switch (kind) {
        case DungeonFile::kMap:
            LoadMap(game, names.map, first_level);
            break;
        case DungeonFile::kMask:
            LoadMask(game, names.mask);
            break;
        case DungeonFile::kFeatures:
            LoadTable(game, names.statistics, kStatisticsMessages, game.world.terrain_type_count,
                      [&](DosFile& file) { return ReadFeatures(game, file); });
            break;
        case DungeonFile::kTraps:
            LoadTable(game, names.traps, kTrapMessages, game.dungeon.trap_count,
                      [&](DosFile& file) { return ReadTraps(game, file); });
            break;
    }
}

void LoadDungeonLevel(Game& game) {
    CharacterRecord& character = game.character;
    // The corrected level is stored in the record, not just used here: WriteExploredMap builds its
    // file names from the record again.
    if (character.dungeon_level == 0) character.dungeon_level = 1;
    const DungeonFileNames names = DungeonFiles(game.terrain_directory, character.dungeon,
                                                character.dungeon_level, game.current_slot);
    const bool first_level = character.dungeon_level == 1;
    LoadDungeonFile(game, names, DungeonFile::kMap, first_level);
    LoadDungeonFile(game, names, DungeonFile::kMask, first_level);
    LoadExplored(game, names.explored);
    LoadDungeonFile(game, names, DungeonFile::kFeatures, first_level);
    LoadDungeonFile(game, names, DungeonFile::kTraps, first_level);
}

void WriteExploredMap(Game& game) {
    if (game.retired) return;  // the slot's files are no longer its own
    const CharacterRecord& character = game.character;
    const DungeonFileNames names = DungeonFiles(game.terrain_directory, character.dungeon,
                                                character.dungeon_level, game.current_slot);
    const std::string text = ExploredMapText(game.dungeon);

    DosReplacement file;
    uint16_t code = DosBeginReplace(file, names.explored);
    if (code == kDosPathNotFound) {
        // An empty USER directory does not survive every copy of a scenario.
        if (DosMakeDirectory(game.terrain_directory + "USER") == kDosOk) {
            // Tried once more only; if the directory cannot be made, code is still the path error
            // and is reported below.
            code = DosBeginReplace(file, names.explored);
        }
    }
    if (code != kDosOk) {
        // A linked TERRAIN directory is never written through: the box says so.
        ReportWriteOpenError(game.door, game.last_io_result, code, kExploredMessages.open_failed,
                             names.explored);
        return;
    }
    // One write: the file is whole or not there. Nothing is reported while
    // the temporary file is held.
    code = DosWrite(file.file, text.data(), text.size());
    if (code != kDosOk) {
        // The temporary file is given up before the box, because ReportError waits for a key and
        // would hold it for as long as the caller takes.
        DosAbandonReplace(file);
        Report(game, kWriteFailed, code);
        return;
    }
    code = DosCommitReplace(file);
    game.last_io_result = code;
    if (code != kDosOk) ReportError(game.door, kExploredMessages.close_failed, code);
}

void DrawDungeon(Game& game, int first_row) {
    const TerrainWorld& world = game.world;
    const DungeonLevel& level = game.dungeon;
    // Row r of the map lands on screen row r: the cursor and the loop both start at first_row, so
    // a redraw can leave the rows above it alone.
    if (first_row == 1) {
        DoorClearScreen(game.door);
    } else {
        DoorGotoXY(game.door, 1, first_row);
    }
    int last_row = level.dungeon_line_count;
    if (last_row > kMaxMapLines) last_row = kMaxMapLines;

    // Both live outside the loops, so the colour last set carries over from one row to the next.
    bool have_last = false;
    CellColor last;
    const CellColor neutral{};
    for (int row = first_row < 1 ? 1 : first_row; row <= last_row; ++row) {
        for (int column = 1; column <= kMapColumns; ++column) {
            const uint8_t cell = world.map[row - 1][column - 1];
            if (cell == 0 || DoorMustExit(game.door)) break;
            // Tested before the type lookup, so an unseen feature is not given away; the blank
            // keeps the cells to its right in their columns.
            if (level.explored[row - 1][column - 1] == kUnseen) {
                SetCellColorIfChanged(game, neutral, have_last, last);
                DoorWrite(game.door, " ");
            } else if (const TerrainType* type = FindTerrainType(world, cell)) {
                SetCellColorIfChanged(game, AttributeColor(type->color), have_last, last);
                // Only the low byte is drawn: a display_char of 321 would show as character 65.
                DoorWriteChar(game.door, static_cast<uint8_t>(type->display_char));
            } else {
                SetCellColorIfChanged(game, neutral, have_last, last);
                DoorWriteChar(game.door, cell);
            }
        }
        DoorWrite(game.door, "||");
    }
}
