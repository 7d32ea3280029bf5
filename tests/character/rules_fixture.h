// Small rule tables and scenario settings for the character screens.
#pragma once

#include <string>

#include "game/game.h"

// Rows are filled from index 0 and each count equals the rows filled, so a test that adds a row
// must raise the count as well. Being inline lets several test files include this header without
// clashing definitions.
inline void FillTestRules(Game& game) {
    ScenarioConfig& s = game.scenario;
    s.primary_color = 1;    // blue shading
    s.secondary_color = 4;  // red ": "
    s.healing_unit_name = "Healing Potion";
    s.start_x = 12;
    s.start_y = 7;

    RuleTables& r = game.rules;
    r.alignments[0] = {"Good", 1};
    r.alignments[1] = {"Neutral", 0};
    r.alignments[2] = {"Evil", -1};
    r.alignment_count = 3;
    // Codes below 200 are multiples of ten, which leaves the last digit free for a bonus; 205 is
    // matched whole.
    r.armor_types[0] = {40, "Leather", 2, 100};
    r.armor_types[1] = {60, "Chain Mail", 4, 300};
    r.armor_types[2] = {205, "Dragon Scale", 9, 5000};
    r.armor_type_count = 3;
    r.weapon_types[0] = {10, "Dagger", 2, 1, 20, ' ', 0};
    r.weapon_types[1] = {30, "Sword", 4, 2, 200, ' ', 0};
    r.weapon_types[2] = {210, "Vorpal Blade", 9, 4, 9000, ' ', 0};
    r.weapon_type_count = 3;
    r.ailments[0] = {1, "Snake Venom", 0, "Antidote", 0.5, 10};
    r.ailments[1] = {2, "Plague", 0, "Herb", 0.25, 20};
    r.ailments[2] = {3, "Hex", 0, "Holy Water", 0.0, 30};
    r.ailment_count = 3;
    // Thresholds must be exceeded, not just reached: 101 gives "Novice".
    r.experience_levels[0] = {100, "Novice"};
    r.experience_levels[1] = {200, "Fighter"};
    r.experience_levels[2] = {400, "Hero"};
    r.experience_level_count = 3;
}
