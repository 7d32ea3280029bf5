/*
 * Draws the profile screen at fixed positions and raises a character's rank as experience grows.
 * ShowProfile writes the labels, then the colons, then one value per row from row 3, so the order
 * of its values must follow the rows of both label tables. Codes in the character record become
 * names through the rule tables, and a code without a row leaves its name blank instead of
 * stopping the screen. The inventory is an optional right-hand part that also reads relic names
 * from files. Advancement changes the character in memory only; saving it is up to the caller.
 */
#include "character/profile.h"

#include <array>
#include <string>

#include "character/character_record.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

constexpr int kValueColumn = 17;
constexpr int kHealingUnitCode = 255;
constexpr int kMaxRemedyCode = 25;
constexpr int kRelicColumn = 42;
// Room for 64 characters, but from column 42 only 39 fit before the edge:
// a longer name would wrap into the next row's left side.
constexpr size_t kRelicNameRoom = 80 - kRelicColumn + 1;
constexpr int kLastScreenRow = 25;
constexpr int kHealthRow = 17;

// The number of rows a table really holds, whatever its count says.
template <typename Row, size_t N>
int RowCount(const std::array<Row, N>& /*rows*/, int count) {
    if (count < 0) return 0;
    return count > static_cast<int>(N) ? static_cast<int>(N) : count;
}

// Armour and weapon codes below 200 are a type code plus a bonus in the
// last digit; special items from 200 on are matched whole.
template <typename Row, size_t N>
std::string EquipmentName(const std::array<Row, N>& rows, int count, int code) {
    const bool has_bonus_digit = code < 200;
    // Integer division drops the last digit: code 37 gives type 30 and bonus 7, shown as "+7 "
    // before the name. Code 205 stays 205 and has no bonus.
    const int type_code = has_bonus_digit ? code / 10 * 10 : code;
    const int bonus = has_bonus_digit ? code % 10 : 0;
    std::string text;
    for (int i = 0; i < RowCount(rows, count); ++i) {
        if (rows[i].code != type_code) continue;
        if (bonus != 0) {
            text += '+';
            text += std::to_string(bonus);
            text += ' ';
        }
        text += rows[i].name;
    }
    return text;
}

std::string HealthText(const Game& game) {
    const int ailment = game.character.ailment;
    if (ailment == 0) return "Healthy";
    // The stored ailment selects the row, and the code within that row selects the wording. Zero
    // means healthy and is handled before the lookup.
    const AilmentEntry* row = TableRow(game.rules.ailments, game.rules.ailment_count, ailment);
    if (row == nullptr) return "";
    switch (row->code) {
        case 1:
            return "Poisoned with " + row->name;
        case 2:
            return "Sick from " + row->name;
        case 3:
            return "Cursed with " + row->name;
        default:
            return "";
    }
}

std::string LevelText(const Game& game) {
    const int level = game.character.level;
    std::string text = std::to_string(level) + " / ";
    // A level below 1 gets a fixed title, as in "0 / Loser". A higher level without a table row
    // shows just the number and the slash.
    if (level < 1) return text + "Loser";
    const ExperienceLevel* row =
        TableRow(game.rules.experience_levels, game.rules.experience_level_count, level);
    return row != nullptr ? text + row->title : text;
}

// The first line of a relic's description file, reduced to what the screen
// can show: printable bytes only, no "||" line break, cut at the screen's edge.
std::string RelicName(Game& game, const std::string& name) {
    // An empty result stands for a missing file, a failed open and a line with nothing to show;
    // ShowInventory skips the relic in all three cases.
    if (!FileExists(name)) return "";
    DosFile file;
    const uint16_t result = DosOpen(file, name, DosShare::kReadDenyNone);
    game.last_io_result = result;
    if (result != kDosOk) return "";
    const std::string line = ReadTextLine(file, game.last_io_result);
    DosClose(file);
    std::string shown;
    for (const char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        // The test needs the unsigned value: where char is signed, bytes above 127 would be
        // negative and be dropped as control characters.
        if (byte < 32 || byte == 127) continue;
        // DoorWrite takes "||" as a line break, so a run of bars shrinks to one: "A||B" becomes
        // "A|B". Comparing with the text kept so far also catches two bars that had a control byte
        // between them.
        if (ch == '|' && !shown.empty() && shown.back() == '|') continue;
        shown += ch;
        if (shown.size() == kRelicNameRoom) break;
    }
    return shown;
}

