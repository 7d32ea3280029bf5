#include "character/load_save.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "character/creation.h"
#include "character/player_files.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whole strings, 'a' to 'z' matching 'A' to 'Z' and no other folding.
bool SameCallerName(std::string_view user_name, const CharacterRecord& record) {
    const std::string caller = FieldText(record.caller_name);
    if (caller.size() != user_name.size()) return false;
    for (size_t i = 0; i < caller.size(); ++i) {
        if (UpperAscii(caller[i]) != UpperAscii(user_name[i])) return false;
    }
    return true;
}

// The saved copy belongs to the caller when its caller_name begins with the
// current caller_name, case-sensitively.
bool SaveBelongsTo(const CharacterRecord& saved, const CharacterRecord& current) {
    const std::string caller = FieldText(current.caller_name);
    const std::string saved_caller = FieldText(saved.caller_name);
    return saved_caller.compare(0, caller.size(), caller) == 0;
}

int16_t ClampMinutes(int minutes) {
    if (minutes < 0) return 0;
    if (minutes > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(minutes);
}

// No USER.STS: a local caller may create the player files, anyone else stops here.
void OfferPlayerFiles(Game& game) {
    if (game.local_mode) {
        LocalWrite(game.door, "\r\n");
        LocalWrite(game.door, "User File does not exist.  Create a new one?  [y/N] \a");
        const int key = LocalReadKey(game.door);
        if (key == 'Y' || key == 'y') {
            LocalWrite(game.door, "\r\n");
            CreatePlayerFiles(game);
            if (DoorAskYesNo(game.door, "Create new character", 'Y')) CreateCharacter(game);
            return;
        }
    }
    game.last_io_result = kDosFileNotFound;
    FatalSetupError(game.door, game.last_io_result, "ERROR: USER.STS not found.");
}

// Reads the slots in order until one belongs to the caller.
void SearchSlots(Game& game) {
    DosFile file;
    const uint16_t opened = DosOpen(file, "USER.STS", DosShare::kReadDenyNone);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportIoError(game.door, game.last_io_result, opened, "Unable to open USER.STS.");
        return;
    }
    DoorClearScreen(game.door);
    DoorWrite(game.door, "Searching for your character");
    for (int slot = 1; slot <= game.config.max_users; ++slot) {
        const uint16_t result = ReadCharacterRecord(file, game.character);
        game.last_io_result = result;
        if (result != kDosOk) {
            ReportIoError(game.door, game.last_io_result, result, "Reading USER.STS.");
            break;
        }
        DoorWrite(game.door, ".");
        if (SameCallerName(game.door.user_name, game.character)) {
            game.current_slot = static_cast<int16_t>(slot);
            DoorWrite(game.door, "Found.||");
            break;
        }
    }
    const uint16_t closed = DosClose(file);
    game.last_io_result = closed;
    if (closed != kDosOk)
        ReportIoError(game.door, game.last_io_result, closed, "Closing USER.STS.");
}

}  // namespace

void FindCharacter(Game& game) {
    game.current_slot = 0;
    if (!FileExists("USER.STS")) {
        OfferPlayerFiles(game);
        return;
    }
    CheckPlayerFiles(game);
    SearchSlots(game);
    if (game.current_slot != 0) return;
    DoorWrite(game.door, "Not Found.||");
    if (DoorAskYesNo(game.door, "Create new character", 'Y')) {
        DoorShowFile(game.door, "WELCOME.TXT", 20);
        CreateCharacter(game);
    }
}

void ApplyLogonTime(Game& game) {
    CharacterRecord& character = game.character;
    if (character.time_reset == 0) {
        // The limit counts from the start of the call: keep the minutes
        // already used so that the minutes left now are minutes_left.
        const int used = game.door.minutes_allowed - DoorMinutesLeft(game.door);
        game.door.minutes_allowed = ClampMinutes(character.minutes_left + (used > 0 ? used : 0));
    } else {
        character.time_reset = 0;
        character.minutes_left = ClampMinutes(DoorMinutesLeft(game.door));
    }
}

void LoadSavedGame(Game& game) {
    const int slot = game.current_slot;
    if (slot < 1 || slot > game.config.max_users) return;

    DosFile file;
    const uint16_t opened = DosOpen(file, "USER.SAV", DosShare::kReadDenyNone);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportIoError(game.door, game.last_io_result, opened, "Unable to open USER.SAV.");
        return;
    }
    const int64_t offset = static_cast<int64_t>(slot - 1) * kCharacterRecordSize;
    uint16_t result = DosSeek(file, offset);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportIoError(game.door, game.last_io_result, result, "Seeking in USER.SAV.");
    } else {
        CharacterRecord saved{};
        result = ReadCharacterRecord(file, saved);
        game.last_io_result = result;
        if (result != kDosOk) {
            ReportIoError(game.door, game.last_io_result, result, "Reading USER.SAV.");
        } else if (SaveBelongsTo(saved, game.character)) {
            // The copy just checked is the one loaded: reading the slot a
            // second time could pick up a newer save that was never checked.
            game.character = saved;
        }
    }
    result = DosClose(file);
    game.last_io_result = result;
    if (result != kDosOk)
        ReportIoError(game.door, game.last_io_result, result, "Closing USER.SAV.");
}

void SaveGame(Game& game) {
    WritePlayerSlot(game, "USER.SAV");
}

void EndSession(Game& game) {
    game.character.minutes_left = ClampMinutes(DoorMinutesLeft(game.door));
    WriteCharacter(game);
}
