// Wandering monsters of the wilderness: the monster set of a level, the pick
// of a monster that fits the terrain, and the encounter with its fight.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/dice.h"
#include "world/monsters.h"

struct Game;

inline constexpr int kMinMonsterLevel = 1;
inline constexpr int kMaxMonsterLevel = 20;
inline constexpr int kMonsterPickTries = 21;
// Percent of the steps in the wilderness that meet a wandering monster.
inline constexpr int kWanderingMonsterChance = 15;

// The level of the monster met: the character's level plus `spread` (0 to 2)
// when `above`, else minus it, kept within 1 to 20.
int EncounterLevel(int character_level, bool above, int spread);

// "T" + the character with code 48 + terrain + "M" + level: T1M5 for level 5 of terrain 1.
std::string TerrainMonsterBase(int terrain, int level);

struct MonsterPick {
    bool found = false;
    bool read_failed = false;
    int tries = 0;
    MonsterRecord monster;
};

// Draws records 0 .. count - 1 until one fits `map_char`, a read fails or 21
// tries were made; no tries when count is 0 or less.
MonsterPick PickMonster(int32_t count, uint8_t map_char, Dice& dice,
                        const std::function<bool(int32_t, MonsterRecord&)>& read);

// A wandering monster of about the character's level on the terrain of
// `map_char`: its description, then the fight; the map is restored when the
// character lives.
void TerrainEncounter(Game& game, uint8_t map_char);
