// The six rule tables, and what the game draws from them: the profile, the
// equipment labels and figures, ailments, advancement, potions and a fight.
// A part that the input leaves out keeps the demo's file.
// Parts: ALIGNMNT.STS, ARMOR.STS, WEAPON.STS, AILMENT.STS, EXPER.STS, FIGHTER.MTX, the
// character record, the keys.
#include <string>

#include "character/profile.h"
#include "combat/equipment.h"
#include "combat/fight.h"
#include "combat/potions.h"
#include "config/rule_tables.h"
#include "fuzz_support.h"
#include "town/town_rules.h"
#include "wilderness/explore.h"

namespace {

// Puts the supplied table files in place, loads them with LoadRuleTables and then drives the
// lookups, screens and rules that read the result, partly with indexes beyond the tables. Parts 0
// to 5 match these names by position, so a reorder changes what existing inputs mean. The files
// have to be written before the load, and the count checks come before the loops that index by
// those counts.
constexpr const char* kTables[] = {"ALIGNMNT.STS", "ARMOR.STS", "WEAPON.STS",
                                   "AILMENT.STS",  "EXPER.STS", "FIGHTER.MTX"};
constexpr size_t kRecordPart = 6;
constexpr size_t kKeysPart = 7;

void Seeds(SeedWriter& seeds) {
    for (const char* dir : {"scenario/demo/", "tests/fixtures/e2e/"}) {
        std::string tables[6];
        for (int i = 0; i < 6; ++i)
            tables[i] = RepoFile(std::string(dir) + kTables[i]);
        AddSeed(seeds,
                {tables[0], tables[1], tables[2], tables[3], tables[4], tables[5], "", "U1 A"});
    }
}

void Run(const FuzzInput& input) {
    for (size_t i = 0; i < 6; ++i) {
        if (input.Has(i)) PutFile(kTables[i], input.Part(i));
    }
    GameHandle game = NewGame();
    Game& g = *game;
    g.character =
        input.Has(kRecordPart) ? RecordFromBytes(input.Part(kRecordPart)) : DemoCharacter();
    StartCall(g, input.Part(kKeysPart));
    LoadRuleTables(g.door, g.rules);
    const RuleTables& r = g.rules;
    for (int count : {r.alignment_count, r.armor_type_count, r.weapon_type_count, r.ailment_count,
                      r.experience_level_count}) {
        // Zero passes: an empty table just skips its loop below.
        FUZZ_CHECK(count >= 0 && count <= kMaxTableRows);
    }
    for (int i = 0; i < r.weapon_type_count; ++i) {
        WeaponLabel(r, r.weapon_types[i].code);
        // Also asks for a code the table may lack. The cast wraps at the top: 32767 + 3 = 32770
        // becomes -32766.
        WeaponLabel(r, static_cast<int16_t>(r.weapon_types[i].code + 3));
        IsSoldWeapon(r, r.weapon_types[i].code);
    }
    for (int i = 0; i < r.armor_type_count; ++i) {
        ArmorLabel(r, r.armor_types[i].code);
        IsSoldArmor(r, r.armor_types[i].code);
    }
    // Both indexes run one step past each end; no result is compared, the calls only have to
    // survive.
    for (int rank = -1; rank <= kMaxRank + 1; ++rank) {
        for (int armor_class = -1; armor_class <= kMaxArmorClass + 1; ++armor_class)
            ToHitAt(r, rank, armor_class);
    }
    // Runs to the table capacity rather than the loaded counts, so unfilled rows are asked for
    // too.
    for (int16_t row = -1; row <= kMaxTableRows + 1; ++row) {
        AlignmentName(r, row);
        AilmentName(r, row);
        IsAilmentRow(r, row);
    }
    RefreshCurrentWeapon(g);
    RefreshCurrentArmor(g);
    ShowProfile(g, true);
    for (int step = 0; step < 3; ++step)
        ApplyAilmentDamage(g);
    CheckAdvancement(g, 20);
    UsePotion(g);
    // The monster is fixed, so differences between inputs come from the tables, the character and
    // the keys.
    MonsterRecord monster;
    SetFieldText(monster.name, "Table Tester");
    monster.level = 1;
    monster.hit_points_base = 3;
    monster.hit_dice = 1;
    monster.armor_class = 5;
    monster.attacks = 1;
    monster.damage_dice = 2;
    bool redraw = false;
    Fight(g, monster, false, redraw);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
