// The inn: a night booked here brings the character into an inn at the next
// entry into any town.
#include <string>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town.h"
#include "town/town_rules.h"

namespace {

constexpr int kStayRow = 7;
constexpr int kQuitRow = 9;

using InnInfo = InnHeader;

// Each separator brings its label to 12 characters (7 + 5 for "Quality", 4 + 8 for "Cost"), so the
// values start at column 13 like those of the header.
void DrawInnScreen(Game& game, const InnInfo& inn) {
    DoorClearScreen(game.door);
    DrawEstablishmentHeader(game, inn.header.name, inn.header.proprietor);
    DoorGotoXY(game.door, 1, 4);
    WriteLabeledValue(game, "Quality", ":    ", std::to_string(inn.quality));
    DoorGotoXY(game.door, 1, 5);
    WriteLabeledValue(game, "Cost", ":       ", std::to_string(inn.cost));
    DrawChoiceLine(game, kStayRow, 'S', "Stay for Night");
    DrawChoiceLine(game, kQuitRow, 'Q', "Quit");
}

// "S": true when a night was booked.
bool StayForNight(Game& game, const InnInfo& inn) {
    const int primary = game.scenario.primary_color;
    DoorWrite(game.door, "||||");
    WriteShaded(game.door, "Stay for the night", primary);
    if (!AskEstablishmentYesNo(game, 'Y')) return false;
    // A refused payment returns false like a "no", which keeps the visitor at the inn's menu to
    // choose again.
    const Purchase booked = BookNight(game.character, inn.cost, inn.quality);
    DoorWrite(game.door, "||||");
    ShowShopMessage(game, booked == Purchase::kBought ? "Enjoy your stay." : PriceRefusal(booked));
    return booked == Purchase::kBought;
}

}  // namespace

std::string InnFileName(const Game& game, char town_digit) {
    // The menu looks for "INN" + digit, the inn opens "Inn" + digit: file
    // names match without regard to case, so both name one file.
    return EstablishmentFileName(game, "Inn", town_digit, ".TXT");
}

InnHeader ReadInnHeader(Game& game, EstablishmentFile& file) {
    InnHeader inn;
    // Every line is read, whatever failed before it.
    inn.header.name = ReadEstablishmentText(game, file, kMaxPlaceName);
    inn.header.proprietor = ReadEstablishmentText(game, file, kMaxPlaceName);
    bool ok = true;
    const int32_t quality_line = file.file.line;
    inn.quality = static_cast<int16_t>(ReadEstablishmentNumber(game, file, ok));
    const int32_t cost_line = file.file.line;
    // The cost is cut to 16 bits before it is checked, so the check sees what the visit will
    // charge: a line of 40000 arrives as -25536.
    inn.cost = static_cast<int16_t>(ReadEstablishmentNumber(game, file, ok));
    NoteNegativePrice(file.file, cost_line, "cost", inn.cost);
    if (ReadNotesOn() && inn.quality == 0) {
        NoteRead(file.file, quality_line, "quality 0: a night here is paid for but books nothing");
    }
    return inn;
}

void VisitInn(Game& game, char town_digit, bool ended) {
    // Cleared before the file is opened, so an earlier booking is gone even when this town has no
    // inn file or the visitor quits without staying.
    game.character.inn_room = 0;
    const std::string name = InnFileName(game, town_digit);
    EstablishmentFile file;
    if (!OpenEstablishmentFile(game, name, kInn.file_word, file)) return;
    const InnInfo inn = ReadInnHeader(game, file);

    DoorClearScreen(game.door);
    DrawEstablishmentHeader(game, inn.header.name, inn.header.proprietor);
    DoorWrite(game.door, "||||");
    // The description follows the four header lines in the same file, so it must be shown after
    // ReadInnHeader and before the close. The menu below needs only the values held in `inn`.
    ShowTextToBlankLine(game, file.file);
    PressAnyKey(game.door, true, game.scenario.primary_color);
    if (!CloseEstablishmentFile(game, file)) return;

    bool booked = false;
    uint8_t key = 0;
    // The menu is shown once even when `ended` is already true, and a stay can be booked in that
    // pass. Keys other than "S" and "Q" just draw it again, and a booked night ends the visit
    // without a "Q".
    do {
        DrawInnScreen(game, inn);
        key = ReadEstablishmentChoice(game, kQuitRow);
        if (key == 'S') booked = StayForNight(game, inn);
    } while (!booked && key != 'Q' && !DoorMustExit(game.door) && !ended);
}
