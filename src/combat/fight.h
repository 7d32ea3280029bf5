// The fight between the character and one monster: its rules as plain
// functions over the fight's state and a dice source, and the screen that
// runs them in the lower window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character/character_record.h"
#include "combat/equipment.h"
#include "config/rule_tables.h"
#include "game/dice.h"
#include "world/monsters.h"

struct Game;

inline constexpr int kFightTopRow = 13;
inline constexpr int kFightPageRow = 20;  // the monster's attacks go on a new page here
inline constexpr int kHealingUnitChance = 20;

struct FightModifiers {
    int to_hit = 0;  // added to the character's rolls, taken from the monster's and the flee roll
    int damage = 0;  // added to every hit of the character
};

// From dexterity: (dexterity - 15) / 2 truncated and dexterity - 15, each at least -5.
FightModifiers DexterityModifiers(int dexterity);

// Matrix column of a level: 0 is rank 1, 1 to 20 are ranks 2 to 11, 21 to 100
// rank 12. Levels below 0 count as 0 and above 100 as 100.
inline constexpr int kMaxRankLevel = 100;
int RankOfLevel(int level);

// The matrix value at (rank, armour class); both are taken to the nearest
// edge of the matrix, so nothing outside it is read.
int ToHitAt(const RuleTables& rules, int rank, int armor_class);

// Attacks of the character per round: level / 6 + 1.
int CharacterAttackCount(int level);

struct FightState {
    MonsterRecord monster;
    int32_t monster_hit_points = 0;
    int32_t monster_max_hit_points = 0;
    FightModifiers modifiers;
    int character_level = 0;
    int character_target = 0;  // matrix value of the character's attacks on the monster
    int monster_target = 0;    // matrix value of the monster's attacks on the character
    CurrentWeapon weapon;
    bool surprised = false;
    bool berserk = false;
    bool escaped = false;
};

// The state at the start: modifiers, ranks and targets, and the monster's hit
// points (its base plus one six-sided die for each of its hit dice).
FightState StartFight(const MonsterRecord& monster, const CharacterRecord& character,
                      const CurrentWeapon& weapon, const CurrentArmor& armor,
                      const RuleTables& rules, bool surprised, Dice& dice);

struct MonsterBlow {
    bool hit = false;
    int pair = 1;        // attack-line pair shown (1 to 3)
    int32_t damage = 0;  // taken from the character's hit points
};

// The pair a roll of 1 to 3 shows: pairs 2 and 3 without a first line show pair 1.
int AttackPairShown(const MonsterRecord& monster, int roll);

// Hit points less `damage`, kept within the field: never wrapped round.
int16_t LoseHitPoints(int16_t hit_points, int32_t damage);

// One round of the monster's attacks, each taken from `hit_points` as it
// lands. A character at 0 hit points or below is not attacked again.
std::vector<MonsterBlow> MonsterAttacks(const FightState& fight, int16_t& hit_points, Dice& dice);

enum class BlowKind : uint8_t { kMiss, kBarely, kHit, kRip };

struct CharacterBlow {
    BlowKind kind = BlowKind::kMiss;
    int32_t damage = 0;
};

// One attack of the character: a roll of 1 to 20 against the target; a hit
// does at least 1 point.
CharacterBlow CharacterAttack(const FightState& fight, Dice& dice);

// One round of the character's attacks, taken from the monster's hit points
// as they land, until the monster falls.
std::vector<CharacterBlow> CharacterAttacks(FightState& fight, Dice& dice);

// "B": the modifiers change once and every later round is fought without a prompt.
void GoBerserk(FightState& fight);

// True when a blow of either side can still land and do harm, so that the
// fight can end. Rounds without a prompt stop when it cannot.
bool EitherSideCanHarm(const FightState& fight);

// "F": a roll of 0 to 19 less the to-hit modifier escapes at 10 or more.
bool TryToFlee(FightState& fight, Dice& dice);

struct VictoryAward {
    int32_t gold = 0;        // one roll of 1 to 100 per monster level
    int32_t experience = 0;  // base + a roll below the range + 1
    bool healing_unit = false;
};

VictoryAward RollVictory(const MonsterRecord& monster, Dice& dice);

// Adds the award; gold and experience stop at the largest value their field
// holds. A healing unit goes into the first empty slot; true when one was
// found (a full inventory finds none).
bool TakeVictory(CharacterRecord& character, const VictoryAward& award);

// The fight's prompt at rows 13 and 14 (only the cursor is moved when not
// `fresh`); returns the key read, upper-cased.
uint8_t CombatPrompt(Game& game, bool fresh);

// Runs the fight. True when the monster was killed; false after an escape,
// the character's death or the end of the call. `redraw` is set when the
// whole screen was used (a picture, the inventory).
bool Fight(Game& game, const MonsterRecord& monster, bool surprised, bool& redraw);
// The same with the rolls taken from `dice`.
bool FightWithDice(Game& game, const MonsterRecord& monster, bool surprised, bool& redraw,
                   Dice& dice);
