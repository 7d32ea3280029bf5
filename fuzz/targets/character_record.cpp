// The 227-byte character record and its 6-byte real, and what a stored
// record drives: the profile, the log-on time, the equipment, ailments,
// advancement, potions and the dead-character menu.
// Parts: the 227 bytes, a double (8 bytes) for the 6-byte real, the keys.
#include <cmath>
#include <cstring>
#include <string>

#include "character/load_save.h"
#include "character/profile.h"
#include "combat/equipment.h"
#include "combat/potions.h"
#include "fuzz_support.h"
#include "main/character_menus.h"
#include "wilderness/explore.h"

namespace {

void Seeds(SeedWriter& seeds) {
    const CharacterBytes bytes = EncodeCharacter(DemoCharacter());
    const std::string record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const double values[] = {0.5, -1e30, 1.7e38, 3e-39};
    AddSeed(seeds, {record, std::string(reinterpret_cast<const char*>(&values[0]), 8), "U1 C"});
    AddSeed(seeds, {record, std::string(reinterpret_cast<const char*>(&values[2]), 8), "RL"});
}

void CheckReal48(const Real48& bytes) {
    const double value = Real48ToDouble(bytes);
    FUZZ_CHECK(std::isfinite(value));
    if (bytes[0] == 0) {
        FUZZ_CHECK(value == 0);
        return;
    }
    // Every real other than zero converts exactly, both ways.
    FUZZ_CHECK(DoubleToReal48(value) == bytes);
}

void CheckDouble(double value) {
    const Real48 bytes = DoubleToReal48(value);
    const double back = Real48ToDouble(bytes);
    if (std::isnan(value)) {
        FUZZ_CHECK(back == 0);
        return;
    }
    const double largest = Real48ToDouble(DoubleToReal48(INFINITY));
    const double magnitude = std::fabs(value);
    if (magnitude >= largest) {
        FUZZ_CHECK(std::fabs(back) == largest);
    } else if (magnitude < std::ldexp(1.0, -128)) {
        FUZZ_CHECK(std::fabs(back) <= std::ldexp(1.0, -128));
    } else {
        // 40 significant bits, rounded to the nearest.
        FUZZ_CHECK(std::fabs(back - value) <= std::ldexp(magnitude, -40));
    }
    if (back != 0) FUZZ_CHECK(std::signbit(back) == std::signbit(value));
}

void Run(const FuzzInput& input) {
    const CharacterRecord record = RecordFromBytes(input.Part(0));
    if (input.Part(0).size() >= kCharacterRecordSize) {
        const CharacterBytes bytes = EncodeCharacter(record);
        FUZZ_CHECK(std::memcmp(bytes.data(), input.Part(0).data(), bytes.size()) == 0);
    }
    CheckReal48(record.ailment_damage);
    if (input.Part(1).size() >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, input.Part(1).data(), sizeof value);
        CheckDouble(value);
    }

    GameHandle game = NewGame();
    Game& g = *game;
    g.character = record;
    g.current_slot = 1;
    PutPlayerFiles({record});
    StartCall(g, input.Part(2));
    ApplyLogonTime(g);
    RefreshCurrentWeapon(g);
    RefreshCurrentArmor(g);
    ShowProfile(g, true);
    ApplyAilmentDamage(g);
    CheckAdvancement(g, 20);
    UsePotion(g);
    if (g.character.hit_points <= 0) DeadCharacterMenu(g);
    EndSession(g);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
