// The optional house of the WHORES setting: its persons, the hire, and the
// sickness a hire may bring.
#include <string>
#include <vector>

#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "town/establishment.h"
#include "town/establishments.h"
#include "town/town_rules.h"

namespace {

// Entry i is drawn on row 5 + i, so the first person stands on row 6, clear of the name and
// proprietor on rows 2 and 3.
constexpr int kHouseBaseRow = 5;
constexpr size_t kMaxPersonName = 25;
// On the hire screen the text starts at column 11 (column 3 plus an 8-character label), so 70
// characters end at column 80. A larger limit would run past an 80-column line.
constexpr size_t kMaxPersonDescription = 70;

// The test is for a capital "F" alone: "f" and the '\0' that stands for an empty gender line both
// come out as "Male".
const char* GenderWord(char gender) {
    return gender == 'F' ? "Female" : "Male";
}

// Entries of six lines up to an entry whose first line is empty. An entry
// counts when its age line reads as a number other than 0; a failed read
// ends the list.
std::vector<WhoreEntry> ReadPersons(Game& game, EstablishmentFile& file) {
    // An entry joins the list only after its sixth line, so a read that fails halfway drops that
    // person and returns those already complete.
    std::vector<WhoreEntry> persons;
    while (persons.size() < static_cast<size_t>(kMaxListEntries)) {
        WhoreEntry entry;
        // The line number is taken before the read, because reading moves it on and the notes must
        // name the line the text came from.
        const int32_t first_line = file.file.line;
        if (!ReadEstablishmentLine(game, file, entry.name)) return persons;
        if (entry.name.empty()) {
            NoteUnreadLines(file.file, "after the empty line that ends the list");
            return persons;
        }
        // The note has to come before the cut, since it compares the full text with the limit. A
        // name of 30 characters is noted, then kept as its first 25.
        NoteCutText(file, first_line, entry.name, kMaxPersonName);
        if (entry.name.size() > kMaxPersonName) entry.name.resize(kMaxPersonName);
        const int32_t description_line = file.file.line;
        if (!ReadEstablishmentLine(game, file, entry.description)) return persons;
        NoteCutText(file, description_line, entry.description, kMaxPersonDescription);
        if (entry.description.size() > kMaxPersonDescription) {
            entry.description.resize(kMaxPersonDescription);
        }
        // `ok` reports failed reads, not bad numbers: a cost line that does not convert gives 0
        // and the entry goes on with that cost.
        bool ok = true;
        const int32_t cost_line = file.file.line;
        entry.cost = ReadEstablishmentNumber(game, file, ok);
        if (!ok) return persons;
        NoteNegativePrice(file.file, cost_line, "cost", entry.cost);
        const int32_t rating_line = file.file.line;
        entry.rating = static_cast<int16_t>(ReadEstablishmentNumber(game, file, ok));
        if (!ok) return persons;
        // With the notes off HireMessage is not called here. The note changes nothing in the
        // entry, so a person whose rating has no message is still listed.
        if (ReadNotesOn() && HireMessage(entry.rating)[0] == '\0') {
            NoteRead(file.file, rating_line,
                     "rating " + std::to_string(entry.rating) +
                         " is outside 1 to 100: a hire shows no message");
        }
        std::string gender;
        if (!ReadEstablishmentLine(game, file, gender)) return persons;
        entry.gender = gender.empty() ? '\0' : gender[0];
        const int32_t age_line = file.file.line;
        // The number is cut to 16 bits before the test for 0, so an age line of 65536 becomes 0
        // and drops the person just as "0" or a word does.
        entry.age = static_cast<int16_t>(ReadEstablishmentNumber(game, file, ok));
        if (!ok) return persons;
        // This test waits until all six lines are read, which leaves the file at the next person's
        // name. Dropping the entry any earlier would make its remaining lines be taken for a new
        // person.
        if (entry.age != 0) {
            persons.push_back(entry);
        } else if (ReadNotesOn()) {
            NoteRead(file.file, age_line,
                     "age 0: " + entry.name + " (from line " + std::to_string(first_line) +
                         ") is not listed");
        }
    }
    // Reached only when the list is full; persons dropped for age 0 do not count towards that. The
    // 16 is written out in the text, so it must change together with kMaxListEntries.
    NoteUnreadLines(file.file, "after the 16 persons a list holds");
    return persons;
}

// The name goes where the cursor already stands, at column 7 after the choice box. Its label takes
// 6 columns, so a 25-character name fills columns 13 to 37 and stays clear of "Age: " at column
// 40. "Female" ends at column 63, before the rating at 67.
void DrawPerson(Game& game, const WhoreEntry& person, int row) {
    const int primary = game.scenario.primary_color;
    WriteShaded(game.door, "Name: ", primary);
    WriteShaded(game.door, person.name, primary);
    DoorGotoXY(game.door, 40, row);
    WriteShaded(game.door, "Age: ", primary);
    WriteShaded(game.door, std::to_string(person.age), primary);
    DoorGotoXY(game.door, 50, row);
    WriteShaded(game.door, "Gender: ", primary);
    WriteShaded(game.door, GenderWord(person.gender), primary);
    DoorGotoXY(game.door, 67, row);
    WriteShaded(game.door, "Rating: ", primary);
    WriteShaded(game.door, std::to_string(person.rating), primary);
}

}  // namespace

