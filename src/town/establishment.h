// What every establishment of a town shares: its file names, the reading
// of its file with the error boxes that name it, the header, the
// description screen, the list screen with letter choices and the quit line.
// Each establishment adds its own lines, list, actions and rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

struct Game;

// The establishments in town-menu order: the menu letter, the key of the
// file names and the word of the error boxes ("Opening " + word).
struct EstablishmentKind {
    char letter;
    std::string_view key;
    std::string_view file_word;
};

inline constexpr EstablishmentKind kArmory{'A', "ASHOP", "Armory File."};
inline constexpr EstablishmentKind kAlchemyShop{'C', "ALCHEMY", "Alchemy File."};
inline constexpr EstablishmentKind kInn{'I', "INN", "Inn File."};
inline constexpr EstablishmentKind kTemple{'M', "TEMPLE", "Temple File."};
inline constexpr EstablishmentKind kTransportShop{'T', "TSHOP", "Transportation Shop File."};
inline constexpr EstablishmentKind kWeaponShop{'W', "WSHOP", "Weapon Shop File."};
inline constexpr EstablishmentKind kWhoreHouse{'H', "WHORES", "Whore House File."};

// terrain_directory + key + town digit + extension (".TXT" or ".DSC").
std::string EstablishmentFileName(const Game& game, std::string_view key, char town_digit,
                                  std::string_view extension);

// An establishment's open file and the word its error boxes name it by.
struct EstablishmentFile {
    DosFile file;
    std::string_view word;
};

// Steps 1 and 2: false (silently) when the file is missing, false after an
// error box when it cannot be opened.
bool OpenEstablishmentFile(Game& game, const std::string& name, std::string_view word,
                           EstablishmentFile& file);
// One line of text; a failed read shows "Reading " + word and gives false.
bool ReadEstablishmentLine(Game& game, EstablishmentFile& file, std::string& line);
// Text cut to `length`.
std::string ReadEstablishmentText(Game& game, EstablishmentFile& file, size_t length);
// For the scenario checker: a text of line `line_number` longer than its field.
void NoteCutText(const EstablishmentFile& file, int32_t line_number, const std::string& text,
                 size_t length);
// A line as a whole number (0 when it does not convert); `ok` false after a failed read.
int32_t ReadEstablishmentNumber(Game& game, EstablishmentFile& file, bool& ok);
// False after the error box "Closing " + word.
bool CloseEstablishmentFile(Game& game, EstablishmentFile& file);

// The two common header lines.
struct EstablishmentHeader {
    std::string name;
    std::string proprietor;
    bool list_readable = true;  // false when the proprietor's line failed
};
EstablishmentHeader ReadEstablishmentHeader(Game& game, EstablishmentFile& file);

// Notes for the scenario checker: a list line that names nothing, and the
// lines after a list.
void NoteDroppedEntry(const EstablishmentFile& file, int32_t line_number, const std::string& line,
                      std::string_view entries);
void NoteUnreadList(EstablishmentFile& file, bool ended_by_empty_line, size_t max_entries);

// Reads the item list: one entry a line up to an empty line or the end of
// the file, at most `max_entries` (further lines are not read). `parse`
// turns a line into an entry and returns false for a line that must be
// dropped. A failed read ends the list. `entries` says what the lines must
// name ("a weapon code of WEAPON.STS"), for the scenario checker's notes.
template <typename Entry>
std::vector<Entry> ReadEstablishmentList(
    Game& game, EstablishmentFile& file, size_t max_entries,
    const std::function<bool(const std::string& line, Entry& entry)>& parse,
    std::string_view entries) {
    std::vector<Entry> list;
    bool ended = false;
    while (list.size() < max_entries) {
        const int32_t line_number = file.file.line;
        std::string line;
        if (!ReadEstablishmentLine(game, file, line)) return list;
        if (line.empty()) {
            ended = true;
            break;
        }
        Entry entry{};
        if (parse(line, entry)) {
            list.push_back(entry);
        } else {
            NoteDroppedEntry(file, line_number, line, entries);
        }
    }
    NoteUnreadList(file, ended, max_entries);
    return list;
}
// The list of numbers most establishments have: a line's whole number
// (16 bits, as ReadIntLine keeps it), kept when `keep` accepts it.
std::vector<int16_t> ReadEstablishmentCodes(Game& game, EstablishmentFile& file, size_t max_entries,
                                            const std::function<bool(int16_t)>& keep,
                                            std::string_view entries);
// ---- Screens ----

// "Name" and "Proprietor" on rows 2 and 3, values from column 13.
void DrawEstablishmentHeader(Game& game, std::string_view name, std::string_view proprietor);
// A label with WriteShaded, a separator in the secondary colour, a value with WriteShaded.
void WriteLabeledValue(Game& game, std::string_view label, std::string_view separator,
                       std::string_view value);
// A detail-screen row at (column, row): the label and the value shaded,
// the blanks between them plain.
void WriteDetailRow(Game& game, int column, int row, std::string_view label, int blanks,
                    std::string_view value);
// "[ ]" at column 3 in bright white and the letter at column 4 in the
// secondary colour; the cursor is left at column 7.
void DrawChoiceBox(Game& game, int row, char letter);
// A choice line: the box and letter, the label shaded at column 7.
void DrawChoiceLine(Game& game, int row, char letter, std::string_view label);

// When the description file exists: a cleared screen, the header, the
// description and a key wait.
void ShowEstablishmentDescription(Game& game, const std::string& description_name,
                                  const std::function<void()>& draw_header);

// Writes "  Choice: " two rows below the quit line (where "||||" after it
// would put it), on row 25 at the lowest so that a full list never scrolls
// the screen, and reads a key in upper case.
uint8_t ReadEstablishmentChoice(Game& game, int quit_row);
// A yes/no question; a call that ends while it waits answers no, so a
// hang-up never buys anything.
bool AskEstablishmentYesNo(Game& game, char default_answer);
// A message after a choice ("Sorry, not enough money."): shaded, then the key wait.
void ShowShopMessage(Game& game, std::string_view message);

// The list screen of an establishment.
struct EstablishmentList {
    int base_row = 5;  // entry i is on row base_row + i
    int count = 0;
    std::function<void()> draw_header;
    // Writes the label of entry `index` (from 1); the cursor is at column 7 of `row`.
    std::function<void(int index, int row)> draw_entry;
    // Extra choices after the list (for example "X", "Sell Weapon").
    struct Extra {
        char letter;
        std::string label;
    };
    std::vector<Extra> extras;
};

// The list loop: draws the screen, reads a choice, runs `act` with it, and
// repeats until "Q", the end of the call or `ended`.
void RunEstablishmentList(Game& game, bool ended, const EstablishmentList& list,
                          const std::function<void(uint8_t key)>& act);

// The entry (from 1) a key chooses, or 0.
int ChosenEntry(uint8_t key, int count);
