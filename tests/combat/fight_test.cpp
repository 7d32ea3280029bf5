/*
 * Plays fights with scripted dice, first against the rule functions and then on a caller's screen.
 * A script lists the draws in the order the code must ask for them, and Finished() shows that none
 * was left over, so these tests fix the order of rolls as well as the results. StartFight works
 * out targets and modifiers once, and the attack functions then use that state. The screen tests
 * queue keys, run the whole fight and cut the sent bytes at chosen points to see what was shown
 * then.
 */
#include "combat/fight.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "support/dice_script.h"
#include "support/screen_session.h"
#include "support/sent_bytes.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// Clears the whole field first, so nothing of a longer earlier text stays behind. A text of N or
// more characters is cut and leaves no closing zero.
template <size_t N>
void Put(std::array<char, N>& field, std::string_view text) {
    field.fill('\0');
    text.copy(field.data(), std::min(text.size(), N));
}

// A level 1 wolf of 5 hit points, one attack of one die, with pairs 1 and 2
// of attack lines and no pair 3.
MonsterRecord Wolf() {
    MonsterRecord m;
    Put(m.name, "Grey Wolf");
    m.level = 1;
    // These are all of its hit points: with no hit dice set, starting a fight draws nothing, which
    // is why tests can start one with an empty script.
    m.hit_points_base = 5;
    m.armor_class = 3;
    m.attacks = 1;
    m.damage_dice = 1;
    m.experience_base = 10;
    m.experience_range = 5;
    Put(m.terrain_chars, ".");
    Put(m.attack_lines[0], "The wolf bites your leg.");
    Put(m.attack_lines[1], "Its teeth go deep.");
    Put(m.attack_lines[2], "The wolf leaps at your throat.");
    Put(m.attack_lines[3], "You fend it off with your arm.");
    return m;
}

// Every matrix value `value`; the character and the monster then need a
// total above it (or equal, for the character's barely hit).
void FlatMatrix(RuleTables& rules, int value) {
    for (auto& column : rules.to_hit)
        column.fill(static_cast<int16_t>(value));
}

// A baseline where the sums are easy: dexterity 15 gives no modifiers and the matrix asks for 10
// everywhere. Tests change single fields and must do so before Start, because the targets and
// modifiers are worked out there.
struct Fighter {
    CharacterRecord character{};
    CurrentWeapon weapon{0, 2, 1, 0};  // 2 + 1d4
    CurrentArmor armor{1, 0};
    RuleTables rules;

    Fighter() {
        character.level = 0;
        character.dexterity = 15;
        character.hit_points = 20;
        character.max_hit_points = 20;
        FlatMatrix(rules, 10);
    }
    FightState Start(const MonsterRecord& monster, Dice& dice, bool surprised = false) const {
        return StartFight(monster, character, weapon, armor, rules, surprised, dice);
    }
};

// ---- The figures of a fight ----

TEST(FightRules, DexterityModifiers) {
    // Both modifiers come from the distance to 15: damage takes all of it, to-hit half of it,
    // rounded toward zero. 18 gives 3 and 1, 12 gives -3 and -1. Neither goes below -5, so 3 gives
    // -5 and -5, but there is no such limit upward: 1000 gives 985 and 492.
    struct Case {
        int dexterity, to_hit, damage;
    };
    const Case cases[] = {
        {15, 0, 0}, {18, 1, 3},  {12, -1, -3}, {3, -5, -5},    {14, 0, -1},      {16, 0, 1},
        {20, 2, 5}, {6, -4, -5}, {5, -5, -5},  {-100, -5, -5}, {1000, 492, 985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dexterity);
        FightModifiers m = DexterityModifiers(c.dexterity);
        EXPECT_EQ(m.to_hit, c.to_hit);
        EXPECT_EQ(m.damage, c.damage);
    }
}

