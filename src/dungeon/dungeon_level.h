// A dungeon level: its five files, the character's explored map of it, and
// the drawing of the level. The level's map, its relic mask and the feature
// table take the places of the wilderness map, mask and terrain types in
// the one TerrainWorld; what only a level has is kept here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "wilderness/terrain.h"

struct Game;

inline constexpr int kMaxTrapTypes = 20;
inline constexpr size_t kMaxTrapNameLength = 30;
inline constexpr size_t kMaxTrapScreenFileLength = 64;
inline constexpr size_t kMaxTrapMessageLength = 80;

// Values of the explored grid.
inline constexpr uint8_t kUnseen = '0';
inline constexpr uint8_t kSeen = '1';
inline constexpr uint8_t kVisited = '2';

// What a cell of a level is, by the feature_kind of its row in the feature table.
enum FeatureKind : int16_t {
    kFeatureWall = 0,
    kFeatureFloor = 1,
    kFeatureStairsDown = 2,
    kFeatureStairsUp = 3,
    kFeatureExit = 4,
    kFeatureTreasure = 5,
    kFeatureTrap = 6,
    kFeatureRelic = 7,
};

struct TrapType {
    std::string name;          // at most 30
    int16_t fixed_damage = 0;  // 0: 70 % of the maximum hit points
    int16_t dice_damage = 0;   // per four-sided die; 0: 40 % of level + 1
    int16_t difficulty = 0;    // percent; 100 cannot be disarmed
    std::string screen_file;   // at most 64: shown when the trap is sprung
    std::string message_1;     // at most 80
    std::string message_2;     // at most 80
};

inline constexpr TerrainGrid FilledGrid(uint8_t value) {
    TerrainGrid grid{};
    for (auto& row : grid)
        row.fill(value);
    return grid;
}

struct DungeonLevel {
    // explored[row - 1][column - 1]: kUnseen, kSeen or kVisited.
    TerrainGrid explored = FilledGrid(kUnseen);
    int dungeon_line_count = 0;  // the message row is the row below
    int16_t entry_x = 0;         // read from level 1's map file
    int16_t entry_y = 0;
    std::array<TrapType, kMaxTrapTypes> traps{};  // row i is element i - 1
    int trap_count = 0;
};

// The level's files, in the terrain directory: for dungeon 2, level 3 and
// slot 5 DUNGEON2.L3, DUNGEON2.LM3, USER\U5.2L3, DUNGEON2.STS and TRAP23.STS.
// Level numbers of 10 and more are written whole (DUNGEON1.LM12, U5.1L12).
struct DungeonFileNames {
    std::string map;
    std::string mask;
    std::string explored;
    std::string statistics;
    std::string traps;
};
DungeonFileNames DungeonFiles(const std::string& terrain_directory, int dungeon, int level,
                              int slot);

inline int MessageRow(const DungeonLevel& level) {
    return level.dungeon_line_count + 1;
}

// True when (x, y) holds level data: a row up to the line count and a
// column before the end of its line. Every other cell, the grid's edges and
// what lies outside it included, is a wall without a name.
bool IsLevelCell(const TerrainWorld& world, const DungeonLevel& level, int x, int y);

// The explored value at (x, y); kUnseen outside the grid.
uint8_t ExploredAt(const DungeonLevel& level, int x, int y);

// The bytes of the explored-map file: columns 1 to 80 of each map row and CR LF.
std::string ExploredMapText(const DungeonLevel& level);

// Loads the level (dungeon, dungeon_level) of the current character, level 0
// counting as 1. Missing files keep what their tables held; a missing
// explored map is created with every cell unseen. Problems are reported and
// loading goes on.
void LoadDungeonLevel(Game& game);

// One of the files of a level that the scenario holds, read into the
// level's places as LoadDungeonLevel reads it (the map is level 1's with its
// entry when `first_level`). The scenario checker reads levels file by file
// this way, without the explored map, so that nothing is written.
enum class DungeonFile { kMap, kMask, kFeatures, kTraps };
void LoadDungeonFile(Game& game, const DungeonFileNames& names, DungeonFile kind, bool first_level);

// Replaces the level's explored-map file, creating TERRAIN<n>\USER when it
// is missing. The file is written whole under a temporary name and renamed
// over the old one, so a failure or a crash leaves the old file; failures
// are reported once nothing is held open.
void WriteExploredMap(Game& game);

// Draws the level's explored cells (unseen ones as blanks): from row 1 on a
// cleared screen, or from `first_row` down, over what covered those rows.
void DrawDungeon(Game& game, int first_row);