void ShowInventory(Game& game) {
    DoorSession& door = game.door;
    const CharacterRecord& c = game.character;

    int healing_units = 0;
    // Indexed by the remedy code itself, so entry 0 stays unused. The range test in the loop keeps
    // other item codes from indexing outside the array.
    std::array<int, kMaxRemedyCode + 1> remedies{};
    for (const int16_t item : c.inventory) {
        if (item == kHealingUnitCode) {
            ++healing_units;
        } else if (item >= 1 && item <= kMaxRemedyCode) {
            ++remedies[item];
        }
    }

    DoorGotoXY(door, 40, 3);
    WriteShaded(game.door, "Inventory", game.scenario.primary_color);
    DoorSetColor(door, 0, 0, game.scenario.secondary_color, 0);
    DoorWrite(door, ": ");
    DoorSetColor(door, 0, 1, 7, 0);

    int row = 5;
    // Uses and advances the shared `row`, so the relics further down start below however many
    // items were listed.
    auto list_item = [&](int count, const std::string& name) {
        DoorGotoXY(door, 42, row);
        DoorWrite(door, std::to_string(count) + " " + name + (count > 1 ? "s" : ""));
        ++row;
    };
    if (healing_units > 0) list_item(healing_units, game.scenario.healing_unit_name);
    for (int code = 1; code <= kMaxRemedyCode; ++code) {
        if (remedies[code] == 0) continue;
        const AilmentEntry* ailment = TableRow(game.rules.ailments, game.rules.ailment_count, code);
        // A remedy code without a table row still gets its line, with the count but no name.
        list_item(remedies[code], ailment != nullptr ? ailment->remedy_name : std::string());
    }

    auto advance = [&] {
        ++row;
        // The health text can be long enough to reach the relic column when there is an ailment,
        // so the list then jumps from row 16 to row 18.
        if (row == kHealthRow && c.ailment != 0) ++row;
    };
    // Leaves a blank row between items and relics: two items fill rows 5 and 6, and the first
    // relic goes to row 8.
    advance();

    // The relic directory is named by one digit; other terrain numbers have none.
    if (c.terrain < 0 || c.terrain > 9) return;
    // In terrain 3 the first relic's name comes from "TERRAIN3\I.A", the second from
    // "TERRAIN3\I.B".
    const std::string directory = "TERRAIN" + std::string(1, static_cast<char>('0' + c.terrain));
    for (size_t i = 0; i < c.relics_found.size(); ++i) {
        if (c.relics_found[i] == ' ') continue;
        // Checked before the file is read; later relics would fall below the screen as well, so
        // the loop ends.
        if (row > kLastScreenRow) break;
        const char letter = static_cast<char>('A' + i);
        const std::string name = RelicName(game, directory + "\\I." + std::string(1, letter));
        // The row is not advanced here, so a relic without a name leaves no gap.
        if (name.empty()) continue;
        DoorGotoXY(door, kRelicColumn, row);
        WriteShaded(game.door, name, game.scenario.primary_color);
        advance();
    }
}

}  // namespace

