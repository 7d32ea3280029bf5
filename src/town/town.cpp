/*
 * Takes a character through a visit to a town, from the town file to the menu loop that calls the
 * establishments. EnterTown opens the file, ReadTownInfo takes its first five lines and
 * ShowTextToBlankLine carries on from the same position, so these two must run in that order. The
 * file is closed before the inn or the menu starts. Reads leave their code in
 * `game.last_io_result`, which the next read overwrites, so it has to be checked in between.
 * `character.town` is set for the length of the visit and cleared on a normal departure.
 */
#include "town/town.h"

#include <string>
#include <utility>
#include <vector>

#include "character/profile.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town_rules.h"

namespace {

// The header uses rows 2 to 6 and leaves the cursor on row 8, so the menu starts just below.
constexpr int kFirstMenuRow = 9;

// Only a to z change; any other byte, including the 0 of a call that must end, passes through as
// it is.
uint8_t UpperCase(uint8_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

// The establishments in menu order with their labels from SCENARIO.CTL.
struct MenuEstablishment {
    // A reference, not a copy: TownMenu recognises one kind by its address, and a copy would have
    // another address.
    const EstablishmentKind& kind;
    // Points into the scenario settings, so an entry must not outlive them.
    const std::string& label;
};

// The brackets are written first, in columns 3 to 5, and the letter is then set into the gap at
// column 4 in its own colour. The text with the brackets ends in a line break, so the cursor has
// to be placed again for the letter and the label.
void DrawTownMenuLine(Game& game, int row, char letter, std::string_view label) {
    DoorGotoXY(game.door, 3, row);
    DoorSetColor(game.door, 0, 1, 7, 0);
    DoorWrite(game.door, "[ ]||");
    DoorGotoXY(game.door, 4, row);
    DoorSetColor(game.door, 0, 0, game.scenario.secondary_color, 0);
    DoorWriteChar(game.door, static_cast<uint8_t>(letter));
    DoorGotoXY(game.door, 7, row);
    WriteShaded(game.door, label, game.scenario.primary_color);
}

// A name line cut to its field; the scenario checker hears of the cut.
std::string ReadPlaceName(Game& game, DosFile& file) {
    // The read advances the line number, so it is saved first for the note.
    const int32_t line = file.line;
    std::string name = ReadTextLine(file, game.last_io_result);
    // The note is only for the checker; the cut below happens either way. A name of 53 characters
    // is noted and loses its last 3, while one of exactly 50 passes whole and unnoted.
    if (ReadNotesOn() && name.size() > kMaxPlaceName) {
        NoteRead(file, line,
                 std::to_string(name.size()) + " characters: the game keeps the first 50");
    }
    return name.substr(0, kMaxPlaceName);
}

// Runs the menu until "Q", the end of the call or `quit`.
void RunTownMenu(Game& game, char digit, const TownInfo& info, const bool& quit) {
    for (;;) {
        // Each pass draws the whole menu again, because the visit before it has used the screen.
        const uint8_t key = TownMenu(game, digit, info);
        switch (key) {
            case 'A':
                VisitArmory(game, digit, quit);
                break;
            case 'W':
                VisitWeaponShop(game, digit, quit);
                break;
            case 'C':
                VisitAlchemyShop(game, digit, quit);
                break;
            case 'M':
                VisitTemple(game, digit, quit);
                break;
            case 'T':
                VisitTransportShop(game, digit, quit);
                break;
            case 'I':
                VisitInn(game, digit, quit);
                break;
            case 'H':
                // The menu hides this line when the setting is off, but the key can still be
                // pressed, so the setting is tested here too.
                if (game.config.whores_enabled) VisitWhoreHouse(game, digit, quit);
                break;
            case 'V':
                ShowProfile(game, true);
                PressAnyKey(game.door, true, game.scenario.primary_color);
                break;
            default:
                break;
        }
        // `quit` is a reference, so a change made during a visit is seen here, before the menu is
        // drawn again.
        if (DoorMustExit(game.door) || quit || key == 'Q') return;
    }
}

}  // namespace

TownInfo ReadTownInfo(Game& game, DosFile& file) {
    TownInfo info;
    // Called after each read, before the next one replaces the code. It reports and does not stop,
    // so the later lines are still read from their own places in the file.
    auto check = [&game] {
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, "Reading Town File.", game.last_io_result);
        }
    };
    info.name = ReadPlaceName(game, file);
    check();
    info.population = ReadLongLine(file, game.last_io_result, &game.line_buffer);
    check();
    info.elevation = ReadLongLine(file, game.last_io_result, &game.line_buffer);
    check();
    info.mayor = ReadPlaceName(game, file);
    check();
    const int32_t alignment_line = file.line;
    info.alignment = ReadIntLine(file, game.last_io_result, &game.line_buffer);
    check();
    NoteAlignment(game, file, alignment_line, info.alignment);
    return info;
}

void NoteAlignment(const Game& game, const DosFile& file, int32_t line, int16_t alignment) {
    if (!ReadNotesOn()) return;
    const RuleTables& rules = game.rules;
    // With 9 rows in the table, an alignment of 12 finds none and is noted with the range "1 to
    // 9".
    if (TableRow(rules.alignments, rules.alignment_count, alignment) != nullptr) return;
    NoteRead(file, line,
             "alignment " + std::to_string(alignment) + " is no row of ALIGNMNT.STS (" +
                 (rules.alignment_count > 0 ? "1 to " + std::to_string(rules.alignment_count)
                                            : std::string("which has none")) +
                 "): the game shows no name");
}

