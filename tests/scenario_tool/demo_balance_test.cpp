// The demo's monsters against the demo's characters, fought with the game's
// own rules and a seeded generator: a new character must survive its first
// fights more often than not, and each level's monsters must be a fair fight
// for a character of that level.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "combat/equipment.h"
#include "combat/fight.h"
#include "combat/potions.h"
#include "config/rule_tables.h"
#include "dungeon/explore_dungeon.h"
#include "game/game.h"
#include "monster_source.h"
#include "support/temp_dir.h"
#include "wilderness/encounter.h"

namespace {

// The wilderness's sets, or with `dungeon` those of dungeon 1 in TERRAIN1.
struct Demo {
    explicit Demo(bool dungeon = false) {
        ScopedChdir cwd(std::string(WF_SOURCE_DIR) + "/scenario/demo");
        LoadRuleTables(game.door, game.rules);
        for (int level = kMinMonsterLevel; level <= kMaxMonsterLevel; ++level) {
            MonsterSetSource set;
            std::string error;
            const std::string base =
                dungeon ? DungeonMonsterBase("TERRAIN1\\", 1, level) : TerrainMonsterBase(1, level);
            EXPECT_TRUE(ReadMonsterSet(base, set, error)) << error;
            std::vector<MonsterRecord> monsters;
            for (const MonsterSource& m : set.monsters)
                monsters.push_back(m.record);
            sets.push_back(std::move(monsters));
        }
    }
    const std::vector<MonsterRecord>& Set(int level) const { return sets[level - 1]; }
    Game game;
    std::vector<std::vector<MonsterRecord>> sets;
};

struct Sim {
    explicit Sim(uint32_t seed) : rng(seed) {
        dice.below = [this](int n) {
            return n < 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng);
        };
    }
    std::mt19937 rng;
    Dice dice;
};

enum class Outcome { kWon, kFled, kDied, kNone };

// Attacks; at a third of the hit points or less uses a healing unit when it
// has one, else tries to flee (a careful caller).
Outcome FightOnce(Game& game, const MonsterRecord& monster, Sim& sim, bool flee) {
    CharacterRecord& c = game.character;
    FightState fight = StartFight(monster, c, game.current_weapon, game.current_armor, game.rules,
                                  sim.dice.below(2) == 1, sim.dice);
    while (!fight.escaped && c.hit_points > 0 && fight.monster_hit_points > 0) {
        if (fight.surprised) MonsterAttacks(fight, c.hit_points, sim.dice);
        fight.surprised = true;
        if (c.hit_points <= 0 || fight.monster_hit_points <= 0) continue;
        if (c.hit_points * 3 <= c.max_hit_points) {
            auto unit = std::find(c.inventory.begin(), c.inventory.end(), kHealingUnit);
            if (unit != c.inventory.end()) {
                *unit = 0;
                c.hit_points = static_cast<int16_t>(std::min<int>(
                    c.max_hit_points, c.hit_points + (c.level + 1) * RollDie(sim.dice, 10)));
            } else if (flee) {
                TryToFlee(fight, sim.dice);
                continue;
            }
        }
        CharacterAttacks(fight, sim.dice);
    }
    if (fight.monster_hit_points <= 0) {
        TakeVictory(c, RollVictory(monster, sim.dice));
        return Outcome::kWon;
    }
    return c.hit_points <= 0 ? Outcome::kDied : Outcome::kFled;
}

void Advance(Game& game, Sim& sim) {
    CharacterRecord& c = game.character;
    for (int i = 1; i <= game.rules.experience_level_count; ++i) {
        if (game.rules.experience_levels[i - 1].threshold < c.experience && c.level < i) {
            c.level = static_cast<int16_t>(i);
            const int gain = RollDie(sim.dice, 6);
            c.max_hit_points = static_cast<int16_t>(c.max_hit_points + gain);
            c.hit_points = static_cast<int16_t>(c.hit_points + gain);
        }
    }
}

// A wandering monster for a character on `map_char`, as the encounter picks it.
const MonsterRecord* Meet(const Demo& demo, int level, uint8_t map_char, Sim& sim) {
    const int monster_level = EncounterLevel(level, sim.dice.below(2) == 1, sim.dice.below(3));
    const std::vector<MonsterRecord>& set = demo.Set(monster_level);
    MonsterPick pick = PickMonster(static_cast<int32_t>(set.size()), map_char, sim.dice,
                                   [&](int32_t index, MonsterRecord& m) {
                                       m = set[static_cast<size_t>(index)];
                                       return true;
                                   });
    if (!pick.found) return nullptr;
    return &set[static_cast<size_t>(std::find_if(set.begin(), set.end(),
                                                 [&](const MonsterRecord& m) {
                                                     return FieldText(m.name) ==
                                                            FieldText(pick.monster.name);
                                                 }) -
                                    set.begin())];
}

