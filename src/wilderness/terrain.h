// The loaded terrain: map and mask grids, terrain and transport types,
// their four files and the drawing of the map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct DosFile;
struct Game;

// Grids are 81 columns by 25 rows addressed (column, row) from 1, equal to
// screen positions. A map holds at most 24 lines of at most 80 characters,
// so the column after the longest line and the prompt row always fit.
inline constexpr int kMapColumns = 81;
inline constexpr int kMapRows = 25;
inline constexpr int kMaxMapLines = 24;
inline constexpr int kMaxMapLineLength = 80;
inline constexpr int kMaxTerrainTypes = 30;
inline constexpr int kMaxTransportTypes = 30;
inline constexpr size_t kMaxTerrainNameLength = 30;
inline constexpr size_t kMaxTransportNameLength = 25;
inline constexpr size_t kMaxTerrainCharsLength = 25;

struct TerrainType {
    std::string name;          // at most 30
    uint8_t map_char = 0;      // stands for this terrain in the map file
    int16_t display_char = 0;  // character code drawn
    int16_t color = 0;         // text attribute: fg = mod 8, bright = bit 3, bg = div 16
    int16_t feature_kind = 0;  // dungeon statistics only: wall, floor, stairs, ...
};

struct TransportType {
    uint8_t code = 0;           // held in the character's transport slots
    std::string name;           // at most 25
    std::string terrain_chars;  // at most 25 map characters it may enter
    int32_t price = 0;
};

using TerrainGrid = std::array<std::array<uint8_t, kMapColumns>, kMapRows>;

// True when (x, y) lies inside the grids.
inline bool InMapGrid(int x, int y) {
    return x >= 1 && x <= kMapColumns && y >= 1 && y <= kMapRows;
}

// What a scenario grid or table file reports at each step; an empty
// `not_found` makes a missing file no error.
struct FileMessages {
    std::string_view not_found;
    std::string_view open_failed;
    std::string_view read_failed;
    std::string_view close_failed;
};

struct TerrainWorld {
    TerrainGrid map{};   // map[row - 1][column - 1]
    TerrainGrid mask{};  // same addressing
    int map_line_count = 0;
    // Rows are numbered from 1: row i is element i - 1.
    std::array<TerrainType, kMaxTerrainTypes> terrain_types{};
    int terrain_type_count = 0;
    std::array<TransportType, kMaxTransportTypes> transport_types{};
    int transport_type_count = 0;
};

// What the grid and table readers drop, for the scenario checker (nothing
// while the notes are off): a grid line longer than 80 characters, and a
// text cut to `width`, which is returned cut.
void NoteLongGridLine(const DosFile& file, int32_t line_number, const std::string& line);
std::string CutField(const DosFile& file, int32_t line_number, const std::string& text,
                     size_t width);

// Map lines into `grid` until an empty line, the end of the file, a failed
// read (reported with `read_failed`) or the last map row; each ends with a 0
// in the column after it. Returns the number of lines.
int ReadMapLines(Game& game, DosFile& file, TerrainGrid& grid, std::string_view read_failed);
// Mask-like lines into `grid`, copied from column 1 without a 0 after them,
// up to the first empty line; cells no line covers keep what they held.
void ReadMaskLines(Game& game, DosFile& file, TerrainGrid& grid, std::string_view read_failed);

// Map character and mask code at (x, y); 0 outside the grids.
uint8_t MapCharAt(const TerrainWorld& world, int x, int y);
uint8_t MaskCodeAt(const TerrainWorld& world, int x, int y);

// True when (x, y) is a cell of the loaded map: a row up to the line count
// and a column within that row's line (no 0 cell from column 1 to x).
bool IsLoadedMapCell(const TerrainWorld& world, int x, int y);

// The row just below the map, where the wilderness prompt is written.
inline int PromptRow(const TerrainWorld& world) {
    return world.map_line_count + 1;
}

// First terrain type whose map_char is `cell`, or nullptr.
const TerrainType* FindTerrainType(const TerrainWorld& world, uint8_t cell);

// Colour of a text attribute as the door kit takes it.
struct CellColor {
    int bright = 1;
    int foreground = 7;
    int background = 0;
    bool operator==(const CellColor&) const = default;
};
CellColor AttributeColor(int16_t color);
// Sets the caller's colour to `color` unless the last cell drawn (`last`,
// valid once `have_last`) had it already.
void SetCellColorIfChanged(Game& game, const CellColor& color, bool& have_last, CellColor& last);

// The four files of a terrain, in the order they are loaded.
enum class TerrainFile : uint8_t { kMap, kMask, kTerrainTypes, kTransportTypes };
// "TERRAIN1.ASC" and so on, for the character's terrain.
std::string TerrainFileName(const Game& game, TerrainFile kind);
// Loads one of them as LoadTerrain does.
void LoadTerrainFile(Game& game, TerrainFile kind);

// Reads map, mask, terrain and transport statistics of the character's
// terrain into game.world. Problems are shown with ReportError and loading
// goes on with the next file; a file that is not found leaves its table as it was.
void LoadTerrain(Game& game);

// full: clears the screen and draws every map row; otherwise draws rows 13
// onward at their places (restoring what the lower window covered).
void DrawTerrainMap(Game& game, bool full);

// Draws one cell as it looks on the map, its colour always set.
void DrawTerrainCell(Game& game, int x, int y);