TEST(FightRules, RanksOfLevelsAndTheirEdges) {
    // Two levels share a rank, which is (level + 1) / 2 + 1 in whole numbers, held between 1 and
    // 12. Level 19 and 20 both give 11, level 21 gives 12.
    struct Case {
        int level, rank;
    };
    const Case cases[] = {{0, 1},      {1, 2},    {2, 2},     {3, 3},    {4, 3},
                          {19, 11},    {20, 11},  {21, 12},   {100, 12}, {-1, 1},
                          {-32768, 1}, {101, 12}, {32767, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(RankOfLevel(c.level), c.rank) << c.level;
    // One attack, plus another for every six levels: 18 / 6 + 1 = 4.
    EXPECT_EQ(CharacterAttackCount(0), 1);
    EXPECT_EQ(CharacterAttackCount(5), 1);
    EXPECT_EQ(CharacterAttackCount(6), 2);
    EXPECT_EQ(CharacterAttackCount(18), 4);
}

TEST(FightRules, MatrixIsNeverReadOutsideItsRanksAndArmourClasses) {
    RuleTables rules;
    for (int rank = 1; rank <= kMaxRank; ++rank) {
        // Each value names its own place, so a wrong row or column can be read from the result:
        // 507 is rank 5, armour class 7.
        for (int ac = 1; ac <= kMaxArmorClass; ++ac)
            rules.to_hit[rank - 1][ac - 1] = static_cast<int16_t>(100 * rank + ac);
    }
    struct Case {
        int rank, armor_class, value;
    };
    // Values outside the matrix move to its nearest edge: rank 13 reads rank 12, armour class 0
    // reads 1 and 21 reads 20.
    const Case cases[] = {{1, 1, 101},      {12, 20, 1220}, {5, 7, 507},
                          {0, 1, 101},      {13, 20, 1220}, {-3, 0, 101},
                          {3, -32768, 301}, {3, 21, 320},   {3, 32767, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rank) + "/" + std::to_string(c.armor_class));
        EXPECT_EQ(ToHitAt(rules, c.rank, c.armor_class), c.value);
    }

    // A monster of level 30000 and armour class -7 against armour of class
    // 99: column 12 against row 20, column 1 (level 0) against row 1.
    Fighter f;
    f.rules = rules;
    f.armor.armor_class = 99;
    MonsterRecord m = Wolf();
    m.level = 30000;
    m.armor_class = -7;
    DiceScript none;
    FightState fight = f.Start(m, none.dice);
    EXPECT_EQ(fight.monster_target, 1220);
    EXPECT_EQ(fight.character_target, 101);
}

TEST(FightRules, StartRollsTheMonstersHitDice) {
    Fighter f;
    f.character.level = 6;
    f.character.dexterity = 18;
    MonsterRecord m = Wolf();
    m.hit_points_base = 4;
    m.hit_dice = 3;
    m.level = 21;
    // The base of 4 plus one six-sided die for each of the three hit dice: 4 + 6 + 1 + 3 = 14. The
    // same sum becomes the maximum.
    DiceScript script({Die(6, 6), Die(6, 1), Die(6, 3)});
    FightState fight = f.Start(m, script.dice, true);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(fight.monster_hit_points, 14);
    EXPECT_EQ(fight.monster_max_hit_points, 14);
    EXPECT_EQ(fight.modifiers.to_hit, 1);
    EXPECT_EQ(fight.modifiers.damage, 3);
    EXPECT_TRUE(fight.surprised);
    EXPECT_FALSE(fight.berserk);
}

// ---- The character's attacks ----

TEST(FightRules, CharacterAttackThresholds) {
    // Target 12, modifier 0, weapon 3 + 2d4 + 1.
    Fighter f;
    FlatMatrix(f.rules, 12);
    f.weapon = CurrentWeapon{1, 3, 2, 0};
    DiceScript none;
    const FightState fight = f.Start(Wolf(), none.dice);
    for (int roll = 1; roll <= 20; ++roll) {
        SCOPED_TRACE(roll);
        DiceScript script({Die(20, roll)});
        // Only a plain hit draws damage dice. If a 20 or a barely hit drew as well, it would ask
        // the script for more than it holds.
        if (roll >= 13 && roll <= 19) {
            script.Add(Die(4, 2));
            script.Add(Die(4, 3));
        }
        CharacterBlow blow = CharacterAttack(fight, script.dice);
        EXPECT_TRUE(script.Finished());
        // The total must be compared without the weapon's bonus of 1: a roll of 12 is exactly the
        // target. The bonus goes into the damage instead, 3 + 1 = 4 here and 3 + 2 + 3 + 1 = 9 on
        // a hit.
        if (roll <= 11) {
            EXPECT_EQ(blow.kind, BlowKind::kMiss);
            EXPECT_EQ(blow.damage, 0);
        } else if (roll == 12) {
            EXPECT_EQ(blow.kind, BlowKind::kBarely);
            EXPECT_EQ(blow.damage, 4);  // no dice
        } else if (roll < 20) {
            EXPECT_EQ(blow.kind, BlowKind::kHit);
            EXPECT_EQ(blow.damage, 9);
        } else {
            EXPECT_EQ(blow.kind, BlowKind::kRip);
            EXPECT_EQ(blow.damage, 12);  // 4 for each of the two dice
        }
    }
}

TEST(FightRules, NaturalTwentyShortOfTheTargetMisses) {
    Fighter f;
    FlatMatrix(f.rules, 19);
    f.character.dexterity = 3;  // -5
    DiceScript none;
    const FightState fight = f.Start(Wolf(), none.dice);
    // 20 - 5 = 15 stays below 19. A 20 is no automatic hit; it has to pass the target before it
    // can rip.
    DiceScript script({Die(20, 20)});
    EXPECT_EQ(CharacterAttack(fight, script.dice).kind, BlowKind::kMiss);
}

TEST(FightRules, AHitAlwaysDoesAtLeastOnePoint) {
    // Weapon 1 + 1d4, dexterity 3: -4 on a barely hit, 1 - 5 + 1 = -3 on a
    // hit rolling 1. Either would heal the monster.
    Fighter f;
    FlatMatrix(f.rules, 5);
    f.character.dexterity = 3;
    f.weapon = CurrentWeapon{0, 1, 1, 0};
    DiceScript none;
    FightState fight = f.Start(Wolf(), none.dice);
    // 10 - 5 is exactly the target of 5, and 11 - 5 in the next script is one above it.
    DiceScript barely({Die(20, 10)});
    EXPECT_EQ(CharacterAttack(fight, barely.dice).damage, 1);
    DiceScript hit({Die(20, 11), Die(4, 1)});
    EXPECT_EQ(CharacterAttack(fight, hit.dice).damage, 1);

    // A whole round takes the raised damage from the monster: 5 - 1 = 4.
    DiceScript round({Die(20, 11), Die(4, 1)});
    std::vector<CharacterBlow> blows = CharacterAttacks(fight, round.dice);
    ASSERT_EQ(blows.size(), 1u);
    EXPECT_EQ(fight.monster_hit_points, 4);
}

TEST(FightRules, AttacksPerRoundStopWhenTheMonsterFalls) {
    Fighter f;
    f.character.level = 18;  // four attacks
    MonsterRecord m = Wolf();
    m.hit_points_base = 7;
    DiceScript none;
    FightState fight = f.Start(m, none.dice);
    // Miss, hit for 2 + 3, hit for 2 + 4: the wolf falls after the third.
    DiceScript script({Die(20, 2), Die(20, 15), Die(4, 3), Die(20, 15), Die(4, 4)});
    std::vector<CharacterBlow> blows = CharacterAttacks(fight, script.dice);
    EXPECT_TRUE(script.Finished());
    ASSERT_EQ(blows.size(), 3u);
    EXPECT_EQ(fight.monster_hit_points, -4);
}

// ---- The monster's attacks ----

TEST(FightRules, MonsterHitsAboveItsTargetLessTheModifier) {
    // Target 10, modifier +2: hits on 13 to 20.
    Fighter f;
    // Four above 15 gives the +2. A good dexterity makes the character harder to hit, since the
    // modifier is taken off the monster's roll: 13 - 2 = 11 is above 10. 12 - 2 only equals it and
    // misses, as a monster has no barely hit.
    f.character.dexterity = 19;
    DiceScript none;
    const FightState fight = f.Start(Wolf(), none.dice);
    for (int roll = 1; roll <= 20; ++roll) {
        SCOPED_TRACE(roll);
        DiceScript script({Die(20, roll)});
        if (roll >= 13) {
            // A hit draws twice more: first which of the three pairs of attack lines to show, then
            // one four-sided die for each damage die.
            script.Add(Die(3, 2));
            script.Add(Die(4, 4));
        }
        int16_t hit_points = 20;
        // The hit points are passed by reference and go down during the call: 20 - 4 = 16.
        std::vector<MonsterBlow> blows = MonsterAttacks(fight, hit_points, script.dice);
        EXPECT_TRUE(script.Finished());
        ASSERT_EQ(blows.size(), 1u);
        EXPECT_EQ(blows[0].hit, roll >= 13);
        EXPECT_EQ(hit_points, roll >= 13 ? 16 : 20);
    }
}

TEST(FightRules, AttackPairsWithoutAFirstLineShowPairOne) {
    MonsterRecord m = Wolf();  // no pair 3
    EXPECT_EQ(AttackPairShown(m, 1), 1);
    EXPECT_EQ(AttackPairShown(m, 2), 2);
    EXPECT_EQ(AttackPairShown(m, 3), 1);
    // A pair is two neighbouring lines, and its first line decides. With that line empty, pair 2
    // gives way to pair 1 even though its second line has text.
    Put(m.attack_lines[2], "");
    Put(m.attack_lines[3], "a second line alone");
    EXPECT_EQ(AttackPairShown(m, 2), 1);
}

TEST(FightRules, HitPointsNeverWrapRound) {
    EXPECT_EQ(LoseHitPoints(10, 4), 6);
    // The result stops at -32768, the lowest int16_t. Without that limit a large loss could wrap
    // round to a positive number and bring the character back to life.
    EXPECT_EQ(LoseHitPoints(10, 100000), INT16_MIN);
    EXPECT_EQ(LoseHitPoints(-32000, 1000), INT16_MIN);
    EXPECT_EQ(LoseHitPoints(10, 0), 10);

    // 32767 dice of 4 in one hit; the dead character is not attacked again.
    Fighter f;
    MonsterRecord m = Wolf();
    m.attacks = 32767;
    m.damage_dice = 32767;
    DiceScript none;
    const FightState fight = f.Start(m, none.dice);
    Dice highest = HighestDice();
    int16_t hit_points = 10;
    std::vector<MonsterBlow> blows = MonsterAttacks(fight, hit_points, highest);
    // The first hit kills, so the other 32766 attacks are not made. The blow keeps its full
    // damage, 32767 * 4 = 131068, although the hit points stop at the limit.
    ASSERT_EQ(blows.size(), 1u);
    EXPECT_EQ(blows[0].damage, 131068);
    EXPECT_EQ(hit_points, INT16_MIN);
}

// ---- Fleeing, berserk and the award ----

TEST(FightRules, FleeOdds) {
    struct Case {
        int dexterity;
        int escapes;  // of the 20 rolls
    };
    // A roll from 0 to 19 escapes when roll + 1 is above 10 plus the to-hit modifier. Dexterity 19
    // has +2 and needs a roll of 12 or more, which 8 rolls give; dexterity 3 has -5 and escapes
    // from 5 up, with 15 rolls.
    const Case cases[] = {{15, 10}, {19, 8}, {3, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dexterity);
        Fighter f;
        f.character.dexterity = static_cast<int16_t>(c.dexterity);
        DiceScript none;
        int escapes = 0;
        for (int roll = 0; roll < 20; ++roll) {
            // Each roll gets its own fight, because TryToFlee sets the escaped flag in the state.
            FightState fight = f.Start(Wolf(), none.dice);
            DiceScript script({Below(20, roll)});
            const bool escaped = TryToFlee(fight, script.dice);
            EXPECT_EQ(fight.escaped, escaped);
            escapes += escaped ? 1 : 0;
        }
        EXPECT_EQ(escapes, c.escapes);
    }
}

TEST(FightRules, BerserkChangesTheModifiersOnce) {
    Fighter f;
    DiceScript none;
    FightState fight = f.Start(Wolf(), none.dice);
    // Rage trades aim for force: one less to hit, two more damage, on top of what dexterity gave.
    GoBerserk(fight);
    EXPECT_TRUE(fight.berserk);
    EXPECT_EQ(fight.modifiers.to_hit, -1);
    EXPECT_EQ(fight.modifiers.damage, 2);
}

TEST(FightRules, VictoryPaysGoldExperienceAndSometimesAHealingUnit) {
    MonsterRecord m = Wolf();
    m.level = 3;
    // Three gold rolls, the experience roll below the range of 5, the healing-unit roll.
    DiceScript script({Die(100, 1), Die(100, 100), Die(100, 42), Below(5, 4), Below(100, 19)});
    VictoryAward award = RollVictory(m, script.dice);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(award.gold, 143);
    EXPECT_EQ(award.experience, 15);
    EXPECT_TRUE(award.healing_unit);

    DiceScript low({Die(100, 1), Die(100, 1), Die(100, 1), Below(5, 0), Below(100, 20)});
    award = RollVictory(m, low.dice);
    EXPECT_EQ(award.experience, 11);
    EXPECT_FALSE(award.healing_unit);

    // No experience roll without a range, no gold roll at level 0 or below.
    m.level = -4;
    // With a range of 0 the fixed extra point remains, so the award is 10 + 1 = 11.
    m.experience_range = 0;
    DiceScript bare({Below(100, 99)});
    award = RollVictory(m, bare.dice);
    EXPECT_TRUE(bare.Finished());
    EXPECT_EQ(award.gold, 0);
    EXPECT_EQ(award.experience, 11);
}

TEST(FightRules, AwardsNeverWrapRound) {
    MonsterRecord m = Wolf();
    m.level = 0;
    m.experience_base = INT32_MAX;
    m.experience_range = 32767;
    // The base is already the largest int32_t, so adding 32766 + 1 would overflow; the sum must be
    // limited. Level 0 brings no gold roll, so the script starts with the experience.
    DiceScript script({Below(32767, 32766), Below(100, 50)});
    VictoryAward award = RollVictory(m, script.dice);
    EXPECT_EQ(award.experience, INT32_MAX);  // not negative

    CharacterRecord c{};
    c.gold = INT32_MAX - 10;
    c.experience = 2000000000;
    // Both sums pass the limit of 2147483647: the gold by 90, the experience with 2500000000.
    TakeVictory(c, VictoryAward{100, 500000000, false});
    EXPECT_EQ(c.gold, INT32_MAX);
    EXPECT_EQ(c.experience, INT32_MAX);
}

TEST(FightRules, HealingUnitGoesIntoTheFirstEmptySlot) {
    CharacterRecord c{};
    c.inventory = {3, 255, 0, 0, 2, 0, 0, 0, 0, 0};
    // The result tells whether a healing unit was put away. It goes in as 255 at index 2, the
    // first 0, and the unit already carried stays separate.
    EXPECT_TRUE(TakeVictory(c, VictoryAward{5, 7, true}));
    EXPECT_EQ(c.inventory, (std::array<int16_t, 10>{3, 255, 255, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(c.gold, 5);
    EXPECT_EQ(c.experience, 7);

    c.inventory.fill(1);
    // With no slot free the unit is lost and nothing is overwritten. The same false comes back
    // when the award holds no unit.
    EXPECT_FALSE(TakeVictory(c, VictoryAward{0, 0, true}));
    EXPECT_EQ(c.inventory, (std::array<int16_t, 10>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(TakeVictory(c, VictoryAward{0, 0, false}));
}

// ---- The fight on the caller's screen ----

constexpr std::string_view kKeyWait = "Press any key to continue...";

// Feeds `screen` what was sent up to the end of the `n`-th key wait (from 1):
// the caller's screen while that wait was shown.
void FeedUntilKeyWait(VtScreen& screen, std::string_view sent, int n) {
    size_t end = 0;
    for (int i = 0; i < n; ++i) {
        // Each search starts behind the wait found before it, so the n-th pass finds the n-th
        // wait.
        size_t at = sent.find(kKeyWait, end);
        // A fatal failure leaves just this helper: the calling test goes on with a screen that was
        // fed nothing.
        ASSERT_NE(at, std::string_view::npos) << "key wait " << i + 1 << " of " << n;
        end = at + kKeyWait.size();
    }
    VtFeed(screen, sent.substr(0, end));
}

int Count(std::string_view text, std::string_view what) {
    int count = 0;
    // The search goes on one character after each find, so matches that overlap would be counted
    // separately.
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The same easy numbers as Fighter, set on a caller's session. Maximum and current hit points
// differ, 24 and 20, so the prompt shows which is which.
struct FightScreen {
    FightScreen() {
        Game& g = session.game;
        g.scenario.primary_color = 2;
        g.scenario.healing_unit_name = "Healing Potion";
        g.character.level = 0;
        g.character.dexterity = 15;
        g.character.hit_points = 20;
        g.character.max_hit_points = 24;
        g.current_weapon = CurrentWeapon{0, 2, 1, 0};
        g.current_armor = CurrentArmor{1, 0};
        FlatMatrix(g.rules, 10);
    }
    // All keys are queued before the fight starts, so the string must hold one key for each prompt
    // and each key wait, in the order in which they come up.
    bool Run(const MonsterRecord& monster, bool surprised, std::string_view keys) {
        SendKeys(session, keys);
        return RunOperation(session, [&](Game& g) {
            result = FightWithDice(g, monster, surprised, redraw, script.dice);
        });
    }
    ScreenSession session;
    DiceScript script;
    bool result = false;
    // Starts as true, so a test that finds false knows that the fight itself wrote it.
    bool redraw = true;
};

TEST(FightScreen, ViewThenAttackToVictory) {
    FightScreen f;
    MonsterRecord m = Wolf();
    m.hit_points_base = 3;
    f.script.Add(Die(20, 15));  // "A": a hit, 2 + 1 = 3
    f.script.Add(Die(4, 1));
    f.script.Add(Die(100, 37));   // gold
    f.script.Add(Below(5, 2));    // 10 + 2 + 1 experience
    f.script.Add(Below(100, 5));  // a healing unit
    f.session.game.character.inventory = {255, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // V shows the opponent and the blank ends its key wait; then A strikes and the last blank ends
    // the wait after the victory.
    ASSERT_TRUE(f.Run(m, false, "xV A "));
    EXPECT_TRUE(f.script.Finished());
    EXPECT_TRUE(f.result);
    EXPECT_FALSE(f.redraw);
    const std::string& sent = SentBytes(f.session);

    {
        VtScreen prompt;
        // The view was shown before the attack, so its screen has to be rebuilt from the bytes
        // sent up to the first wait.
        FeedUntilKeyWait(prompt, sent, 1);
        EXPECT_EQ(VtRowText(prompt, 13), "   Monster: Grey Wolf") << VtDump(prompt);
        EXPECT_EQ(VtRowText(prompt, 14), "Hit Points: [3/3]");
    }
    // The ignored "x" moved the cursor back behind the prompt.
    EXPECT_NE(sent.find("\x1b[14;43H"), std::string::npos);
    // Searching from "Monster:" on proves that the prompt was drawn again after the view.
    const size_t second_prompt = sent.find("Hit Points: [20/24]", sent.find("Monster:"));
    EXPECT_NE(second_prompt, std::string::npos);

    const VtScreen& screen = Render(f.session);
    EXPECT_EQ(VtRowText(screen, 13), "You killed the Grey Wolf.") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 14), "You find 37 gold pieces.");
    EXPECT_EQ(VtRowText(screen, 15), "You earn 13 experience points.");
    EXPECT_EQ(VtRowText(screen, 16), "You found a Healing Potion.");
    EXPECT_EQ(VtRowText(screen, 18), std::string(kKeyWait));
    const CharacterRecord& c = f.session.game.character;
    EXPECT_EQ(c.gold, 37);
    EXPECT_EQ(c.experience, 13);
    EXPECT_EQ(c.inventory, (std::array<int16_t, 10>{255, 1, 255, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FightScreen, PromptRows) {
    FightScreen f;
    f.script.Add(Below(20, 15));  // "F": escaped
    ASSERT_TRUE(f.Run(Wolf(), false, "f "));
    const std::string& sent = SentBytes(f.session);
    VtScreen prompt;
    const std::string_view end = "[V]iew Opponent: ";
    // Cut right behind the prompt's last blank, before the answer and the result change these
    // rows.
    VtFeed(prompt, sent.substr(0, sent.find(end) + end.size()));
    EXPECT_EQ(VtRowText(prompt, 13), "Hit Points: [20/24], [A]ttack, [F]lee,") << VtDump(prompt);
    EXPECT_EQ(VtRowText(prompt, 14), "[B]erserk, [U]se Potion, [V]iew Opponent:");
    // The second row's text is 42 characters long with its closing blank, so the answer is typed
    // in column 43.
    EXPECT_EQ(VtCursor(prompt), (VtPos{43, 14}));
    const VtScreen& screen = Render(f.session);
    EXPECT_EQ(VtRowText(screen, 13), "You managed to escape.") << VtDump(screen);
    EXPECT_EQ(VtRowText(screen, 14), "");
    EXPECT_FALSE(f.result);
    EXPECT_TRUE(f.script.Finished());
}

TEST(FightScreen, SurprisedMonsterAttacksPagedAtRowTwenty) {
    FightScreen f;
    MonsterRecord m = Wolf();
    m.attacks = 4;
    // Pair 1; pair 3 (empty, so pair 1); pair 2; a miss.
    for (Draw d : {Die(20, 18), Die(3, 1), Die(4, 2), Die(20, 18), Die(3, 3), Die(4, 3),
                   Die(20, 18), Die(3, 2), Die(4, 1), Die(20, 2)})
        f.script.Add(d);
    f.script.Add(Below(20, 12));  // "F": escaped
    // A surprised caller is attacked before the first prompt. The first blank turns the page, the
    // second ends the wait after the monster's attacks, F flees and the last blank ends the wait
    // after the escape.
    ASSERT_TRUE(f.Run(m, true, "  F "));
    EXPECT_TRUE(f.script.Finished());
    // The three hits take 2, 3 and 1 from 20.
    EXPECT_EQ(f.session.game.character.hit_points, 14);
    const std::string& sent = SentBytes(f.session);

    VtScreen first;
    FeedUntilKeyWait(first, sent, 1);
    const char* rows[] = {"The wolf bites your leg.",
                          "Its teeth go deep.",
                          "You suffer 2 hit points damage.",
                          "The wolf bites your leg.",
                          "Its teeth go deep.",
                          "You suffer 3 hit points damage.",
                          "The wolf leaps at your throat.",
                          "You fend it off with your arm.",
                          "You suffer 1 hit points damage."};
    // Three rows for each hit fill rows 13 to 21, so the fourth attack has to wait for the next
    // page, which starts again at row 13.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(VtRowText(first, 13 + i), rows[i]) << VtDump(first);
    EXPECT_EQ(VtRowText(first, 22), "");

    VtScreen second;
    FeedUntilKeyWait(second, sent, 2);
    EXPECT_EQ(VtRowText(second, 13), "The Grey Wolf missed you.") << VtDump(second);
    EXPECT_EQ(VtRowText(second, 14), "");
    EXPECT_EQ(VtRowText(second, 16), std::string(kKeyWait));
    // Then the prompt, with the hit points left.
    EXPECT_NE(sent.find("Hit Points: [14/24]"), std::string::npos);
}

TEST(FightScreen, ViewAndPotionDoNotEndTheRound) {
    FightScreen f;
    MonsterRecord m = Wolf();
    m.hit_points_base = 30;
    // Round 1: the wolf bites for 1. V and U; a failed flee ends the round.
    // Round 2: it bites for 1 again; the second flee succeeds.
    for (Draw d : {Die(20, 20), Die(3, 1), Die(4, 1), Below(20, 0), Die(20, 20), Die(3, 1),
                   Die(4, 1), Below(20, 19)})
        f.script.Add(d);
    // Key waits: the bite, the view, the empty inventory, the failed flee,
    // the second bite, the escape.
    ASSERT_TRUE(f.Run(m, true, " v u f  F "));
    EXPECT_TRUE(f.script.Finished());
    EXPECT_EQ(f.session.game.character.hit_points, 18);
    EXPECT_TRUE(f.redraw);  // the inventory took the whole screen
    const std::string& sent = SentBytes(f.session);
    EXPECT_EQ(Count(sent, "You didn't get away."), 1);
    EXPECT_EQ(Count(PlainText(sent), "You aren't carrying any potions."), 1);
    EXPECT_FALSE(f.result);
}

TEST(FightScreen, BerserkRoundsRunWithoutPromptOrKeys) {
    FightScreen f;
    MonsterRecord m = Wolf();
    // "B": 5 - 1 misses. Round 2: the wolf misses, then a berserk 20 rips
    // for 2 + 0 + 2 + 4 = 8 and kills it.
    for (Draw d : {Die(20, 5), Die(20, 2), Die(20, 20), Die(100, 50), Below(5, 0), Below(100, 99)})
        f.script.Add(d);
    ASSERT_TRUE(f.Run(m, false, "B "));
    EXPECT_TRUE(f.script.Finished());
    EXPECT_TRUE(f.result);
    const std::string& sent = SentBytes(f.session);
    // The caller is not surprised, so the first round opens with the prompt. After B the later
    // round must not ask again.
    EXPECT_EQ(Count(sent, "[A]ttack"), 1);
    EXPECT_EQ(Count(sent, std::string(kKeyWait)), 1);  // the victory only
    const size_t miss = sent.find("You missed the Grey Wolf.");
    const size_t missed_you = sent.find("The Grey Wolf missed you.");
    const size_t rip = sent.find("You rip into the Grey Wolf causing 8 hit points damage.");
    ASSERT_NE(miss, std::string::npos);
    ASSERT_NE(missed_you, std::string::npos);
    ASSERT_NE(rip, std::string::npos);
    // The three messages must come in the order of the rounds: the caller's miss, the monster's
    // turn, then the killing blow.
    EXPECT_LT(miss, missed_you);
    EXPECT_LT(missed_you, rip);
    EXPECT_EQ(VtRowText(Render(f.session), 13), "You killed the Grey Wolf.");
}

// A monster that cannot be hit and does no harm would keep the rounds
// without a prompt going for ever: the rage passes, the prompt comes back
// and the caller may flee. Neither side harming is also a fight rule.
TEST(FightScreen, BerserkAgainstWhatNobodyCanHarmGivesThePromptBack) {
    FightScreen f;
    // The best total in a rage is 20 - 1 = 19. The flee roll does not use this matrix, so F can
    // still succeed.
    FlatMatrix(f.session.game.rules, 25);  // beyond any roll of the character
    MonsterRecord m = Wolf();
    m.attacks = 0;
    f.script.Add(Die(20, 20));    // "B": even a 20 misses
    f.script.Add(Below(20, 15));  // "F": 15 + 1 escapes
    // The first blank ends the key wait after the rage has passed, and only then can F reach the
    // prompt.
    ASSERT_TRUE(f.Run(m, false, "B F "));
    EXPECT_TRUE(f.script.Finished());
    EXPECT_FALSE(f.result);
    const std::string& sent = SentBytes(f.session);
    EXPECT_NE(sent.find("Neither you nor the Grey Wolf can do any harm: your rage passes."),
              std::string::npos);
    EXPECT_EQ(Count(sent, "[A]ttack"), 2);
    EXPECT_NE(sent.find("You managed to escape."), std::string::npos);

    // Here the rule is tried on a bare state. At 21 the best roll falls one short, at 20 it is a
    // barely hit. Level -7 gives -7 / 6 + 1 = 0 attacks. The monster has to be above its target,
    // so 19 is the highest it can still pass with a 20.
    FightState fight;
    fight.monster = m;
    fight.character_target = 21;
    EXPECT_FALSE(EitherSideCanHarm(fight));
    fight.character_target = 20;
    EXPECT_TRUE(EitherSideCanHarm(fight));  // a 20 reaches it
    fight.character_level = -7;             // no attacks at all
    EXPECT_FALSE(EitherSideCanHarm(fight));
    fight.monster.attacks = 1;
    fight.monster.damage_dice = 1;
    fight.monster_target = 19;
    EXPECT_TRUE(EitherSideCanHarm(fight));
    fight.monster.damage_dice = 0;  // hits for nothing
    EXPECT_FALSE(EitherSideCanHarm(fight));
}

TEST(FightScreen, CharacterAttacksOneRowEach) {
    FightScreen f;
    f.session.game.character.level = 12;  // three attacks
    MonsterRecord m = Wolf();
    m.hit_points_base = 40;
    f.script.Add(Die(20, 3));   // missed
    f.script.Add(Die(20, 10));  // barely: 2
    f.script.Add(Die(20, 14));  // hit: 2 + 4
    f.script.Add(Die(4, 4));
    f.script.Add(Die(20, 1));     // the wolf misses
    f.script.Add(Below(20, 10));  // then "F"
    // F comes directly after A: neither the rows of the character's attacks nor the wolf's single
    // miss stop for a key here.
    ASSERT_TRUE(f.Run(m, false, "AF "));
    const std::string& sent = SentBytes(f.session);
    VtScreen screen;
    const std::string_view last = "causing 6 hit points damage.";
    // Cut behind the third attack, while its rows are still on the screen.
    VtFeed(screen, sent.substr(0, sent.find(last) + last.size()));
    EXPECT_EQ(VtRowText(screen, 13), "You missed the Grey Wolf.") << VtDump(screen);
    // This message names the monster without "the", unlike the other two.
    EXPECT_EQ(VtRowText(screen, 14), "You barely hit Grey Wolf causing 2 hit points damage.");
    EXPECT_EQ(VtRowText(screen, 15), "You hit the Grey Wolf causing 6 hit points damage.");
    EXPECT_TRUE(f.script.Finished());
}

TEST(FightScreen, PictureTakesTheWholeScreen) {
    TempCwd cwd({{"ANSIS/WOLF.ANS", "\x1b[2J\x1b[1;1HA WOLF IN THE MIST"}});
    FightScreen f;
    MonsterRecord m = Wolf();
    // The record has the name in small letters and the file has capitals; it must be found all the
    // same.
    Put(m.picture_file, "wolf.ans");
    f.script.Add(Below(20, 19));
    // The leading blank ends the key wait on row 23 that keeps the picture on the screen. The
    // second fight below shows no picture and needs no such key.
    ASSERT_TRUE(f.Run(m, false, " F "));
    EXPECT_TRUE(f.redraw);
    VtScreen picture;
    FeedUntilKeyWait(picture, SentBytes(f.session), 1);
    EXPECT_EQ(VtRowText(picture, 1), "A WOLF IN THE MIST") << VtDump(picture);
    EXPECT_EQ(VtRowText(picture, 23), std::string(kKeyWait));

    // A picture that is not there is no error and no redraw.
    FightScreen g;
    Put(m.picture_file, "BEAR.ANS");
    g.script.Add(Below(20, 19));
    ASSERT_TRUE(g.Run(m, false, "F "));
    EXPECT_FALSE(g.redraw);
    // Clearing the screen before looking for the file would wipe the caller's screen for nothing.
    EXPECT_EQ(Count(SentBytes(g.session), "\x1b[2J"), 0);
}

TEST(FightScreen, HugeAttacksKillOnceAndTheFightEnds) {
    FightScreen f;
    MonsterRecord m = Wolf();
    m.attacks = 32767;
    m.damage_dice = 32767;
    m.hit_dice = 32767;
    // The highest roll every time: the monster starts with 5 + 32767 * 6 = 196607 hit points, and
    // each of its attacks would hit.
    Dice highest = HighestDice();
    // One key is enough, for the single wait after the deadly hit. The fight must then end without
    // a prompt, as no key is left to answer it.
    SendKeys(f.session, " ");
    ASSERT_TRUE(RunOperation(
        f.session, [&](Game& g) { f.result = FightWithDice(g, m, true, f.redraw, highest); }));
    EXPECT_FALSE(f.result);
    EXPECT_EQ(f.session.game.character.hit_points, INT16_MIN);
    const std::string& sent = SentBytes(f.session);
    EXPECT_EQ(Count(sent, "You suffer 131068 hit points damage."), 1);
    EXPECT_EQ(Count(sent, "missed you"), 0);
    EXPECT_EQ(Count(sent, "[A]ttack"), 0);
}

TEST(FightScreen, EndOfTheCallStopsTheFightAfterThatRound) {
    // The caller attacks once and hangs up. A killing blow still pays; a
    // miss lets the wolf strike in the next round, and the key wait after
    // its bite finds the call over: no prompt follows.
    struct Case {
        int roll;
        bool killed;
    };
    for (const Case c : {Case{15, true}, Case{2, false}}) {
        SCOPED_TRACE(c.roll);
        FightScreen f;
        MonsterRecord m = Wolf();
        m.hit_points_base = 3;
        // 15 is above the target of 10 and hits for 2 + 1 = 3, all that the wolf has; 2 misses.
        f.script.Add(Die(20, c.roll));
        if (c.killed) {
            f.script.Add(Die(4, 1));
            f.script.Add(Die(100, 9));
            f.script.Add(Below(5, 0));
            f.script.Add(Below(100, 50));
        } else {
            f.script.Add(Die(20, 20));  // the wolf's bite for 3
            f.script.Add(Die(3, 1));
            f.script.Add(Die(4, 3));
        }
        // The key goes in before the hang-up, so the fight can still read it. The waits after it
        // get no key at all, and the fight must end by itself.
        SendKeys(f.session, "A");
        HangUp(f.session);
        ASSERT_TRUE(RunOperation(f.session, [&](Game& g) {
            f.result = FightWithDice(g, m, false, f.redraw, f.script.dice);
        }));
        EXPECT_TRUE(f.script.Finished());
        EXPECT_EQ(f.result, c.killed);
        EXPECT_EQ(f.session.game.character.gold, c.killed ? 9 : 0);
        // The bite takes 3 from 20 before the fight notices that the call is over.
        EXPECT_EQ(f.session.game.character.hit_points, c.killed ? 20 : 17);
        EXPECT_EQ(Count(SentBytes(f.session), "[A]ttack"), 1);
    }
}

}  // namespace
