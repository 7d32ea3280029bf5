// The temple: healings of the ailment table, performed on the spot.
#include <algorithm>
#include <string>
#include <vector>

#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town.h"
#include "town/town_rules.h"

namespace {

// One row lower than the house's list, because this header also fills row 4 with the alignment.
// The first healing stands on row 7.
constexpr int kTempleBaseRow = 6;
// The header's values start in one column, as in the town's header and the
// other establishments'.
constexpr size_t kHeaderValueColumn = 13;

void WriteHeaderRow(Game& game, int row, std::string_view label, std::string_view value) {
    DoorGotoXY(game.door, 1, row);
    // ":" and the blanks up to the value's column (at least one blank).
    std::string separator(std::max<size_t>(kHeaderValueColumn - 1, label.size() + 2) - label.size(),
                          ' ');
    // "Name" gives max(12, 6) - 4 = 8 characters, a colon and 7 blanks; "Priestess" gives 12 - 9 =
    // 3. Both put the value at column 13. The label.size() + 2 keeps the length at 2 or more, so
    // this index exists and the unsigned subtraction cannot wrap for a label longer than 12.
    separator[0] = ':';
    WriteLabeledValue(game, label, separator, value);
}

void DrawTempleHeader(Game& game, const TempleFile& temple) {
    WriteHeaderRow(game, 2, "Name", temple.name);
    WriteHeaderRow(game, 3, temple.priestess ? "Priestess" : "Priest", temple.priest);
    WriteHeaderRow(game, 4, "Alignment", AlignmentName(game.rules, temple.alignment));
}

}  // namespace

bool ReadTempleFile(Game& game, char town_digit, TempleFile& temple) {
    EstablishmentFile file;
    const std::string name = EstablishmentFileName(game, kTemple.key, town_digit, ".TXT");
    if (!OpenEstablishmentFile(game, name, kTemple.file_word, file)) return false;
    temple.name = ReadEstablishmentText(game, file, kMaxPlaceName);
    temple.priest = ReadEstablishmentText(game, file, kMaxPlaceName);
    // Only the first character of the gender line counts; an empty line
    // makes a priest and leaves the alignment line where it is.
    std::string gender;
    ReadEstablishmentLine(game, file, gender);
    temple.priestess = !gender.empty() && gender[0] == 'F';
    bool ok = true;
    const int32_t alignment_line = file.file.line;
    temple.alignment = static_cast<int16_t>(ReadEstablishmentNumber(game, file, ok));
    NoteAlignment(game, file.file, alignment_line, temple.alignment);
    const RuleTables& rules = game.rules;
    // Codes that are not rows of the ailment table are dropped while reading, so the list screen
    // numbers just the remaining ones and leaves no gaps between its letters.
    temple.healings = ReadEstablishmentCodes(
        game, file, kMaxListEntries, [&rules](int16_t k) { return IsAilmentRow(rules, k); },
        "a row number of AILMENT.STS");
    return CloseEstablishmentFile(game, file);
}

void VisitTemple(Game& game, char town_digit, bool ended) {
    TempleFile temple;
    if (!ReadTempleFile(game, town_digit, temple)) return;
    // The lambdas below reach `temple` through references, so it has to outlive the list loop, as
    // it does here.
    const std::vector<int16_t>& healings = temple.healings;

    auto draw_header = [&game, &temple] { DrawTempleHeader(game, temple); };
    ShowEstablishmentDescription(game, EstablishmentFileName(game, kTemple.key, town_digit, ".DSC"),
                                 draw_header);
    // Tested after the description, so a temple whose file names no valid healing still shows its
    // text before the visit ends.
    if (healings.empty()) return;  // only the description

    EstablishmentList list;
    list.base_row = kTempleBaseRow;
    list.count = static_cast<int>(healings.size());
    list.draw_header = draw_header;
    // The row is not needed: the cursor already stands at column 7 of the entry's row, and the
    // label is a single run of text such as a remedy, " of " and an ailment.
    list.draw_entry = [&game, &healings](int index, int) {
        const AilmentEntry* ailment = TableRow(game.rules.ailments, game.rules.ailment_count,
                                               healings[static_cast<size_t>(index - 1)]);
        if (ailment == nullptr) return;
        WriteShaded(game.door, ailment->remedy_name, game.scenario.primary_color);
        DoorWrite(game.door, " of ");
        WriteShaded(game.door, ailment->name, game.scenario.primary_color);
    };
    RunEstablishmentList(game, ended, list, [&game, &healings](uint8_t key) {
        // A key that chooses no healing gives 0 and is passed over. Otherwise the ailment's row
        // number is handed on, not its place in the list.
        if (const int entry = ChosenEntry(key, static_cast<int>(healings.size())); entry != 0) {
            PerformHealing(game, healings[static_cast<size_t>(entry - 1)]);
        }
    });
}

void PerformHealing(Game& game, int16_t ailment_number) {
    DoorClearScreen(game.door);
    // The row is looked up again by its number, so name, remedy and cost come from the rule table;
    // the temple's file cannot set a price of its own.
    const AilmentEntry* ailment =
        TableRow(game.rules.ailments, game.rules.ailment_count, ailment_number);
    if (ailment == nullptr) return;  // lists hold only rows of the table
    // Label and blanks add up to 9 characters in each of the three rows (8 + 1, 6 + 3, 5 + 4),
    // which lines the values up at column 11. A changed label needs its count of blanks changed
    // too.
    WriteDetailRow(game, 2, 3, "Healing:", 1, ailment->remedy_name);
    WriteDetailRow(game, 2, 4, "Cures:", 3, ailment->name);
    WriteDetailRow(game, 2, 5, "Cost:", 4, std::to_string(ailment->cure_cost));
    DoorGotoXY(game.door, 2, 7);
    WriteShaded(game.door, "Perform this healing", game.scenario.primary_color);
    // "No" is the default, and it is also the answer when the call ends during the question, so
    // PerformCure runs only after a clear yes.
    if (!AskEstablishmentYesNo(game, 'N')) return;
    const Purchase result = PerformCure(game.character, ailment_number, ailment->cure_cost);
    // A healing that was paid for goes back to the list at once, with no message or key wait. Only
    // a refusal is explained, on row 9 below the question.
    if (result == Purchase::kBought) return;
    DoorGotoXY(game.door, 2, 9);
    ShowShopMessage(game, PriceRefusal(result));
}
