// The run's state, passed by reference to every operation.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "character/character_record.h"
#include "combat/equipment.h"
#include "config/config.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "dungeon/dungeon_level.h"
#include "platform/dos_file.h"
#include "wilderness/terrain.h"

struct Game {
    DoorSession door;
    GameConfig config;
    ScenarioConfig scenario;
    RuleTables rules;

    // Start-up values.
    uint16_t command_port_address = 0;
    uint16_t command_irq = 0;
    uint32_t command_locked_baud = 0;
    std::string config_file_name = "GAME.CFG";
    bool menu_redraw = true;
    bool local_mode = false;
    bool reset_times = false;  // RESETTIME: the SysOp's daily time reset, then exit
    // PLAYERS and the parameters after it: the SysOp's player administration, then exit.
    bool player_command = false;
    std::vector<std::string> player_args;

    // The current character.
    CharacterRecord character{};
    int16_t current_slot = 0;
    // Set once the character has finished the quest: its slot was freed and
    // may already hold another caller's character, so nothing of this
    // character is written to the player files again in this call.
    bool retired = false;
    std::string terrain_directory;
    // Held from before the search for the caller's character to the end of
    // the call: no second call plays the same character meanwhile.
    DosByteLock caller_lock;

    // The loaded terrain, and the carried weapon and worn armour.
    TerrainWorld world;
    DungeonLevel dungeon;  // with `world`, while the character is inside a dungeon
    CurrentWeapon current_weapon;
    CurrentArmor current_armor;

    // Shared by the file readers.
    uint16_t last_io_result = 0;
    std::string line_buffer;

    // The one random generator. With a fixed seed (tests) Randomize keeps
    // the sequence going instead of reseeding from the clock.
    std::mt19937 rng{0};
    bool fixed_seed = false;
};

// Seeds from the clock, unless the seed was fixed.
void Randomize(Game& game);
// Uniform integer 0 .. n - 1 (0 when n < 1).
int RandomInt(Game& game, int n);
// Uniform real in [0, 1).
double RandomReal(Game& game);
// Fixed seed from the environment (WAYFARER_SEED), else from the clock.
void InitRandom(Game& game);
