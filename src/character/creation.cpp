#include "character/creation.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "character/character_record.h"
#include "character/player_files.h"
#include "character/profile.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr const char* kPlayerFile = "USER.STS";
constexpr const char* kNoSlotMessage =
    "||Sorry.  No empty slots.  Please try again at a later date.||";
constexpr int kNameLength = 20;
constexpr int kPromptRow = 20;
constexpr int kHintRow = 21;
constexpr std::string_view kGenderPrompt =
    "Please select your character's gender: [M]ale/[F]emale ";
constexpr std::string_view kGenderMessage = "Please press M for Male or F for Female.";

void ClearPromptRow(DoorSession& door) {
    DoorGotoXY(door, 1, kPromptRow);
    DoorClearToEol(door);
}

int64_t SlotOffset(int slot) {
    return static_cast<int64_t>(slot - 1) * kCharacterRecordSize;
}

// How the slot search under one writing open of USER.STS went. Nothing in
// it waits for the caller: what it found is shown once the file is closed.
struct SlotSearch {
    int slot = 0;              // the reserved slot; 0 = none
    int records_read = 0;      // the progress dots follow it (SearchDots)
    CharacterRecord previous;  // the slot's content before the reservation
    uint16_t read_error = kDosOk;
    uint16_t seek_error = kDosOk;
    uint16_t write_error = kDosOk;
};

uint16_t ReadSlotRecord(DosFile& file, CharacterRecord& record) {
    CharacterBytes bytes{};
    const uint16_t result = DosReadRecord(file, bytes.data(), bytes.size());
    if (result == kDosOk) record = DecodeCharacter(bytes);
    return result;
}

// The caller's own unfinished reservation `own_reservation` when the slot
// still holds it, otherwise the first empty slot; the slot is reserved with
// the blank record under the caller's name, so that a creation that never
// finishes is known as such (IsUnfinishedCreation).
void SearchAndReserve(Game& game, DosFile& file, int own_reservation, SlotSearch& search) {
    const std::string& user_name = game.door.user_name;
    CharacterRecord record{};
    if (own_reservation >= 1 && own_reservation <= game.config.max_users &&
        DosSeek(file, SlotOffset(own_reservation)) == kDosOk &&
        ReadSlotRecord(file, record) == kDosOk && IsUnfinishedCreation(record) &&
        SameCallerName(FieldText(record.caller_name), user_name)) {
        search.slot = own_reservation;
        search.previous = BlankCharacter(game);  // given back, the slot is empty
    } else {
        // Many slots per read; the file is held for writing, so no lock is
        // taken per block.
        search.read_error = DosSeek(file, 0);
        std::vector<CharacterRecord> block;
        for (int first = 1;
             search.read_error == kDosOk && search.slot == 0 && first <= game.config.max_users;
             first += static_cast<int>(kSlotsPerRead)) {
            const size_t count = std::min<size_t>(
                kSlotsPerRead, static_cast<size_t>(game.config.max_users - first + 1));
            const uint16_t result = ReadCharacterRecords(file, count, block);
            for (size_t i = 0; i < block.size(); ++i) {
                ++search.records_read;
                if (IsEmptySlot(block[i])) {
                    search.slot = first + static_cast<int>(i);
                    search.previous = block[i];
                    break;
                }
            }
            if (search.slot == 0) search.read_error = result;
        }
    }
    if (search.slot == 0) return;

    // Without the right position nothing is written, so no other slot is
    // overwritten.
    search.seek_error = DosSeek(file, SlotOffset(search.slot));
    if (search.seek_error != kDosOk) return;
    const CharacterBytes bytes = EncodeCharacter(ReservationRecord(game, user_name));
    search.write_error = DosWrite(file, bytes.data(), bytes.size());
}

enum class Reservation {
    kReserved,   // current_slot is the caller's reserved slot
    kNotStored,  // a slot was found but not reserved: the dialogue runs, nothing is stored
    kNoSlot,     // every slot is owned
    kFailed,     // a file error, already reported; no dialogue
};