bool ReadHouseFile(Game& game, char town_digit, HouseFile& house) {
    EstablishmentFile file;
    const std::string name = EstablishmentFileName(game, kWhoreHouse.key, town_digit, ".TXT");
    if (!OpenEstablishmentFile(game, name, kWhoreHouse.file_word, file)) return false;
    house.header = ReadEstablishmentHeader(game, file);
    // Empties a HouseFile that is used again, so an unreadable header cannot leave the persons of
    // an earlier reading in it.
    house.persons.clear();
    if (house.header.list_readable) house.persons = ReadPersons(game, file);
    // The file is closed on this path whatever failed in the header or the list. A failed read
    // therefore still gives true, with a shorter or empty list; only opening and closing decide
    // the result.
    return CloseEstablishmentFile(game, file);
}

void VisitWhoreHouse(Game& game, char town_digit, bool ended) {
    // The setting is tested here because ReadHouseFile does not look at it.
    if (!game.config.whores_enabled) return;
    HouseFile house;
    if (!ReadHouseFile(game, town_digit, house)) return;
    // The lambdas below capture these references, which point into `house`. That works because
    // `house` lives until RunEstablishmentList has returned; the lambdas must not be kept any
    // longer.
    const EstablishmentHeader& header = house.header;
    const std::vector<WhoreEntry>& persons = house.persons;

    auto draw_header = [&game, &header] {
        DrawEstablishmentHeader(game, header.name, header.proprietor);
    };
    ShowEstablishmentDescription(
        game, EstablishmentFileName(game, kWhoreHouse.key, town_digit, ".DSC"), draw_header);

    EstablishmentList list;
    list.base_row = kHouseBaseRow;
    list.count = static_cast<int>(persons.size());
    list.draw_header = draw_header;
    list.draw_entry = [&game, &persons](int index, int row) {
        DrawPerson(game, persons[static_cast<size_t>(index - 1)], row);
    };
    RunEstablishmentList(game, ended, list, [&game, &persons](uint8_t key) {
        // 0 means the key chose no person and nothing happens. Entries count from 1 and the vector
        // from 0, hence the - 1 here and in draw_entry.
        if (const int entry = ChosenEntry(key, static_cast<int>(persons.size())); entry != 0) {
            HireWhore(game, persons[static_cast<size_t>(entry - 1)]);
        }
    });
}

void HireWhore(Game& game, const WhoreEntry& entry) {
    const int primary = game.scenario.primary_color;
    CharacterRecord& character = game.character;
    DoorClearScreen(game.door);
    // The labels carry their own blanks up to 8 characters, so WriteDetailRow adds none and the
    // values line up at column 11. Six rows from row 2 end on row 7, above the question on row 9.
    const std::string rows[][2] = {
        {"Name:   ", entry.name},
        {"Desc:   ", entry.description},
        {"Cost:   ", std::to_string(entry.cost)},
        {"Rating: ", std::to_string(entry.rating)},
        {"Age:    ", std::to_string(entry.age)},
        {"Gender: ", GenderWord(entry.gender)},
    };
    int row = 2;
    for (const auto& [label, value] : rows) {
        WriteDetailRow(game, 3, row++, label, 0, value);
    }
    DoorGotoXY(game.door, 3, 9);
    WriteShaded(game.door, "Hire this whore", primary);
    if (!AskEstablishmentYesNo(game, 'N')) return;
    DoorWrite(game.door, "||||  ");
    // This adds a word to the screen and nothing more: the ailment is not touched, and the hire
    // goes on to the payment, which may still be refused.
    if (entry.gender == character.gender) {
        WriteShaded(game.door, "Sick!", primary);
        DoorWrite(game.door, "||  ");
    }
    // Payment comes before the message and the draw for a sickness, so a refused hire returns
    // without either.
    if (const Purchase paid = Pay(character.gold, entry.cost); paid != Purchase::kBought) {
        ShowShopMessage(game, PriceRefusal(paid));
        return;
    }
    WriteShaded(game.door, HireMessage(entry.rating), primary);
    // The draw takes its random numbers through the lambda, and a result of 0 means no sickness.
    const int16_t sickness =
        DrawSickness(game.rules, entry.rating, [&game](int n) { return RandomInt(game, n); });
    if (sickness != 0) {
        // The character has one ailment field, so a new sickness replaces an earlier one, while a
        // draw of 0 leaves the earlier one in place.
        character.ailment = sickness;
        DoorWrite(game.door, "||||  ");
        WriteShaded(game.door, "You have contracted ", primary);
        WriteShaded(game.door, AilmentName(game.rules, sickness), primary);
        WriteShaded(game.door, " from this whore.", primary);
    }
    PressAnyKey(game.door, true, primary);
}
