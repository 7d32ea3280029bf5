/*
 * Reads the text files of a town's establishments and runs their list screens. A file is opened,
 * read line by line and closed; opening, reading and closing leave their status in
 * game.last_io_result, and a failure shows an error box with the word that opening stored in the
 * EstablishmentFile, so opening has to come first. Long texts and dropped lines are noted with the
 * line number taken before the read. On screen, RunEstablishmentList draws the header, the
 * entries, the extra choices and the quit line, then hands the key to the caller's action and
 * starts again until the visit ends.
 */
#include "town/establishment.h"

#include <string>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "town/town.h"
#include "town/town_rules.h"

namespace {

constexpr int kLastRow = 25;

// Only a to z are changed; digits, control keys and bytes above 127 pass through as they are.
uint8_t UpperCase(uint8_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

// Takes the status from game.last_io_result, so it must run before another file operation replaces
// it.
void ReportReadFailure(Game& game, const EstablishmentFile& file) {
    ReportError(game.door, "Reading " + std::string(file.word), game.last_io_result);
}

}  // namespace

std::string EstablishmentFileName(const Game& game, std::string_view key, char town_digit,
                                  std::string_view extension) {
    // Nothing is put between the parts, so terrain_directory has to end with its own separator.
    // Key "WSHOP", digit 1 and ".TXT" give "WSHOP1.TXT" behind it.
    return game.terrain_directory + std::string(key) + town_digit + std::string(extension);
}

bool OpenEstablishmentFile(Game& game, const std::string& name, std::string_view word,
                           EstablishmentFile& file) {
    // Stored as a view, not a copy: the text must outlive `file`, as the constants of
    // establishment.h do.
    file.word = word;
    // A missing file leaves game.last_io_result untouched, so a caller cannot read the reason for
    // the false result from it.
    if (!FileExists(name)) return false;
    game.last_io_result = DosOpen(file.file, name, DosShare::kReadDenyNone);
    if (game.last_io_result != kDosOk) {
        ReportError(game.door, "Opening " + std::string(word), game.last_io_result);
        return false;
    }
    return true;
}

bool ReadEstablishmentLine(Game& game, EstablishmentFile& file, std::string& line) {
    line = ReadTextLine(file.file, game.last_io_result);
    if (game.last_io_result == kDosOk) return true;
    ReportReadFailure(game, file);
    return false;
}

std::string ReadEstablishmentText(Game& game, EstablishmentFile& file, size_t length) {
    // Taken before the read, which moves the file on; afterwards the note would name the following
    // line.
    const int32_t line_number = file.file.line;
    std::string line;
    // The result is passed over on purpose of the return type: a failure has shown its box, and
    // the caller still gets a string. Code that must know of the failure calls
    // ReadEstablishmentLine itself.
    ReadEstablishmentLine(game, file, line);
    // The note needs the full length, so it comes before the cut.
    NoteCutText(file, line_number, line, length);
    if (line.size() > length) line.resize(length);
    return line;
}

void NoteCutText(const EstablishmentFile& file, int32_t line_number, const std::string& text,
                 size_t length) {
    // A text of exactly `length` characters fits and gives no note; 26 characters for a field of
    // 25 do.
    if (!ReadNotesOn() || text.size() <= length) return;
    NoteRead(file.file, line_number,
             std::to_string(text.size()) + " characters: the game keeps the first " +
                 std::to_string(length));
}

void NoteDroppedEntry(const EstablishmentFile& file, int32_t line_number, const std::string& line,
                      std::string_view entries) {
    if (!ReadNotesOn()) return;
    NoteRead(file.file, line_number,
             "\"" + line + "\" is not " + std::string(entries) + ": the entry is dropped");
}

void NoteUnreadList(EstablishmentFile& file, bool ended_by_empty_line, size_t max_entries) {
    if (ended_by_empty_line) {
        NoteUnreadLines(file.file, "after the empty line that ends the list");
    } else {
        NoteUnreadLines(file.file,
                        "after the " + std::to_string(max_entries) + " entries a list holds");
    }
}

int32_t ReadEstablishmentNumber(Game& game, EstablishmentFile& file, bool& ok) {
    const int32_t value = ReadLongLine(file.file, game.last_io_result, &game.line_buffer);
    // `ok` speaks of the read alone. A line that is no number gives 0 with `ok` true, and after a
    // failed read the returned value must not be used.
    ok = game.last_io_result == kDosOk;
    if (!ok) ReportReadFailure(game, file);
    return value;
}

bool CloseEstablishmentFile(Game& game, EstablishmentFile& file) {
    // Replaces the status of the last read, so a caller that needs that status must look at it
    // before closing.
    game.last_io_result = DosClose(file.file);
    if (game.last_io_result == kDosOk) return true;
    ReportError(game.door, "Closing " + std::string(file.word), game.last_io_result);
    return false;
}

EstablishmentHeader ReadEstablishmentHeader(Game& game, EstablishmentFile& file) {
    EstablishmentHeader header;
    header.name = ReadEstablishmentText(game, file, kMaxPlaceName);
    std::string proprietor;
    const int32_t line_number = file.file.line;
    // Read directly and not with ReadEstablishmentText, because the result of this line decides
    // whether the list after it may be read.
    header.list_readable = ReadEstablishmentLine(game, file, proprietor);
    NoteCutText(file, line_number, proprietor, kMaxPlaceName);
    if (proprietor.size() > kMaxPlaceName) proprietor.resize(kMaxPlaceName);
    header.proprietor = proprietor;
    return header;
}

std::vector<int16_t> ReadEstablishmentCodes(Game& game, EstablishmentFile& file, size_t max_entries,
                                            const std::function<bool(int16_t)>& keep,
                                            std::string_view entries) {
    // Only kept codes count toward max_entries; a dropped line uses up no place. `keep` is
    // captured by reference, which is enough because the list is complete before this call
    // returns.
    return ReadEstablishmentList<int16_t>(
        game, file, max_entries,
        [&keep](const std::string& line, int16_t& code) {
            // The whole number of the line, its low 16 bits kept.
            code = static_cast<int16_t>(WholeNumber(line.substr(0, 128)));
            // Zero is refused before `keep` is asked. The cut to 16 bits comes first, so 65536
            // becomes 0 and is dropped, while 65537 becomes 1 and is tested as code 1.
            return code != 0 && keep(code);
        },
        entries);
}

void WriteLabeledValue(Game& game, std::string_view label, std::string_view separator,
                       std::string_view value) {
    WriteShaded(game.door, label, game.scenario.primary_color);
    DoorSetColor(game.door, 0, 0, game.scenario.secondary_color, 0);
    DoorWrite(game.door, separator);
    WriteShaded(game.door, value, game.scenario.primary_color);
}

void DrawEstablishmentHeader(Game& game, std::string_view name, std::string_view proprietor) {
    DoorGotoXY(game.door, 1, 2);
    // The separators even out the labels: 4 + 8 and 10 + 2 characters both make 12, so the two
    // values start in the same column.
    WriteLabeledValue(game, "Name", ":       ", name);
    DoorGotoXY(game.door, 1, 3);
    WriteLabeledValue(game, "Proprietor", ": ", proprietor);
}

void WriteDetailRow(Game& game, int column, int row, std::string_view label, int blanks,
                    std::string_view value) {
    DoorGotoXY(game.door, column, row);
    WriteShaded(game.door, label, game.scenario.primary_color);
    // `blanks` must not be negative: the cast would turn -1 into an enormous length.
    DoorWrite(game.door, std::string(static_cast<size_t>(blanks), ' '));
    WriteShaded(game.door, value, game.scenario.primary_color);
}

void DrawChoiceBox(Game& game, int row, char letter) {
    DoorGotoXY(game.door, 3, row);
    DoorSetColor(game.door, 0, 1, 7, 0);
    DoorWrite(game.door, "[ ]");
    // The brackets take columns 3 to 5 in one write; the cursor then goes back to put the letter
    // on the blank between them in its own colour.
    DoorGotoXY(game.door, 4, row);
    DoorSetColor(game.door, 0, 0, game.scenario.secondary_color, 0);
    DoorWriteChar(game.door, static_cast<uint8_t>(letter));
    DoorGotoXY(game.door, 7, row);
}

void DrawChoiceLine(Game& game, int row, char letter, std::string_view label) {
    DrawChoiceBox(game, row, letter);
    WriteShaded(game.door, label, game.scenario.primary_color);
}

void ShowEstablishmentDescription(Game& game, const std::string& description_name,
                                  const std::function<void()>& draw_header) {
    if (!FileExists(description_name)) return;
    DoorClearScreen(game.door);
    draw_header();
    // Moves down two rows from the proprietor's line, so the description starts on row 5.
    DoorWrite(game.door, "||||");
    ShowDescriptionFile(game, description_name);
    PressAnyKey(game.door, true, game.scenario.primary_color);
}

uint8_t ReadEstablishmentChoice(Game& game, int quit_row) {
    // With 16 entries from base row 5 and one extra choice, the quit line is on row 24; two rows
    // further would be 26, so the prompt goes to row 25.
    DoorGotoXY(game.door, 1, quit_row + 2 < kLastRow ? quit_row + 2 : kLastRow);
    WriteShaded(game.door, "  Choice: ", game.scenario.primary_color);
    return UpperCase(DoorReadKey(game.door));
}

bool AskEstablishmentYesNo(Game& game, char default_answer) {
    const bool yes = DoorAskYesNo(game.door, "", default_answer);
    // Tested after the wait, since the call can end while the question stands; this overrides even
    // a default of yes.
    return yes && !DoorMustExit(game.door);
}

void ShowShopMessage(Game& game, std::string_view message) {
    WriteShaded(game.door, message, game.scenario.primary_color);
    PressAnyKey(game.door, true, game.scenario.primary_color);
}

void RunEstablishmentList(Game& game, bool ended, const EstablishmentList& list,
                          const std::function<void(uint8_t key)>& act) {
    uint8_t key = 0;
    // The body runs at least once, so with `ended` already true the player still sees the list and
    // makes one choice. Each pass draws everything again because `act` may have put a detail
    // screen in its place.
    do {
        DoorClearScreen(game.door);
        list.draw_header();
        for (int i = 1; i <= list.count; ++i) {
            const int row = list.base_row + i;
            // 64 is one below "A", so entry 1 gets A and entry 16 gets P. Entry 17 would get Q,
            // the letter that quits, so a list must not be longer than 16.
            DrawChoiceBox(game, row, static_cast<char>(64 + i));
            list.draw_entry(i, row);
        }
        // Leaves one row blank after the list: three entries from base row 5 fill rows 6 to 8, and
        // the first extra choice, or the quit line without extras, is on row 10.
        int row = list.base_row + list.count + 2;
        for (const EstablishmentList::Extra& extra : list.extras) {
            DrawChoiceLine(game, row++, extra.letter, extra.label);
        }
        DrawChoiceLine(game, row, 'Q', "Quit");
        key = ReadEstablishmentChoice(game, row);
        // Runs before the loop looks at the key, so `act` also receives "Q" and keys that choose
        // nothing, and has to ignore them.
        act(key);
    } while (key != 'Q' && !DoorMustExit(game.door) && !ended);
}

int ChosenEntry(uint8_t key, int count) {
    // Undoes the 64 + i of the list: "C" is 67 and gives 3, or 0 when the list has only two
    // entries. The key must be in upper case, as ReadEstablishmentChoice returns it.
    const int entry = key - 64;
    return entry >= 1 && entry <= count ? entry : 0;
}