// Searches USER.STS for a slot and reserves it for the caller, all under
// one writing open so no other node can take the same slot. `previous` is
// the slot's content before the reservation. The progress dots and the
// error boxes come after the file is closed: no other node waits on this
// caller.
Reservation ReserveSlot(Game& game, int own_reservation, CharacterRecord& previous) {
    DoorSession& door = game.door;
    game.current_slot = 0;
    DoorClearScreen(door);
    DoorWrite(door, "Searching for empty character slot");
    DosFile file;
    const uint16_t opened = OpenPlayerFileForWriting(door, file, kPlayerFile);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportError(game.door, "ERROR: Unable to open USER.STS.", opened);
        return Reservation::kFailed;
    }
    SlotSearch search;
    SearchAndReserve(game, file, own_reservation, search);
    const uint16_t close_error = DosClose(file);
    game.last_io_result = close_error;

    DoorWrite(door, std::string(
                        static_cast<size_t>(SearchDots(search.records_read, game.config.max_users)),
                        '.'));
    if (search.slot != 0) DoorWrite(door, "Found.||");
    if (search.read_error != kDosOk) ReportError(game.door, "Reading USER.STS.", search.read_error);
    if (search.slot == 0) {
        if (close_error != kDosOk) ReportError(game.door, "Unable to close USER.STS.", close_error);
        return Reservation::kNoSlot;
    }
    previous = search.previous;
    Reservation reservation = Reservation::kReserved;
    if (search.seek_error != kDosOk) {
        ReportError(game.door, "Setting position in USER.STS.", search.seek_error);
        reservation = Reservation::kNotStored;
    } else if (search.write_error != kDosOk) {
        ReportError(game.door, "Writing user information.", search.write_error);
        reservation = Reservation::kNotStored;
    }
    if (close_error != kDosOk) {
        // The reservation may or may not have reached the file; if it did,
        // the caller's next call finds it unfinished and takes it up.
        ReportError(game.door, "Closing USER.STS.", close_error);
        return Reservation::kFailed;
    }
    if (reservation == Reservation::kReserved) {
        game.current_slot = static_cast<int16_t>(search.slot);
        game.retired = false;  // the new character owns this slot
    }
    return reservation;
}

// Gives slot `slot` back with `content` when it still holds this caller's
// unfinished reservation; any other record is left alone.
void GiveBackSlot(Game& game, int slot, const CharacterRecord& content) {
    if (slot < 1 || slot > game.config.max_users) return;
    DosFile file;
    const uint16_t opened = OpenPlayerFileForWriting(game.door, file, kPlayerFile);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportError(game.door, "Unable to open USER.STS.", opened);
        return;
    }
    CharacterRecord record{};
    std::string step = "Setting position in USER.STS.";
    uint16_t failed = DosSeek(file, SlotOffset(slot));
    if (failed == kDosOk) {
        step = "Reading USER.STS.";
        failed = ReadSlotRecord(file, record);
    }
    if (failed == kDosOk && IsUnfinishedCreation(record) &&
        SameCallerName(FieldText(record.caller_name), game.door.user_name)) {
        step = "Setting position in USER.STS.";
        failed = DosSeek(file, SlotOffset(slot));
        if (failed == kDosOk) {
            step = "Writing to USER.STS.";
            const CharacterBytes bytes = EncodeCharacter(content);
            failed = DosWrite(file, bytes.data(), bytes.size());
        }
    }
    const uint16_t closed = DosClose(file);
    game.last_io_result = closed;
    if (failed != kDosOk) ReportIoError(game.door, game.last_io_result, failed, step);
    if (closed != kDosOk)
        ReportIoError(game.door, game.last_io_result, closed, "Unable to close USER.STS.");
}

// Deletes the explored-map files of the current slot in every terrain's
// USER directory, echoing each on the local screen.
void DeleteMapFiles(Game& game) {
    DoorSession& door = game.door;
    LocalWrite(door, "\r\n\r\n");
    DeleteExploredMaps(
        game.current_slot,
        [&door](const std::string& directory) {
            LocalWrite(door, "Found directory " + directory + "\r\n");
        },
        [&door](const std::string& file) {
            LocalWrite(door, "  Successfully killed " + file + "\r\n");
        });
}