// A new character as creation rolls it, on foot, with the starting
// equipment codes (`weapon`, `armor`).
void NewCharacter(Game& game, Sim& sim, int16_t weapon, int16_t armor) {
    CharacterRecord& c = game.character;
    c = CharacterRecord{};
    c.max_hit_points = static_cast<int16_t>(sim.dice.below(4) + sim.dice.below(4) + 6);
    c.hit_points = c.max_hit_points;
    c.dexterity = static_cast<int16_t>(sim.dice.below(20) + 1);
    c.weapon = weapon;
    c.armor = armor;
    RefreshCurrentWeapon(game);
    RefreshCurrentArmor(game);
}

constexpr uint8_t kOnFoot[] = {'.', '.', '.', 'f', 'f', 'f', '=', 'd'};

struct FirstFights {
    int characters = 0;
    int survived_first = 0;
    int survived_three = 0;
};

// `fights` wandering monsters in a row on foot, with no rest between them.
FirstFights RunNewCharacters(Demo& demo, int16_t weapon, int16_t armor, bool flee, int characters) {
    FirstFights result;
    Sim sim(20240611);
    for (int i = 0; i < characters; ++i) {
        NewCharacter(demo.game, sim, weapon, armor);
        int fights = 0;
        bool alive = true;
        while (alive && fights < 3) {
            const uint8_t cell = kOnFoot[sim.dice.below(sizeof kOnFoot)];
            const MonsterRecord* m = Meet(demo, demo.game.character.level, cell, sim);
            if (m == nullptr) continue;
            ++fights;
            alive = FightOnce(demo.game, *m, sim, flee) != Outcome::kDied;
            if (alive) Advance(demo.game, sim);
            if (alive && fights == 1) ++result.survived_first;
        }
        if (alive) ++result.survived_three;
        ++result.characters;
    }
    return result;
}

double Percent(int part, int whole) {
    return whole == 0 ? 0 : 100.0 * part / whole;
}

TEST(DemoBalance, NewCharactersSurviveTheirFirstFights) {
    Demo demo;
    struct Case {
        const char* what;
        int16_t weapon, armor;
        bool flee;
    };
    const Case cases[] = {
        {"bare fists, homespun, fights to the end", 0, 0, false},
        {"bare fists, homespun, flees when hurt", 0, 0, true},
        {"hazel cudgel, padded jerkin, flees when hurt", 10, 10, true},
    };
    for (const Case& c : cases) {
        FirstFights r = RunNewCharacters(demo, c.weapon, c.armor, c.flee, 4000);
        std::printf("new character, %s: first fight %.1f%%, three fights %.1f%%\n", c.what,
                    Percent(r.survived_first, r.characters),
                    Percent(r.survived_three, r.characters));
        EXPECT_GT(Percent(r.survived_first, r.characters), 50.0) << c.what;
    }
}

}  // namespace

namespace {

// A character of `level` as the demo expects one: hit points from the
// creation average and the advancement gains, dexterity 14, and the
// weapon and armour a character of that level can afford.
void SeasonedCharacter(Game& game, int level) {
    static const int16_t kWeapons[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 250};
    static const int16_t kArmor[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 220};
    CharacterRecord& c = game.character;
    c = CharacterRecord{};
    c.level = static_cast<int16_t>(level);
    c.max_hit_points = static_cast<int16_t>(9 + (7 * level) / 2);
    c.hit_points = c.max_hit_points;
    c.dexterity = 14;
    const int gear = std::min(10, (level + 1) / 2);
    c.weapon = kWeapons[gear];
    c.armor = kArmor[gear];
    RefreshCurrentWeapon(game);
    RefreshCurrentArmor(game);
}

void CheckEachLevel(Demo& demo) {
    Sim sim(77);
    constexpr int kTrials = 1000;
    for (int level = kMinMonsterLevel; level <= kMaxMonsterLevel; ++level) {
        int won = 0, died = 0, trials = 0;
        double lost = 0;
        for (const MonsterRecord& m : demo.Set(level)) {
            for (int i = 0; i < kTrials; ++i) {
                SeasonedCharacter(demo.game, level);
                const Outcome o = FightOnce(demo.game, m, sim, true);
                won += o == Outcome::kWon;
                died += o == Outcome::kDied;
                lost += 1.0 - std::max(0.0, double(demo.game.character.hit_points) /
                                                demo.game.character.max_hit_points);
                ++trials;
            }
        }
        std::printf("level %2d: %zu monsters, won %5.1f%%, died %4.1f%%, hit points lost %4.1f%%\n",
                    level, demo.Set(level).size(), Percent(won, trials), Percent(died, trials),
                    100.0 * lost / trials);
        EXPECT_GT(Percent(won, trials), 70.0) << level;
        EXPECT_LT(Percent(died, trials), 10.0) << level;
    }
}

TEST(DemoBalance, EachLevelIsAFairFightForItsCharacters) {
    Demo demo;
    CheckEachLevel(demo);
}

// A dungeon monster is met whatever the cell: every one of a level must be
// a fair fight too.
TEST(DemoBalance, EachDungeonLevelIsAFairFightForItsCharacters) {
    Demo demo(true);
    CheckEachLevel(demo);
}

}  // namespace
