#include "config/config.h"

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

constexpr std::string_view kScenarioControlFile = "SCENARIO.CTL";

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Everything after the first blank of the line, without the blanks and tabs
// an editor leaves at its end; empty when there is none.
std::string ValueOf(std::string_view line) {
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string();
    std::string_view value = line.substr(blank + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return std::string(value);
}

int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

void Echo(Game& game, std::string_view label, std::string_view value) {
    LocalWrite(game.door, std::string(label) + std::string(value) + "\r\n");
}

enum class ValueKind { kText, kNumber, kWhores, kColor };

struct GameConfigKey {
    std::string_view key;
    std::string_view label;
    ValueKind kind;
    std::string GameConfig::*text;
    size_t width;
    int16_t GameConfig::*number;
    // Numbers that must convert and lie in a range (anything else is a set-up
    // error); the others keep their low 16 bits, 0 when they do not convert.
    bool checked = false;
    int32_t min = 0;
    int32_t max = 0;
};

constexpr GameConfigKey kGameConfigKeys[] = {
    {"BBS", "BBS Name = ", ValueKind::kText, &GameConfig::bbs_name, 61, nullptr},
    {"SYSOP", "SysOp Name = ", ValueKind::kText, &GameConfig::sysop_name, 61, nullptr},
    {"DROPFILE", "Drop Path = ", ValueKind::kText, &GameConfig::drop_path, 127, nullptr},
    {"SCORE", "Score File = ", ValueKind::kText, &GameConfig::score_file, 127, nullptr},
    {"HALL", "Hall of Fame File = ", ValueKind::kText, &GameConfig::hall_of_fame_file, 127,
     nullptr},
    {"USERS", "Maximum Users = ", ValueKind::kNumber, nullptr, 0, &GameConfig::max_users, true, 1,
     32767},
    {"MAXTIME", "Maximum Time for User = ", ValueKind::kNumber, nullptr, 0, &GameConfig::max_time,
     true, 0, 32767},
    {"DELDAYS", "Days Until User Deletion = ", ValueKind::kNumber, nullptr, 0,
     &GameConfig::deletion_days},
    {"DROPTYPE", "Drop File Type = ", ValueKind::kNumber, nullptr, 0, &GameConfig::drop_type},
    {"WHORES", "Whores = ", ValueKind::kWhores, nullptr, 0, nullptr},
};

struct ScenarioKey {
    std::string_view key;
    std::string_view label;
    ValueKind kind;
    std::string ScenarioConfig::*text;
    size_t width;
    int16_t ScenarioConfig::*number;
    int ScenarioConfig::*color;
};

constexpr ScenarioKey kScenarioKeys[] = {
    {"GNAME", "Scenario Name = ", ValueKind::kText, &ScenarioConfig::scenario_name, 127, nullptr,
     nullptr},
    {"GCREATOR", "Scenario Creatore = ", ValueKind::kText, &ScenarioConfig::scenario_creator, 61,
     nullptr, nullptr},
    {"GHEAL", "Healing Unit Name = ", ValueKind::kText, &ScenarioConfig::healing_unit_name, 51,
     nullptr, nullptr},
    {"GINN", "Resting Place Name = ", ValueKind::kText, &ScenarioConfig::inn_name, 61, nullptr,
     nullptr},
    {"GTEMPLE", "Place of Worship = ", ValueKind::kText, &ScenarioConfig::temple_name, 61, nullptr,
     nullptr},
    {"GMED", "Medical Shop Name = ", ValueKind::kText, &ScenarioConfig::medical_shop_name, 61,
     nullptr, nullptr},
    {"GARMORY", "Armor Shop Name = ", ValueKind::kText, &ScenarioConfig::armory_name, 61, nullptr,
     nullptr},
    {"GWEAPONS", "Weapons Shop Name = ", ValueKind::kText, &ScenarioConfig::weapon_shop_name, 61,
     nullptr, nullptr},
    {"GTRANSPORT", "Transportation Shop Name = ", ValueKind::kText,
     &ScenarioConfig::transport_shop_name, 61, nullptr, nullptr},
    {"GWHORE", "Whore House Name = ", ValueKind::kText, &ScenarioConfig::whore_house_name, 61,
     nullptr, nullptr},
    {"STARTX", "User's Starting X Position = ", ValueKind::kNumber, nullptr, 0,
     &ScenarioConfig::start_x, nullptr},
    {"STARTY", "User's Starting Y Position = ", ValueKind::kNumber, nullptr, 0,
     &ScenarioConfig::start_y, nullptr},
    {"GCOLOR", "", ValueKind::kColor, nullptr, 0, nullptr, &ScenarioConfig::primary_color},
    {"GSHADE", "", ValueKind::kColor, nullptr, 0, nullptr, &ScenarioConfig::secondary_color},
};

struct ColorWord {
    std::string_view word;
    int number;
};

constexpr ColorWord kColorWords[] = {
    {"WHITE", 7}, {"BLUE", 1}, {"RED", 4}, {"GREEN", 2}, {"MAGENTA", 5},
};

std::string Cut(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

// Handles one line of the configuration file. Returns the message of a
// set-up error, or an empty text.
std::string HandleConfigLine(Game& game, const std::string& line) {
    GameConfig& config = game.config;
    for (const GameConfigKey& key : kGameConfigKeys) {
        if (!StartsWithKey(line, key.key)) continue;
        switch (key.kind) {
            case ValueKind::kText:
                config.*key.text = Cut(ValueOf(line), key.width);
                Echo(game, key.label, config.*key.text);
                break;
            case ValueKind::kNumber: {
                const std::string value = ValueOf(line);
                int32_t number = 0;
                const bool converts = ParseWholeNumber(value, number);
                // A checked setting never wraps: 40000 slots must not become -25536.
                if (key.checked && (!converts || number < key.min || number > key.max)) {
                    return "ERROR: " + std::string(key.key) +
                           " in GAME.CFG must be a number from " + std::to_string(key.min) +
                           " to " + std::to_string(key.max) + ", not \"" + value + "\".";
                }
                config.*key.number = Low16(number);
                Echo(game, key.label, std::to_string(config.*key.number));
                break;
            }
            case ValueKind::kWhores: {
                std::string upper = line;
                for (char& c : upper)
                    c = UpperAscii(c);
                config.whores_enabled = upper.find("YES") != std::string::npos;
                Echo(game, key.label, config.whores_enabled ? "TRUE" : "FALSE");
                break;
            }
            case ValueKind::kColor:
                break;
        }
    }
    return std::string();
}

// Handles one line of SCENARIO.CTL; false when the reading ends at this line.
bool HandleScenarioLine(Game& game, const std::string& line) {
    ScenarioConfig& scenario = game.scenario;
    bool go_on = true;
    for (const ScenarioKey& key : kScenarioKeys) {
        if (!StartsWithKey(line, key.key)) continue;
        std::string value = ValueOf(line);
        switch (key.kind) {
            case ValueKind::kText:
                scenario.*key.text = Cut(std::move(value), key.width);
                Echo(game, key.label, scenario.*key.text);
                break;
            case ValueKind::kNumber: {
                int32_t number = 0;
                if (!ParseWholeNumber(value, number)) go_on = false;
                scenario.*key.number = Low16(number);
                Echo(game, key.label, std::to_string(scenario.*key.number));
                break;
            }
            case ValueKind::kColor:
                for (const ColorWord& color : kColorWords) {
                    if (StartsWithKey(value, color.word)) scenario.*key.color = color.number;
                }
                break;
            case ValueKind::kWhores:
                break;
        }
    }
    return go_on;
}

// Opens a set-up file read-only, shared with every other node.
void OpenSetupFile(Game& game, DosFile& file, std::string_view name,
                   std::string_view open_message) {
    game.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
    if (game.last_io_result != kDosOk)
        FatalSetupError(game.door, game.last_io_result, open_message);
}

}  // namespace

void ReadGameConfig(Game& game) {
    if (!FileExists(game.config_file_name)) {
        game.last_io_result = kDosFileNotFound;
        FatalSetupError(game.door, game.last_io_result, "ERROR: GAME.CFG not found.");
    }
    DosFile file;
    OpenSetupFile(game, file, game.config_file_name, "ERROR: Opening GAME.CFG.");
    for (;;) {
        std::string line = ReadTextLine(file, game.last_io_result);
        if (game.last_io_result != kDosOk) {
            DosClose(file);
            FatalSetupError(game.door, game.last_io_result, "ERROR: Reading GAME.CFG.");
        }
        if (line.empty()) break;
        const std::string error = HandleConfigLine(game, line);
        if (!error.empty()) {
            DosClose(file);
            FatalSetupError(game.door, game.last_io_result, error);
        }
    }
    game.last_io_result = DosClose(file);
    LocalWrite(game.door, "\r\n");
    if (game.last_io_result != kDosOk)
        FatalSetupError(game.door, game.last_io_result, "ERROR: Unable to close GAME.CFG.");
}

void ReadScenarioControl(Game& game) {
    if (!FileExists(kScenarioControlFile)) {
        game.last_io_result = kDosFileNotFound;
        FatalSetupError(game.door, game.last_io_result, "ERROR: SCENARIO.CTL not found.");
    }
    DosFile file;
    OpenSetupFile(game, file, kScenarioControlFile, "ERROR: Opening SCENARIO.CTL.");
    for (;;) {
        std::string line = ReadTextLine(file, game.last_io_result);
        if (game.last_io_result != kDosOk) {
            DosClose(file);
            FatalSetupError(game.door, game.last_io_result, "ERROR: SCENARIO.CTL corrupt.");
        }
        if (!HandleScenarioLine(game, line) || line.empty()) break;
    }
    game.last_io_result = DosClose(file);
    if (game.last_io_result != kDosOk) {
        FatalSetupError(game.door, game.last_io_result, "ERROR: Unable to close SCENARIO.CTL.");
    }
}