void SetStartingValues(Game& game) {
    CharacterRecord& c = game.character;
    SetFieldText(c.caller_name, game.door.user_name);
    c.experience = 0;
    c.level = 0;
    c.gold = 1000;
    c.ailment = 0;
    c.ailment_damage = Real48{};
    c.armor = 0;
    c.weapon = 0;
    c.inventory.fill(0);
    c.transports.fill(' ');
    c.transports[0] = '0';
    c.terrain = 1;
    c.map_x = game.scenario.start_x;
    c.map_y = game.scenario.start_y;
    c.dungeon = 0;
    c.dungeon_level = 0;
    c.dungeon_x = 0;
    c.dungeon_y = 0;
    c.town = 0;
    c.inn_room = 0;
    const int minutes = DoorMinutesLeft(game.door);
    c.minutes_left = static_cast<int16_t>(minutes < 0 ? 0 : (minutes > 32767 ? 32767 : minutes));
    c.time_reset = 0;
    c.relics_found.fill(' ');
    c.relics_delivered.fill(' ');
}

// A short note near the prompt saying what the answer must be.
void ShowHint(DoorSession& door, int column, int row, std::string_view hint) {
    DoorGotoXY(door, column, row);
    DoorWrite(door, hint);
}

void AskName(Game& game) {
    DoorSession& door = game.door;
    std::string name;
    bool typed = false;
    bool hint = false;
    for (;;) {
        DoorGotoXY(door, 1, kPromptRow);
        DoorWrite(door, "Please input your character's name. ");
        DoorGotoXY(door, 17, 4);
        DoorClearToEol(door);
        const std::string line = DoorReadLine(door, kNameLength, false, false);
        // A line cut off by the end of the call was not typed: the last name stays.
        if (DoorMustExit(door)) break;
        std::string candidate = CharacterNameFromLine(line);
        if (candidate.empty()) {
            ShowHint(door, 1, kHintRow, kBlankNameMessage);
            hint = true;
            continue;
        }
        if (hint) {
            DoorGotoXY(door, 1, kHintRow);
            DoorClearToEol(door);
            hint = false;
        }
        name = std::move(candidate);
        typed = true;
        DoorGotoXY(door, 17, 4);
        DoorClearToEol(door);  // the echo kept the blanks that were dropped
        WriteShaded(game.door, name, game.scenario.primary_color);
        ClearPromptRow(door);
        DoorWrite(door, name + ", ");
        if (DoorAskYesNo(door, "Correct", 'N') || DoorMustExit(door)) break;
    }
    if (typed) SetFieldText(game.character.character_name, name);
}

void AskGender(Game& game) {
    DoorSession& door = game.door;
    for (;;) {
        ClearPromptRow(door);
        DoorWrite(door, kGenderPrompt);
        uint8_t key = 0;
        bool hint = false;
        for (;;) {
            key = DoorReadKey(door);
            if (key == 'm') key = 'M';
            if (key == 'f') key = 'F';
            if (key == 'M' || key == 'F' || DoorMustExit(door)) break;
            if (!hint) ShowHint(door, 1, kHintRow, kGenderMessage);
            hint = true;
            DoorGotoXY(door, static_cast<int>(kGenderPrompt.size()) + 1, kPromptRow);
        }
        if (hint) {
            DoorGotoXY(door, 1, kHintRow);
            DoorClearToEol(door);
        }
        DoorGotoXY(door, 17, 5);
        DoorWrite(door, std::string(10, ' '));
        DoorGotoXY(door, 17, 5);
        if (key == 'M') {
            WriteShaded(game.door, "Male", game.scenario.primary_color);
            game.character.gender = 'M';
        } else if (key == 'F') {
            WriteShaded(game.door, "Female", game.scenario.primary_color);
            game.character.gender = 'F';
        }
        ClearPromptRow(door);
        if (DoorAskYesNo(door, "Correct", 'N') || DoorMustExit(door)) break;
    }
}

