// The SysOp's configuration file and the scenario's SCENARIO.CTL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DoorSession;

struct GameConfig {
    std::string bbs_name;           // at most 61 characters
    std::string sysop_name;         // at most 61
    std::string drop_path;          // at most 127
    std::string score_file;         // at most 127
    std::string hall_of_fame_file;  // at most 127
    int16_t max_users = 0;
    int16_t max_time = 0;
    int16_t deletion_days = 0;
    int16_t drop_type = 0;
    bool whores_enabled = false;
};

// Scenario colour numbers: 7 white, 1 blue, 4 red, 2 green, 5 magenta.
struct ScenarioColors {
    int primary_color = 0;
    int secondary_color = 0;
};

struct ScenarioConfig {
    std::string scenario_name;      // at most 127
    std::string scenario_creator;   // at most 61
    std::string healing_unit_name;  // at most 51
    std::string inn_name;           // at most 61
    std::string temple_name;
    std::string medical_shop_name;
    std::string armory_name;
    std::string weapon_shop_name;
    std::string transport_shop_name;
    std::string whore_house_name;
    int16_t start_x = 0;
    int16_t start_y = 0;
    int primary_color = 0;
    int secondary_color = 0;
};

// What a set-up reader met: the message of a set-up error (empty when the
// file was read) and the result code of its last file operation.
struct SetupRead {
    std::string error;
    uint16_t io_result = 0;
};

// Read the configuration file `file_name` into `config` and SCENARIO.CTL
// into `scenario`, echoing the settings on the local screen of `door`; a key
// the file does not set keeps its value.
SetupRead LoadGameConfig(DoorSession& door, std::string_view file_name, GameConfig& config);
SetupRead LoadScenarioControl(DoorSession& door, ScenarioConfig& scenario);
// The same readers that stop the program with FatalSetupError on a set-up
// error; they return the result code of the last file operation.
uint16_t ReadGameConfig(DoorSession& door, std::string_view file_name, GameConfig& config);
uint16_t ReadScenarioControl(DoorSession& door, ScenarioConfig& scenario);
