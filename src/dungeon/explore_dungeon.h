// The dungeon loop: walking a level, revealing it, stairs, treasure, traps,
// relics and dungeon monsters. Its rules are plain functions over the level
// and a dice source; the screen steps below call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character/character_record.h"
#include "dungeon/dungeon_level.h"
#include "game/dice.h"
#include "wilderness/terrain.h"
#include "world/monsters.h"

struct Game;

// Percent of the steps in a dungeon that meet a monster.
inline constexpr int kDungeonMonsterChance = 10;
inline constexpr int kTreasureHealingUnitChance = 50;

inline constexpr MonsterFileMessages kDungeonMonsterMessages{
    "Opening Dungeon Monster File.", "Reading Dungeon Monster File.",
    "Closing Dungeon Monster File.", "Reading Dungeon Monster Description"};

// ---- Moves ----

// What the feature rows of a cell say about stepping onto it.
struct CellVerdict {
    bool enter = false;      // a row lets the character in, or no row claims the cell
    bool exit = false;       // an exit row: the step leaves the dungeon instead
    std::vector<int> walls;  // rows (from 1) of walls, in table order, each with its message
};

// Cells without level data (past the end of a line, on the grid's edge or
// outside it) are walls without a message.
CellVerdict JudgeCell(const TerrainWorld& world, const DungeonLevel& level, int x, int y);

struct DungeonMoveCheck {
    int x = 0;
    int y = 0;
    bool quiet = false;  // a wall met here shows no message
    CellVerdict verdict;
};

struct DungeonMovePlan {
    std::vector<DungeonMoveCheck> checks;  // the cells looked at, in order
    bool move = false;                     // the character goes to (x, y)
    bool leave = false;                    // an exit was met: the character leaves, unmoved
    int x = 0;
    int y = 0;
};

// A move by (dx, dy) from (x, y). A diagonal needs the target, then either
// the cell beside in the move's column direction (looked at quietly) or the
// one above or below in its row direction. An exit met on any of the cells
// ends the move there: the character leaves the dungeon from where it stands.
DungeonMovePlan PlanDungeonMove(const TerrainWorld& world, const DungeonLevel& level, int x, int y,
                                int dx, int dy);

// ---- Events ----

struct TreasureFind {
    int32_t gold = 0;           // 0 .. (level + 1) x 500 - 1
    bool healing_unit = false;  // the roll of 0 .. 99 was below 50
};
TreasureFind RollTreasure(int level, Dice& dice);
// Adds the gold (up to the field's largest value); a healing unit goes into
// the first empty inventory slot. True when one was put there.
bool TakeTreasure(CharacterRecord& character, const TreasureFind& find);

// tenths / 10 to the nearest whole number, a half to the even neighbour.
int32_t RoundTenthsHalfEven(int64_t tenths);

struct TrapSpring {
    int row = 0;  // from 1; 0 when the level has no traps (nothing happens)
    bool disarmed = false;
    int32_t damage = 0;
};
// Draws the trap row, the disarm roll (none for difficulty 100) and, when
// it is not disarmed, the damage die.
TrapSpring RollTrap(const DungeonLevel& level, const CharacterRecord& character, Dice& dice);

// Adds one step's ailment damage (when ailing) and takes the whole points
// carried from the hit points.
void DungeonAilmentDamage(Game& game);

// "D" + the character with code 48 + dungeon + "M" + level in the terrain
// directory (TERRAIN1\D2M5); "" for a dungeon number no character stands for.
std::string DungeonMonsterBase(const std::string& terrain_directory, int dungeon, int level);

// ---- Screen steps ----

// The prompt on the message row (in full, or only the cursor after it);
// returns the key read, upper-cased.
uint8_t DungeonPrompt(Game& game, bool full);

// Whether the character may step onto (x, y): a wall says so on the message
// row unless `quiet`; an exit takes the character out of the dungeon
// (dungeon and its position 0) and sets `left`.
bool CanEnter(Game& game, int x, int y, bool& full_prompt, bool& left, bool quiet);

// A move by (dx, dy), its walls reported and an exit taken.
void MoveInDungeon(Game& game, int dx, int dy, bool& full_prompt, bool& left);

// The character's cell becomes visited; unseen neighbours on the level are
// seen and drawn.
void RevealAround(Game& game);
// One cell at its screen position as the level draws it, seen or not.
void DrawDungeonCell(Game& game, int x, int y);
// The character glyph at its dungeon position.
void DrawDungeonGlyph(Game& game);

void FindTreasure(Game& game);
void SpringTrap(Game& game);
void DungeonEncounter(Game& game);

// Runs the level until the character leaves by an exit (dungeon 0), `quit`
// is set (the caller quits, or the character dies) or the call must end.
void ExploreDungeon(Game& game, bool& quit);