// A number outside the alignment table (or no number) is refused with a
// note saying which numbers there are, and the number is asked again. With
// an empty table there is nothing to choose and the confirmation is enough.
void AskAlignment(Game& game) {
    DoorSession& door = game.door;
    const RuleTables& rules = game.rules;
    const int count = rules.alignment_count < 0               ? 0
                      : rules.alignment_count > kMaxTableRows ? kMaxTableRows
                                                              : rules.alignment_count;
    const int prompt_row = count + 4;
    const std::string hint = "Please type a number from 1 to " + std::to_string(count) + ".";
    for (;;) {
        ClearPromptRow(door);
        for (int i = 1; i <= count; ++i) {
            DoorGotoXY(door, 40, i + 2);
            DoorWrite(door, std::string(i >= 10 ? " " : "  ") + std::to_string(i) + "] " +
                                rules.alignments[i - 1].name + "||");
        }
        int32_t number = 0;
        const AlignmentEntry* row = nullptr;
        bool hinted = false;
        for (;;) {
            DoorGotoXY(door, 40, prompt_row);
            DoorClearToEol(door);
            DoorWrite(door, "Please choose an alignment: ");
            number = WholeNumber(DoorReadLine(door, 4, false, false));
            row = TableRow(rules.alignments, count, number);
            if (row != nullptr || count == 0 || DoorMustExit(door)) break;
            ShowHint(door, 40, prompt_row + 1, hint);
            hinted = true;
        }
        if (hinted) {
            DoorGotoXY(door, 40, prompt_row + 1);
            DoorWrite(door, std::string(hint.size(), ' '));
        }
        if (row != nullptr) game.character.alignment = static_cast<int16_t>(number);
        const std::string name = row != nullptr ? row->name : std::string();
        DoorGotoXY(door, 17, 6);
        DoorWrite(door, std::string(20, ' '));
        DoorGotoXY(door, 17, 6);
        WriteShaded(game.door, name, game.scenario.primary_color);
        DoorGotoXY(door, 40, prompt_row);
        DoorWrite(door, std::string(33, ' '));
        ClearPromptRow(door);
        DoorWrite(door, name + ", ");
        const bool yes = DoorAskYesNo(door, "Correct", 'N');
        if ((yes && (row != nullptr || count == 0)) || DoorMustExit(door)) break;
    }
    for (int i = 1; i <= count; ++i) {
        DoorGotoXY(door, 40, i + 2);
        DoorWrite(door, std::string(30, ' '));
    }
}

void AskStatistics(Game& game) {
    DoorSession& door = game.door;
    const CharacterRecord& c = game.character;
    const int primary = game.scenario.primary_color;
    ClearPromptRow(door);
    Randomize(game);
    for (;;) {
        RollStatistics(game);
        DoorGotoXY(door, 17, 9);
        DoorWrite(door, std::string(10, ' '));
        DoorGotoXY(door, 17, 9);
        WriteShaded(game.door,
                    std::to_string(c.hit_points) + "/" + std::to_string(c.max_hit_points), primary);
        for (int row = 11; row <= 14; ++row) {
            DoorGotoXY(door, 17, row);
            DoorWrite(door, std::string(10, ' '));
        }
        DoorGotoXY(door, 17, 11);
        WriteShaded(game.door, std::to_string(c.strength), primary);
        DoorGotoXY(door, 17, 12);
        WriteShaded(game.door, std::to_string(c.dexterity), primary);
        DoorGotoXY(door, 17, 14);
        WriteShaded(game.door, std::to_string(c.disarm_trap) + "%", primary);
        DoorGotoXY(door, 17, 13);
        WriteShaded(game.door, std::to_string(c.constitution), primary);
        ClearPromptRow(door);
        if (DoorAskYesNo(door, "Are these statistics acceptable", 'N') || DoorMustExit(door)) {
            break;
        }
    }
}

