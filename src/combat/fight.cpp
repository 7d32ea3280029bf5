/*
 * Plays a fight in rounds: the monster strikes, then the character answers, and the loop in
 * FightWithDice repeats this until one side falls, the character escapes or the session ends. Most
 * rule functions only roll and calculate on FightState, while the Show functions draw their
 * results in the lower window. The character's hit points are not part of that state; they are
 * lowered straight in the game's record. StartFight has to run first, because the targets and
 * modifiers it works out once are used by every later roll. The award is rolled and stored only
 * after the monster has fallen.
 */
#include "combat/fight.h"

#include <algorithm>
#include <limits>
#include <string>

#include "combat/potions.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"

namespace {

constexpr int kAttackPageWaitMs = 2000;
constexpr int kAttackWaitMs = 2000;
constexpr int kBerserkWaitMs = 1000;

// Callers add or subtract in 64 bits first, so the sum itself cannot overflow before it is cut to
// the range of T. With int32_t, 2147483600 gold plus 100 stops at 2147483647 instead of turning
// negative.
template <typename T>
T Saturate(int64_t value) {
    return static_cast<T>(
        std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

std::string MonsterName(const FightState& fight) {
    return FieldText(fight.monster.name);
}

// The lower row goes first so that the cursor ends at the start of the upper one, where callers
// write their text without moving it again.
void ClearPromptRows(DoorSession& door) {
    DoorGotoXY(door, 1, kFightTopRow + 1);
    DoorClearToEol(door);
    DoorGotoXY(door, 1, kFightTopRow);
    DoorClearToEol(door);
}

void StartPage(DoorSession& door) {
    ClearLowerScreen(door, kFightTopRow);
    DoorGotoXY(door, 1, kFightTopRow);
}

// The monster's attacks of one round, already taken from the hit points,
// paged at row 20.
void ShowMonsterAttacks(Game& game, const FightState& fight,
                        const std::vector<MonsterBlow>& blows) {
    // The counter `line` follows the cursor: a hit takes three rows and a miss one. Three hits go
    // 16, 19, 22 and turn the page after the third.
    DoorSession& door = game.door;
    StartPage(door);
    int line = kFightTopRow;
    int32_t last_damage = 0;
    for (const MonsterBlow& blow : blows) {
        if (blow.hit) {
            const int first = 2 * (blow.pair - 1);
            DoorWrite(door, FieldText(fight.monster.attack_lines[first]) + "||");
            DoorWrite(door, FieldText(fight.monster.attack_lines[first + 1]) + "||");
            line += 2;
            last_damage = blow.damage;
            DoorWrite(door, "You suffer " + std::to_string(blow.damage) + " hit points damage.||");
            line += 1;
        } else {
            DoorWrite(door, "The " + MonsterName(fight) + " missed you.||");
            line += 1;
        }
        if (line >= kFightPageRow) {
            // A berserk caller is not asked for keys; the page still stays
            // long enough to be read.
            if (fight.berserk) {
                DoorSleep(door, kAttackPageWaitMs);
            } else {
                PressAnyKey(door, false, game.scenario.primary_color);
            }
            StartPage(door);
            line = kFightTopRow;
        }
    }
    // A key is asked for only if some blow of the round did damage and rows are still unread; a
    // round of misses just pauses. When the page was turned after the last blow, `line` is back at
    // the top and there is nothing left to wait for.
    if (last_damage > 0 && line > kFightTopRow && !fight.berserk) {
        PressAnyKey(door, false, game.scenario.primary_color);
    } else if (line > kFightTopRow) {
        DoorSleep(door, kAttackPageWaitMs);
    }
}

// The character's attacks of one round, the first on row 13 and each next
// one below it.
void ShowCharacterAttacks(Game& game, FightState& fight, Dice& dice) {
    DoorSession& door = game.door;
    // The whole round is rolled and taken from the monster before its first row is drawn, so the
    // list may be shorter than `count` when the monster fell early.
    const std::vector<CharacterBlow> blows = CharacterAttacks(fight, dice);
    const int count = CharacterAttackCount(fight.character_level);
    const std::string name = MonsterName(fight);
    for (size_t i = 0; i < blows.size(); ++i) {
        const int attacks_left = count - static_cast<int>(i);
        // The row counts down from the full number of attacks, not from the blows landed. At level
        // 12 there are 3 attacks, so the rows are 2 + 14 - 3 = 13, then 14 and 15.
        DoorGotoXY(door, 1, fight.character_level / 6 + 14 - attacks_left);
        DoorClearToEol(door);
        const CharacterBlow& blow = blows[i];
        if (blow.kind == BlowKind::kMiss) {
            DoorWrite(door, "You missed the " + name + ".");
            continue;
        }
        const char* text = blow.kind == BlowKind::kRip   ? "You rip into the "
                           : blow.kind == BlowKind::kHit ? "You hit the "
                                                         : "You barely hit ";
        DoorWrite(door, text + name + " causing ");
        DoorWrite(door, std::to_string(blow.damage) + " hit points damage.");
    }
}

// Expects a monster that is already dead. The award is stored while the text is being written, and
// the healing unit is announced only if TakeVictory found a slot for it, so a full inventory shows
// no such line.
void ShowVictory(Game& game, const FightState& fight, Dice& dice) {
    DoorSession& door = game.door;
    StartPage(door);
    DoorClearToEol(door);
    DoorWrite(door, "You killed the " + MonsterName(fight) + ".||");
    const VictoryAward award = RollVictory(fight.monster, dice);
    DoorWrite(door, "You find " + std::to_string(award.gold) + " gold pieces.||");
    DoorWrite(door, "You earn " + std::to_string(award.experience) + " experience points.");
    if (TakeVictory(game.character, award)) {
        DoorWrite(door, "||You found a " + game.scenario.healing_unit_name + ".");
    }
    PressAnyKey(door, false, game.scenario.primary_color);
}

// kEndsRound leaves the prompt loop and gives the monster its next turn; kNone asks again at no
// cost, as after a look at the opponent or a potion.
enum class Action : uint8_t { kNone, kEndsRound };

// Carries out one upper-cased key. Setting `fresh` has the prompt drawn again because its rows
// were overwritten; an unknown key leaves it false, so that only the cursor goes back.
Action HandleFightKey(Game& game, FightState& fight, Dice& dice, uint8_t key, bool& fresh,
                      bool& redraw) {
    DoorSession& door = game.door;
    switch (key) {
        case 'A':
            ClearPromptRows(door);
            ShowCharacterAttacks(game, fight, dice);
            DoorSleep(door, kAttackWaitMs);
            fresh = true;
            return Action::kEndsRound;
        case 'B':
            // Comes before the attacks so that this first berserk round already uses the changed
            // modifiers.
            GoBerserk(fight);
            ClearPromptRows(door);
            ShowCharacterAttacks(game, fight, dice);
            DoorSleep(door, kBerserkWaitMs);
            fresh = true;
            return Action::kEndsRound;
        case 'F':
            ClearPromptRows(door);
            DoorWrite(door,
                      TryToFlee(fight, dice) ? "You managed to escape." : "You didn't get away.");
            PressAnyKey(door, false, game.scenario.primary_color);
            fresh = true;
            return Action::kEndsRound;
        case 'U':
            UsePotion(game);
            // The inventory clears the whole screen, not only the lower window, so the caller of
            // the fight has to restore the rest.
            redraw = true;
            fresh = true;
            return Action::kNone;
        case 'V':
            ClearPromptRows(door);
            DoorWrite(door, "   Monster: " + MonsterName(fight));
            DoorWrite(door, "||Hit Points: [" + std::to_string(fight.monster_hit_points) + "/" +
                                std::to_string(fight.monster_max_hit_points) + "]||");
            PressAnyKey(door, false, game.scenario.primary_color);
            fresh = true;
            return Action::kNone;
        default:
            return Action::kNone;
    }
}

}  // namespace

// Dexterity 18 gives +1 to hit and +3 damage. Dexterity 12 gives -1 and -3, because -3 / 2 is cut
// towards zero, and dexterity 5 gives -5 for both.
FightModifiers DexterityModifiers(int dexterity) {
    return {std::max(-5, (dexterity - 15) / 2), std::max(-5, dexterity - 15)};
}

int RankOfLevel(int level) {
    level = std::clamp(level, 0, kMaxRankLevel);
    if (level == 0) return 1;
    // Two levels share a rank: 1 and 2 give 2, 3 and 4 give 3, and 19 and 20 give 11.
    if (level <= 20) return (level + 1) / 2 + 1;
    return kMaxRank;
}

int ToHitAt(const RuleTables& rules, int rank, int armor_class) {
    rank = std::clamp(rank, 1, kMaxRank);
    armor_class = std::clamp(armor_class, 1, kMaxArmorClass);
    // Rank and class count from 1 and the table from 0. An armour class of 0 or below has been
    // raised to 1 and reads the first entry.
    return rules.to_hit[rank - 1][armor_class - 1];
}

int CharacterAttackCount(int level) {
    return level / 6 + 1;
}

// Weapon figures and both targets are fixed here for the whole fight. The rolled total is kept a
// second time as the maximum, which the opponent view shows beside the current points.
FightState StartFight(const MonsterRecord& monster, const CharacterRecord& character,
                      const CurrentWeapon& weapon, const CurrentArmor& armor,
                      const RuleTables& rules, bool surprised, Dice& dice) {
    FightState fight;
    fight.monster = monster;
    fight.modifiers = DexterityModifiers(character.dexterity);
    fight.monster_hit_points = monster.hit_points_base + RollDice(dice, monster.hit_dice, 6);
    fight.monster_max_hit_points = fight.monster_hit_points;
    fight.character_level = character.level;
    fight.character_target = ToHitAt(rules, RankOfLevel(character.level), monster.armor_class);
    fight.monster_target = ToHitAt(rules, RankOfLevel(monster.level), armor.armor_class);
    fight.weapon = weapon;
    fight.surprised = surprised;
    return fight;
}

int AttackPairShown(const MonsterRecord& monster, int roll) {
    const int pair = std::clamp(roll, 1, kAttackLinePairs);
    // Pair 2 starts at line index 2 and pair 3 at index 4; only that first line decides whether
    // the pair exists.
    if (pair > 1 && monster.attack_lines[2 * (pair - 1)][0] == '\0') return 1;
    return pair;
}

int16_t LoseHitPoints(int16_t hit_points, int32_t damage) {
    // A wrapped result could bring a dead character back: 5 less 40000 would turn into 25541 in 16
    // bits, but here it stops at -32768.
    return Saturate<int16_t>(int64_t{hit_points} - damage);
}

std::vector<MonsterBlow> MonsterAttacks(const FightState& fight, int16_t& hit_points, Dice& dice) {
    std::vector<MonsterBlow> blows;
    for (int i = 0; i < fight.monster.attacks && hit_points > 0; ++i) {
        MonsterBlow blow;
        // The roll must exceed the target, whereas the character also hits on an equal total. With
        // a modifier of 2 and a target of 10 the monster needs a 13.
        blow.hit = RollDie(dice, 20) - fight.modifiers.to_hit > fight.monster_target;
        if (blow.hit) {
            blow.pair = AttackPairShown(fight.monster, RollDie(dice, kAttackLinePairs));
            blow.damage = RollDice(dice, fight.monster.damage_dice, 4);
            hit_points = LoseHitPoints(hit_points, blow.damage);
        }
        blows.push_back(blow);
    }
    return blows;
}

// With base damage 3, modifier 2, bonus 1 and two hit dice, a bare hit does 6, a normal hit 8 to
// 14 and a rip 14. The target is checked first, so a rolled 20 still misses when the total falls
// short.
CharacterBlow CharacterAttack(const FightState& fight, Dice& dice) {
    const int roll = RollDie(dice, 20);
    const int total = roll + fight.modifiers.to_hit;
    CharacterBlow blow;
    if (total < fight.character_target) return blow;
    int64_t damage =
        int64_t{fight.weapon.base_damage} + fight.modifiers.damage + fight.weapon.bonus;
    if (roll == 20) {
        blow.kind = BlowKind::kRip;
        damage += 4 * int64_t{fight.weapon.hit_dice};
    } else if (total > fight.character_target) {
        blow.kind = BlowKind::kHit;
        damage += RollDice(dice, fight.weapon.hit_dice, 4);
    } else {
        blow.kind = BlowKind::kBarely;
    }
    // A hit never heals the monster.
    blow.damage = std::max<int32_t>(1, Saturate<int32_t>(damage));
    return blow;
}

// Misses are recorded too, with 0 damage, so that each attack made gets its own row on the screen.
std::vector<CharacterBlow> CharacterAttacks(FightState& fight, Dice& dice) {
    std::vector<CharacterBlow> blows;
    for (int left = CharacterAttackCount(fight.character_level);
         left > 0 && fight.monster_hit_points > 0; --left) {
        CharacterBlow blow = CharacterAttack(fight, dice);
        fight.monster_hit_points =
            Saturate<int32_t>(int64_t{fight.monster_hit_points} - blow.damage);
        blows.push_back(blow);
    }
    return blows;
}

// The lower to-hit value works in both directions: the character hits less often, and the monster
// more often, since the same modifier is subtracted from its rolls.
void GoBerserk(FightState& fight) {
    fight.berserk = true;
    fight.modifiers.to_hit -= 1;
    fight.modifiers.damage += 2;
}

// Tests the best possible roll, 20, with the same comparisons as the attacks: at least the target
// for the character, above it for the monster. The monster also needs a damage die, while any hit
// of the character does at least 1. Change these tests together with CharacterAttack and
// MonsterAttacks.
bool EitherSideCanHarm(const FightState& fight) {
    const bool character = CharacterAttackCount(fight.character_level) >= 1 &&
                           20 + fight.modifiers.to_hit >= fight.character_target;
    const bool monster = fight.monster.attacks >= 1 && fight.monster.damage_dice >= 1 &&
                         20 - fight.modifiers.to_hit > fight.monster_target;
    return character || monster;
}

bool TryToFlee(FightState& fight, Dice& dice) {
    // With modifier 0 half of the 20 rolls escape; with +3 a 13 is needed, which leaves 7 of 20.
    fight.escaped = dice.below(20) - fight.modifiers.to_hit >= 10;
    return fight.escaped;
}

VictoryAward RollVictory(const MonsterRecord& monster, Dice& dice) {
    VictoryAward award;
    award.gold = RollDice(dice, monster.level, 100);
    const int range = monster.experience_range;
    // Base 50 and range 20 give 51 to 70. A range of 0 or less takes no roll and gives 51.
    award.experience = Saturate<int32_t>(int64_t{monster.experience_base} +
                                         (range > 0 ? dice.below(range) : 0) + 1);
    award.healing_unit = dice.below(100) < kHealingUnitChance;
    return award;
}

bool TakeVictory(CharacterRecord& character, const VictoryAward& award) {
    character.gold = Saturate<int32_t>(int64_t{character.gold} + award.gold);
    character.experience = Saturate<int32_t>(int64_t{character.experience} + award.experience);
    if (!award.healing_unit) return false;
    for (int16_t& slot : character.inventory) {
        if (slot == 0) {
            slot = kHealingUnit;
            return true;
        }
    }
    return false;
}

uint8_t CombatPrompt(Game& game, bool fresh) {
    DoorSession& door = game.door;
    if (fresh) {
        DoorGotoXY(door, 1, kFightTopRow);
        DoorWrite(door, "Hit Points: [" + std::to_string(game.character.hit_points) + "/" +
                            std::to_string(game.character.max_hit_points) + "], [A]ttack, ");
        DoorWrite(door, "[F]lee, ||[B]erserk, [U]se Potion, [V]iew Opponent: ");
    } else {
        // The second prompt line is 42 characters long, so column 43 is where the key is typed.
        DoorGotoXY(door, 43, kFightTopRow + 1);
    }
    const uint8_t key = DoorReadKey(door);
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

bool Fight(Game& game, const MonsterRecord& monster, bool surprised, bool& redraw) {
    Dice dice = GameDice(game);
    return FightWithDice(game, monster, surprised, redraw, dice);
}

bool FightWithDice(Game& game, const MonsterRecord& monster, bool surprised, bool& redraw,
                   Dice& dice) {
    DoorSession& door = game.door;
    CharacterRecord& character = game.character;
    redraw = false;
    FightState fight = StartFight(monster, character, game.current_weapon, game.current_armor,
                                  game.rules, surprised, dice);
    bool fresh = true;

    const std::string picture = FieldText(monster.picture_file);
    if (!picture.empty() && FileExists("ANSIS\\" + picture)) {
        DoorClearScreen(door);
        DoorShowFile(door, "ANSIS\\" + picture, 99);
        DoorGotoXY(door, 1, 21);
        PressAnyKey(door, false, game.scenario.primary_color);
        redraw = true;
    }

    while (!fight.escaped && character.hit_points > 0 && fight.monster_hit_points > 0 &&
           !DoorMustExit(door)) {
        if (fight.surprised) {
            ShowMonsterAttacks(game, fight, MonsterAttacks(fight, character.hit_points, dice));
        }
        // The caller's flag matters only in the first round: without surprise the monster misses
        // that one turn, and from here on it strikes at the start of each round.
        fight.surprised = true;
        if (character.hit_points <= 0 || fight.monster_hit_points <= 0) continue;
        if (fight.berserk && EitherSideCanHarm(fight)) {
            ClearLowerScreen(door, kFightTopRow);
            ShowCharacterAttacks(game, fight, dice);
            DoorSleep(door, kBerserkWaitMs);
            continue;
        }
        if (fight.berserk) {
            // Neither side can ever land a harmful blow: rounds without a
            // prompt would never end, so the caller decides again.
            fight.berserk = false;
            StartPage(door);
            DoorWrite(door, "Neither you nor the " + MonsterName(fight) +
                                " can do any harm: your rage passes.");
            PressAnyKey(door, false, game.scenario.primary_color);
            fresh = true;
        }
        while (!DoorMustExit(door)) {
            if (fresh) ClearLowerScreen(door, kFightTopRow);
            const uint8_t key = CombatPrompt(game, fresh);
            fresh = false;
            // The session may end while the key is awaited; whatever came back must not start an
            // attack.
            if (DoorMustExit(door)) break;
            if (HandleFightKey(game, fight, dice, key, fresh, redraw) == Action::kEndsRound) break;
        }
    }

    // One test covers escape, death and the end of the session. A kill made in the round in which
    // the session ends still earns its award.
    if (fight.monster_hit_points > 0) return false;
    ShowVictory(game, fight, dice);
    return true;
}