void EnterTown(Game& game, int16_t town_number, const bool& quit) {
    CharacterRecord& character = game.character;
    // Only 1 to 9 name a town (a damaged record may hold anything): the
    // digit would not be one, and the name could hold a wildcard.
    if (town_number < 1 || town_number > 9) {
        // No file operation has failed at this point, so the code reported is 0.
        ReportError(game.door, "Opening Town File.", 0);
        character.town = 0;
        return;
    }
    const char digit = static_cast<char>('0' + town_number);
    const std::string name = game.terrain_directory + "TOWN" + digit + ".TXT";
    if (!FileExists(name)) {
        ReportError(game.door, "Opening Town File.", 0);
        return;
    }
    // Set before the menu runs, so that a call that ends during the visit leaves the town in the
    // record.
    character.town = town_number;
    DoorClearScreen(game.door);

    DosFile file;
    game.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
    if (game.last_io_result != kDosOk) {
        ReportError(game.door, "Opening Town File.", game.last_io_result);
    } else {
        const TownInfo info = ReadTownInfo(game, file);
        if (character.inn_room == 0) {
            ShowTownHeader(game, info);
            ShowTextToBlankLine(game, file);
            PressAnyKey(game.door, true, game.scenario.primary_color);
        }
        // The close comes before VisitInn and the menu, which open files of their own.
        game.last_io_result = DosClose(file);
        if (game.last_io_result != kDosOk) {
            ReportError(game.door, "Closing Town File.", game.last_io_result);
        }
        // VisitInn sets the room to 0 as its first step, so one booked night serves one arrival; a
        // night booked during this visit sets it again for the next town.
        if (character.inn_room != 0) VisitInn(game, digit, quit);
        // The inn may have outlasted the call, so both conditions are tested before the menu is
        // drawn.
        if (!DoorMustExit(game.door) && !quit) RunTownMenu(game, digit, info, quit);
    }
    // A call cut off inside the town comes back to it.
    if (!quit && !DoorMustExit(game.door)) character.town = 0;
}

void ShowTownHeader(Game& game, const TownInfo& info) {
    DoorClearScreen(game.door);
    struct HeaderLine {
        const char* label;
        const char* separator;
        std::string value;
    };
    // Label and separator add up to 12 characters on each line, such as 4 + 8 for Name and 10 + 2
    // for Population, which puts the values in one column.
    const HeaderLine lines[] = {
        {"Name", ":       ", info.name},
        {"Population", ": ", std::to_string(info.population)},
        {"Elevation", ":  ", std::to_string(info.elevation)},
        {"Mayor", ":      ", info.mayor},
        {"Alignment", ":  ", AlignmentName(game.rules, info.alignment)},
    };
    int row = 2;
    for (const HeaderLine& line : lines) {
        DoorGotoXY(game.door, 1, row++);
        WriteLabeledValue(game, line.label, line.separator, line.value);
    }
    // Leaves row 7 blank; the town's description written by EnterTown starts here.
    DoorGotoXY(game.door, 1, 8);
}

uint8_t TownMenu(Game& game, char town_digit, const TownInfo& info) {
    ShowTownHeader(game, info);
    const ScenarioConfig& s = game.scenario;
    const MenuEstablishment establishments[] = {
        {kArmory, s.armory_name},
        {kAlchemyShop, s.medical_shop_name},
        {kInn, s.inn_name},
        {kTemple, s.temple_name},
        {kTransportShop, s.transport_shop_name},
        {kWeaponShop, s.weapon_shop_name},
        {kWhoreHouse, s.whore_house_name},
    };
    int row = kFirstMenuRow;
    for (const MenuEstablishment& e : establishments) {
        // The address is compared, which works because the entry refers to the kind itself.
        if (&e.kind == &kWhoreHouse && !game.config.whores_enabled) continue;
        // `row` advances only for a line that is drawn, so an establishment without a file leaves
        // no gap.
        if (!FileExists(EstablishmentFileName(game, e.kind.key, town_digit, ".TXT"))) continue;
        DrawTownMenuLine(game, row++, e.kind.letter, e.label);
    }
    // Leaves a blank row before the fixed lines. With three establishments on rows 9 to 11, View
    // Character goes to row 13, Quit to 14 and the prompt to 16.
    ++row;
    DrawTownMenuLine(game, row++, 'V', "View Character");
    DrawTownMenuLine(game, row, 'Q', "Quit");
    DoorGotoXY(game.door, 3, row + 2);
    WriteShaded(game.door, "Choice: ", game.scenario.primary_color);
    return UpperCase(DoorReadKey(game.door));
}

bool ReadTextToBlankLine(Game& game, DosFile& file, std::vector<std::string>& lines) {
    lines.clear();
    for (;;) {
        std::string line = ReadTextLine(file, game.last_io_result);
        // Tested before the blank line, so that a failed read is not taken for the end of the
        // text. Lines read earlier stay in `lines`.
        if (game.last_io_result != kDosOk) return false;
        if (line.empty()) return true;
        lines.push_back(std::move(line));
    }
}

void ShowTextToBlankLine(Game& game, DosFile& file) {
    std::vector<std::string> lines;
    // The text is read to its end before any of it is written; after a failure the lines already
    // read are still shown, and the error follows them.
    const bool read = ReadTextToBlankLine(game, file, lines);
    for (const std::string& line : lines)
        DoorWrite(game.door, line + "||");
    if (!read) ReportError(game.door, "Reading Town File.", game.last_io_result);
}

void ShowDescriptionFile(Game& game, const std::string& file_name) {
    DosFile file;
    game.last_io_result = DosOpen(file, file_name, DosShare::kReadDenyNone);
    if (game.last_io_result != kDosOk) return;
    ShowTextToBlankLine(game, file);
    DosClose(file);
}