void ShowProfile(Game& game, bool with_inventory) {
    DoorSession& door = game.door;
    const CharacterRecord& c = game.character;
    const RuleTables& rules = game.rules;
    const int primary = game.scenario.primary_color;
    const int secondary = game.scenario.secondary_color;

    DoorClearScreen(door);
    DoorWrite(door, std::string(30, ' '));
    WriteShaded(game.door, "Character", primary);
    WriteShaded(game.door, " Profile", primary);
    DoorSetColor(door, 0, 0, secondary, 0);

    struct FlowLabel {
        int blanks;
        const char* text;
    };
    // The blanks right-align the labels: blanks plus text come to 14 columns in each entry, which
    // leaves column 15 for the colon.
    constexpr FlowLabel kFlowLabels[] = {
        {8, "User #"}, {10, "Name"},      {8, "Gender"},     {5, "Alignment"},
        {9, "Level"},  {4, "Experience"}, {4, "Hit Points"}, {10, "Gold"},
    };
    // This break moves from the title to row 2, and the one before each label then puts the labels
    // on rows 3 to 10.
    DoorWrite(door, "||");
    for (const FlowLabel& label : kFlowLabels) {
        DoorWrite(door, "||" + std::string(label.blanks, ' '));
        WriteShaded(game.door, label.text, primary);
    }
    struct PlacedLabel {
        int column;
        int row;
        const char* text;
    };
    // Continues the first table on rows 11 to 17. The starting columns are chosen so that each
    // label ends in column 14, like those above.
    constexpr PlacedLabel kPlacedLabels[] = {
        {7, 11, "Strength"}, {6, 12, "Dexterity"}, {3, 13, "Constitution"}, {4, 14, "Disarm Trap"},
        {10, 15, "Armor"},   {9, 16, "Weapon"},    {9, 17, "Health"},
    };
    for (const PlacedLabel& label : kPlacedLabels) {
        DoorGotoXY(door, label.column, label.row);
        WriteShaded(game.door, label.text, primary);
    }

    DoorSetColor(door, 0, 0, secondary, 0);
    for (int row = 3; row <= 17; ++row) {
        DoorGotoXY(door, 15, row);
        DoorWrite(door, ": ");
    }

    const AlignmentEntry* alignment =
        TableRow(rules.alignments, rules.alignment_count, c.alignment);
    // One value for each row from 3 to 17, in label order: the slot number goes to row 3, strength
    // to row 11 and health to row 17. A value added or moved here needs the same change in the
    // labels and the colon loop.
    const std::string values[] = {
        std::to_string(game.current_slot),
        FieldText(c.character_name),
        c.gender == 'M' ? "Male" : "Female",
        alignment != nullptr ? alignment->name : std::string(),
        LevelText(game),
        std::to_string(c.experience),
        std::to_string(c.hit_points) + "/" + std::to_string(c.max_hit_points),
        std::to_string(c.gold),
        std::to_string(c.strength),
        std::to_string(c.dexterity),
        std::to_string(c.constitution),
        std::to_string(c.disarm_trap) + "%",
        EquipmentName(rules.armor_types, rules.armor_type_count, c.armor),
        EquipmentName(rules.weapon_types, rules.weapon_type_count, c.weapon),
        HealthText(game),
    };
    int row = 3;
    for (const std::string& value : values) {
        DoorGotoXY(door, kValueColumn, row++);
        WriteShaded(game.door, value, primary);
    }

    if (with_inventory) ShowInventory(game);
    DoorGotoXY(door, 1, with_inventory ? 21 : 14);
}

void CheckAdvancement(Game& game, int16_t message_row) {
    DoorSession& door = game.door;
    CharacterRecord& c = game.character;
    const RuleTables& rules = game.rules;
    const int rows = RowCount(rules.experience_levels, rules.experience_level_count);
    // Runs from the lowest rank up, so a character who passed several thresholds gains each rank
    // in turn, with its own roll, message and key press. From level 2, with the thresholds of
    // ranks 3 and 4 both passed, hit points are raised twice.
    for (int i = 1; i <= rows; ++i) {
        const ExperienceLevel& level = rules.experience_levels[i - 1];
        // Experience must exceed the threshold; being equal to it is not enough. The level test
        // keeps ranks already held from being granted again.
        if (!(level.threshold < c.experience && c.level < i)) continue;
        c.level = static_cast<int16_t>(i);
        const int gain = RandomInt(game, 6) + 1;
        // The limit is tested before adding, because the sum might not fit in 16 bits: 32765 with
        // a gain of 5 is above 32762 and becomes 32767.
        c.max_hit_points =
            static_cast<int16_t>(c.max_hit_points > 32767 - gain ? 32767 : c.max_hit_points + gain);
        c.hit_points =
            static_cast<int16_t>(c.hit_points > 32767 - gain ? 32767 : c.hit_points + gain);
        DoorGotoXY(door, 1, message_row);
        DoorClearToEol(door);
        DoorWrite(door, "You have attained the rank of " + level.title + ".");
        // The key prompt goes on the row above the message, so message_row has to be at least 2.
        DoorGotoXY(door, 1, message_row - 1);
        PressAnyKey(game.door, false, game.scenario.primary_color);
        DoorGotoXY(door, 1, message_row + 1);
        DoorClearToEol(door);
    }
}