// The dialogue on the current record, repeated until the caller accepts
// the character; false when the call ended first.
bool BuildCharacter(Game& game) {
    DoorSession& door = game.door;
    SetStartingValues(game);
    for (;;) {
        ShowProfile(game, false);
        AskName(game);
        AskGender(game);
        AskAlignment(game);
        AskStatistics(game);
        ClearPromptRow(door);
        if (DoorAskYesNo(door, "Is this character acceptable", 'N')) return true;
        if (DoorMustExit(door)) return false;
    }
}

}  // namespace

void DeleteExploredMaps(int slot, const std::function<void(const std::string&)>& found_directory,
                        const std::function<void(const std::string&)>& killed) {
    // Slot 0 is no character: there are no files of it to delete.
    if (slot < 1) return;
    const std::string number = std::to_string(slot);
    for (int n = 0; n <= 9; ++n) {
        const std::string directory = "TERRAIN" + std::to_string(n);
        if (DosDirectoryExists(directory)) found_directory(directory);
        const std::string user_directory = directory + "\\USER\\";
        for (const std::string& path : DosFindFiles(user_directory + "U" + number + ".*")) {
            if (DosDeleteFile(path) != kDosOk) continue;
            const size_t slash = path.find_last_of('/');
            killed(user_directory + (slash == std::string::npos ? path : path.substr(slash + 1)));
        }
    }
}

std::string CharacterNameFromLine(std::string_view line) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    return std::string(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

void RollStatistics(Game& game) {
    CharacterRecord& c = game.character;
    c.max_hit_points = static_cast<int16_t>(RandomInt(game, 4) + RandomInt(game, 4) + 6);
    c.hit_points = c.max_hit_points;
    c.strength = static_cast<int16_t>(RandomInt(game, 20) + 1);
    c.dexterity = static_cast<int16_t>(RandomInt(game, 20) + 1);
    c.constitution = static_cast<int16_t>(RandomInt(game, 20) + 1);
    c.disarm_trap = static_cast<int16_t>(RandomInt(game, 100) + 1);
}

void CreateCharacter(Game& game) {
    CreateCharacterAgain(game, 0);
}

void CreateCharacterAgain(Game& game, int unfinished_slot) {
    DoorSession& door = game.door;
    CharacterRecord previous = BlankCharacter(game);
    const Reservation reservation = ReserveSlot(game, unfinished_slot, previous);
    bool no_slot = reservation == Reservation::kNoSlot;
    if (reservation == Reservation::kReserved || reservation == Reservation::kNotStored) {
        const int slot = game.current_slot;
        game.character = previous;
        const bool accepted = BuildCharacter(game);
        if (reservation == Reservation::kReserved) {
            if (accepted) {
                // An erasure or a FREE cut off between its two steps can
                // leave the slot's old maps: none is the new character's.
                DeleteExploredMaps(
                    slot, [](const std::string&) {}, [](const std::string&) {});
                WriteCharacter(game);
                return;
            }
            // The call ended before the caller accepted a character: the
            // slot goes back as it was.
            GiveBackSlot(game, slot, previous);
        } else {
            no_slot = true;  // the character built is not stored
        }
    }
    // No character: nobody else's record stays in memory.
    game.current_slot = 0;
    game.character = BlankCharacter(game);
    if (no_slot) {
        DoorWrite(door, "Not Found.||");
        DoorWrite(door, kNoSlotMessage);
        PressAnyKey(door, false, game.scenario.primary_color);
    }
}

void ReplaceCharacter(Game& game) {
    // A retired character's slot was freed and may hold another caller's
    // character by now: the new one takes a slot of its own.
    if (game.retired) {
        CreateCharacter(game);
        return;
    }
    const CharacterRecord old = game.character;
    if (!BuildCharacter(game)) {
        game.character = old;  // the call ended first: the old character stays
        return;
    }
    DeleteMapFiles(game);
    WriteCharacter(game);
}

void FreeUnfinishedCreation(Game& game, int slot) {
    GiveBackSlot(game, slot, BlankCharacter(game));
}

void EraseCharacter(Game& game) {
    SetFieldText(game.character.caller_name, "UNUSED");
    WriteCharacter(game);
    DeleteMapFiles(game);
}
