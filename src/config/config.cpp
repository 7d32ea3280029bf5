/*
 * Reads the game's configuration file and SCENARIO.CTL line by line into their structures. Tables
 * of keys tell how a line's value is read and which member takes it, so the line handlers need no
 * code for each setting. Errors travel up as message texts, empty on success, next to the last DOS
 * code kept in SetupReader. The two Load functions return both to the caller, while the two Read
 * functions pass a message on to FatalSetupError. Both structures are filled in place, so after an
 * error they hold the settings read up to then.
 */
#include "config/config.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr std::string_view kScenarioControlFile = "SCENARIO.CTL";

// Everything after the first blank of the line, without the blanks and tabs
// an editor leaves at its end; empty when there is none.
std::string ValueOf(std::string_view line) {
    // "USERS 200  " gives "200". Just one blank is taken as the separator: a second one stays at
    // the front of the value, and a tab after the key does not separate at all.
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string();
    std::string_view value = line.substr(blank + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return std::string(value);
}

// Keeps the low 16 bits as a signed number: 40000 becomes -25536 and 65536 becomes 0. The steps
// through unsigned types make the masking work on the bits, whatever the sign.
int16_t Low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// One reading of a set-up file: where the echoes go, and the result code of
// the last file operation.
struct SetupReader {
    DoorSession& door;
    uint16_t last_io_result = kDosOk;
};

// The handlers pass the value as stored, after any cut or wrap, so the local screen shows what the
// game will use rather than what the line says.
void Echo(SetupReader& reader, std::string_view label, std::string_view value) {
    LocalWrite(reader.door, std::string(label) + std::string(value) + "\r\n");
}

// Chooses the branch of the line handlers and with it the member pointer they follow. kWhores has
// no pointer in its row, because its branch sets whores_enabled directly.
enum class ValueKind { kText, kNumber, kWhores, kColor };

struct GameConfigKey {
    std::string_view key;
    std::string_view label;
    ValueKind kind;
    // Null in rows of another kind, like `number` below. The handler follows the pointer without a
    // test, so a row's kind and its pointer must agree.
    std::string GameConfig::*text;
    // The most characters of a text that are kept; 0 in rows without a text.
    size_t width;
    int16_t GameConfig::*number;
    // Numbers that must convert and lie in a range (anything else is a set-up
    // error); the others keep their low 16 bits, 0 when they do not convert.
    bool checked = false;
    int32_t min = 0;
    int32_t max = 0;
};

// The order matters, since kGameConfigKeyNeeded and the `seen` flags go by the same index. No key
// here is the beginning of another, which keeps one line from setting two members.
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

// Bound by index to kScenarioKeyNeeded. The colour rows have empty labels because their branch
// echoes nothing.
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

// These are the DOS text colour numbers, in which blue is 1 and red 4; the ANSI colour codes have
// those two the other way round.
constexpr ColorWord kColorWords[] = {
    {"WHITE", 7}, {"BLUE", 1}, {"RED", 4}, {"GREEN", 2}, {"MAGENTA", 5},
};

std::string Cut(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

// The line of the file being read, for the notes of the scenario checker.
struct SettingLine {
    // A reference, so the file must outlive the note's position; the number beside it is a copy.
    const DosFile& file;
    int32_t number;
};

// The note has to come before the cut, while the full length is still known: a BBS name of 70
// characters is noted as 70 and stored as its first 61.
std::string CutNoted(std::string text, size_t width, std::string_view key, const SettingLine& at) {
    if (ReadNotesOn() && text.size() > width) {
        NoteRead(at.file, at.number,
                 std::string(key) + " is " + std::to_string(text.size()) +
                     " characters long: the game keeps the first " + std::to_string(width));
    }
    return Cut(std::move(text), width);
}

// Takes the number before it is narrowed, as a wrap can be seen only by comparing it with its low
// 16 bits. DELDAYS 40000 is noted as read as -25536; a checked setting that gets here lies within
// 0 to 32767 and never wraps.
void NoteNumber(std::string_view key, const std::string& value, bool converts, int32_t number,
                const SettingLine& at) {
    if (!ReadNotesOn()) return;
    if (!converts) {
        NoteRead(at.file, at.number,
                 std::string(key) + " \"" + value + "\" is not a number: the game reads 0");
    } else if (number != Low16(number)) {
        NoteRead(at.file, at.number,
                 std::string(key) + " " + value + " does not fit 16 bits: the game reads " +
                     std::to_string(Low16(number)));
    }
}

// Which keys a file set, for the notes of the keys it lacks.
template <typename Key, size_t N>
void NoteMissingKeys(const DosFile& file, const Key (&keys)[N], const bool (&seen)[N],
                     const bool (&needed)[N]) {
    if (!ReadNotesOn()) return;
    for (size_t i = 0; i < N; ++i) {
        if (needed[i] && !seen[i]) NoteRead(file, 0, "no " + std::string(keys[i].key) + " line");
    }
}

// The counts size the `seen` and needed arrays. NoteMissingKeys deduces one N from all three of
// its arrays, so arrays of different lengths do not compile.
constexpr size_t kGameConfigKeyCount = std::size(kGameConfigKeys);
constexpr size_t kScenarioKeyCount = std::size(kScenarioKeys);

// Handles one line of the configuration file. Returns the message of a
// set-up error, or an empty text.
std::string HandleConfigLine(SetupReader& reader, GameConfig& config, const std::string& line,
                             const SettingLine& at, bool (&seen)[kGameConfigKeyCount]) {
    for (size_t i = 0; i < kGameConfigKeyCount; ++i) {
        const GameConfigKey& key = kGameConfigKeys[i];
        // A line that begins with no known key falls through the whole table and is ignored
        // without an error.
        if (!StartsWithKey(line, key.key)) continue;
        if (ReadNotesOn() && seen[i]) {
            NoteRead(at.file, at.number,
                     std::string(key.key) + " is set again: the game takes this value");
        }
        seen[i] = true;
        switch (key.kind) {
            case ValueKind::kText:
                config.*key.text = CutNoted(ValueOf(line), key.width, key.key, at);
                Echo(reader, key.label, config.*key.text);
                break;
            case ValueKind::kNumber: {
                const std::string value = ValueOf(line);
                int32_t number = 0;
                const bool converts = ParseWholeNumber(value, number);
                // A checked setting never wraps: 40000 slots must not become -25536.
                if (key.checked && (!converts || number < key.min || number > key.max)) {
                    // Returns before the member is written. "USERS 0" ends here, being below the
                    // minimum of 1, while "DELDAYS abc" is unchecked and goes on as 0.
                    return "ERROR: " + std::string(key.key) +
                           " in GAME.CFG must be a number from " + std::to_string(key.min) +
                           " to " + std::to_string(key.max) + ", not \"" + value + "\".";
                }
                NoteNumber(key.key, value, converts, number, at);
                config.*key.number = Low16(number);
                Echo(reader, key.label, std::to_string(config.*key.number));
                break;
            }
            case ValueKind::kWhores: {
                // The search covers the whole line in capitals, so "WHORES yes" and "WHORES = Yes"
                // both open the house. A line without "YES" closes it, also when an earlier line
                // had opened it.
                std::string upper = line;
                for (char& c : upper)
                    c = DosUpperCase(c);
                config.whores_enabled = upper.find("YES") != std::string::npos;
                Echo(reader, key.label, config.whores_enabled ? "TRUE" : "FALSE");
                break;
            }
            // No row of this table has this kind; the case keeps the switch complete.
            case ValueKind::kColor:
                break;
        }
    }
    return std::string();
}

// Handles one line of SCENARIO.CTL; false when the reading ends at this line.
bool HandleScenarioLine(SetupReader& reader, ScenarioConfig& scenario, const std::string& line,
                        const SettingLine& at, bool (&seen)[kScenarioKeyCount]) {
    bool go_on = true;
    for (size_t i = 0; i < kScenarioKeyCount; ++i) {
        const ScenarioKey& key = kScenarioKeys[i];
        if (!StartsWithKey(line, key.key)) continue;
        if (ReadNotesOn() && seen[i]) {
            NoteRead(at.file, at.number,
                     std::string(key.key) + " is set again: the game takes this value");
        }
        seen[i] = true;
        std::string value = ValueOf(line);
        switch (key.kind) {
            case ValueKind::kText:
                scenario.*key.text = CutNoted(std::move(value), key.width, key.key, at);
                Echo(reader, key.label, scenario.*key.text);
                break;
            case ValueKind::kNumber: {
                int32_t number = 0;
                const bool converts = ParseWholeNumber(value, number);
                // Only noted here and returned after the loop, so the value is still stored and
                // echoed. "STARTX abc" sets 0 and then ends the reading: settings on later lines,
                // colours included, are not taken.
                if (!converts) go_on = false;
                NoteNumber(key.key, value, converts, number, at);
                scenario.*key.number = Low16(number);
                Echo(reader, key.label, std::to_string(scenario.*key.number));
                break;
            }
            case ValueKind::kColor: {
                bool matched = false;
                // No colour word begins with another, so at most one matches although the loop
                // runs to its end. Without a match the colour keeps its value and the reading goes
                // on, unlike after a bad number.
                for (const ColorWord& color : kColorWords) {
                    if (StartsWithKey(value, color.word)) {
                        scenario.*key.color = color.number;
                        matched = true;
                    }
                }
                if (ReadNotesOn() && !matched) {
                    NoteRead(at.file, at.number,
                             std::string(key.key) + " \"" + value +
                                 "\" is no colour word (WHITE, BLUE, RED, GREEN, MAGENTA): the "
                                 "colour stays as it was");
                }
                break;
            }
            case ValueKind::kWhores:
                break;
        }
    }
    return go_on;
}

// Opens a set-up file read-only, shared with every other node. Returns the
// message of a set-up error, or an empty text.
std::string OpenSetupFile(SetupReader& reader, DosFile& file, std::string_view name,
                          std::string_view open_message) {
    reader.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
    return reader.last_io_result == kDosOk ? std::string() : std::string(open_message);
}

// The keys a playable game needs, in the order of the key tables: without
// DROPFILE, DELDAYS and WHORES the game runs as it should (drop file in the
// game directory, the house closed); every setting of SCENARIO.CTL is used.
constexpr bool kGameConfigKeyNeeded[kGameConfigKeyCount] = {true, true, false, true, true,
                                                            true, true, false, true, false};
// Goes by the index of the table: a key inserted there needs its value at the same place here. An
// initializer left out at the end would compile as false, and the key's absence would not be
// noted.
constexpr bool kScenarioKeyNeeded[kScenarioKeyCount] = {true, true, true, true, true, true, true,
                                                        true, true, true, true, true, true, true};

std::string ReadGameConfigFile(SetupReader& reader, std::string_view file_name,
                               GameConfig& config) {
    // Tested ahead of the open so that a missing file gets a message of its own, apart from one
    // that is there but cannot be opened.
    if (!FileExists(file_name)) {
        reader.last_io_result = kDosFileNotFound;
        return "ERROR: GAME.CFG not found.";
    }
    DosFile file;
    std::string error = OpenSetupFile(reader, file, file_name, "ERROR: Opening GAME.CFG.");
    if (!error.empty()) return error;
    bool seen[kGameConfigKeyCount] = {};
    for (;;) {
        // Built before the read, so that notes carry the line number the file stood at ahead of
        // this line.
        const SettingLine at{file, file.line};
        std::string line = ReadTextLine(file, reader.last_io_result);
        if (reader.last_io_result != kDosOk) {
            // The result of this close is dropped on purpose of the code: last_io_result must
            // still hold the failure of the read when it is reported.
            DosClose(file);
            return "ERROR: Reading GAME.CFG.";
        }
        // A line of blanks is not empty: it matches no key and the reading continues.
        if (line.empty()) break;
        error = HandleConfigLine(reader, config, line, at, seen);
        if (!error.empty()) {
            // The read itself worked, so last_io_result stays kDosOk here. A caller has to look at
            // the message, not the code, to learn that a setting was refused.
            DosClose(file);
            return error;
        }
    }
    // Both notes need the file still open and positioned behind the last line read, so they come
    // before the close.
    NoteUnreadLines(file, "after the empty line that ends the settings");
    NoteMissingKeys(file, kGameConfigKeys, seen, kGameConfigKeyNeeded);
    reader.last_io_result = DosClose(file);
    LocalWrite(reader.door, "\r\n");
    if (reader.last_io_result != kDosOk) return "ERROR: Unable to close GAME.CFG.";
    return std::string();
}

std::string ReadScenarioControlFile(SetupReader& reader, ScenarioConfig& scenario) {
    if (!FileExists(kScenarioControlFile)) {
        reader.last_io_result = kDosFileNotFound;
        return "ERROR: SCENARIO.CTL not found.";
    }
    DosFile file;
    std::string error =
        OpenSetupFile(reader, file, kScenarioControlFile, "ERROR: Opening SCENARIO.CTL.");
    if (!error.empty()) return error;
    bool seen[kScenarioKeyCount] = {};
    bool stopped = false;  // at a start position that does not convert
    for (;;) {
        const SettingLine at{file, file.line};
        std::string line = ReadTextLine(file, reader.last_io_result);
        if (reader.last_io_result != kDosOk) {
            DosClose(file);
            return "ERROR: SCENARIO.CTL corrupt.";
        }
        // Handled before the test for an empty line, which does no harm: an empty line matches no
        // key and the handler returns true.
        if (!HandleScenarioLine(reader, scenario, line, at, seen)) {
            // Not a set-up error: the file is closed as usual and an empty message returned, with
            // the settings not reached left at the values the caller passed in.
            stopped = true;
            break;
        }
        if (line.empty()) break;
    }
    NoteUnreadLines(file, stopped ? "after a start position that is not a number"
                                  : "after the empty line that ends the settings");
    NoteMissingKeys(file, kScenarioKeys, seen, kScenarioKeyNeeded);
    reader.last_io_result = DosClose(file);
    if (reader.last_io_result != kDosOk) return "ERROR: Unable to close SCENARIO.CTL.";
    return std::string();
}

uint16_t StopOnError(DoorSession& door, const SetupRead& read) {
    // Decides by the message, because a refused setting comes with the code kDosOk.
    if (!read.error.empty()) FatalSetupError(door, read.io_result, read.error);
    return read.io_result;
}

}  // namespace

// Each load starts with a fresh SetupReader, so no result code of an earlier file can show up in
// this one's.
SetupRead LoadGameConfig(DoorSession& door, std::string_view file_name, GameConfig& config) {
    SetupReader reader{door};
    std::string error = ReadGameConfigFile(reader, file_name, config);
    return SetupRead{std::move(error), reader.last_io_result};
}

SetupRead LoadScenarioControl(DoorSession& door, ScenarioConfig& scenario) {
    SetupReader reader{door};
    std::string error = ReadScenarioControlFile(reader, scenario);
    return SetupRead{std::move(error), reader.last_io_result};
}

// For callers that cannot go on without the file; LoadGameConfig is the one to use when the
// message is to be handled by the caller.
uint16_t ReadGameConfig(DoorSession& door, std::string_view file_name, GameConfig& config) {
    return StopOnError(door, LoadGameConfig(door, file_name, config));
}

uint16_t ReadScenarioControl(DoorSession& door, ScenarioConfig& scenario) {
    return StopOnError(door, LoadScenarioControl(door, scenario));
}
