#include "character/load_save.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "character/creation.h"
#include "character/player_files.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

constexpr const char* kLockFile = "USER.LCK";
constexpr const char* kAlreadyPlaying =
    "||Sorry.  You are already playing this game on another node.||"
    "Please call again once that call has ended.";
constexpr const char* kUnusedName =
    "||Sorry.  A user name beginning with \"UNUSED\" cannot play this game:||"
    "it marks an empty character slot.  Please ask the SysOp to change it.";

// The saved copy belongs to the caller when its whole caller_name matches
// the current one, in the rule that finds the caller's slot.
bool SaveBelongsTo(const CharacterRecord& saved, const CharacterRecord& current) {
    return SameCallerName(FieldText(saved.caller_name), FieldText(current.caller_name));
}

// Lets the caller in, or refuses with a message and a key wait: a user name
// the empty-slot mark could be taken for, or a caller already in a call on
// another node. An admitted caller is marked as in a call until EndSession.
bool AdmitCaller(Game& game) {
    DoorSession& door = game.door;
    if (HasUnusedPrefix(door.user_name)) {
        DoorClearScreen(door);
        DoorWrite(door, kUnusedName);
        PressAnyKey(door, false, game.scenario.primary_color);
        return false;
    }
    const uint16_t locked =
        DosLockByte(game.caller_lock, kLockFile, CallerLockOffset(door.user_name));
    if (locked == kDosOk) return true;
    if (locked == kDosLockViolation) {
        DoorClearScreen(door);
        DoorWrite(door, kAlreadyPlaying);
        PressAnyKey(door, false, game.scenario.primary_color);
    } else {
        // Without the lock nothing keeps a second call off this character:
        // the call is refused, and the error box tells the SysOp why.
        ReportIoError(door, game.last_io_result, locked, "Unable to lock USER.LCK.");
    }
    return false;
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
            return;
        }
    }
    game.last_io_result = kDosFileNotFound;
    FatalSetupError(game.door, game.last_io_result, "ERROR: USER.STS not found.");
}

// Reads the slots in order until one belongs to the caller. A slot the
// caller reserved for a creation that never finished holds no character:
// the search ends there without one and gives its number back.
int SearchSlots(Game& game) {
    DosFile file;
    const uint16_t opened = DosOpen(file, "USER.STS", DosShare::kReadDenyNone);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportIoError(game.door, game.last_io_result, opened, "Unable to open USER.STS.");
        return 0;
    }
    DoorClearScreen(game.door);
    DoorWrite(game.door, "Searching for your character");
    const auto flush = [&game] { DoorFlush(game.door); };
    int unfinished = 0;
    int dots_shown = 0;
    bool done = false;
    std::vector<CharacterRecord> block;
    // Many slots at a time, each block under its own shared lock; its dots
    // go out once the lock is released.
    for (int first = 1; !done && first <= game.config.max_users;) {
        const size_t count =
            std::min<size_t>(kSlotsPerRead, static_cast<size_t>(game.config.max_users - first + 1));
        const uint16_t result = ReadCharacterRecords(file, count, block, flush);
        size_t taken = 0;  // slots of this block looked at
        for (const CharacterRecord& record : block) {
            ++taken;
            if (!SameCallerName(game.door.user_name, FieldText(record.caller_name))) continue;
            const int slot = first + static_cast<int>(taken) - 1;
            if (IsUnfinishedCreation(record)) {
                unfinished = slot;
            } else {
                game.character = record;
                game.current_slot = static_cast<int16_t>(slot);
            }
            done = true;
            break;
        }
        const int dots_due = SearchDots(first - 1 + static_cast<int>(taken), game.config.max_users);
        DoorWrite(game.door, std::string(static_cast<size_t>(dots_due - dots_shown), '.'));
        dots_shown = dots_due;
        if (game.current_slot != 0) DoorWrite(game.door, "Found.||");
        if (done) break;
        game.last_io_result = result;
        if (result != kDosOk) {
            ReportIoError(game.door, game.last_io_result, result, "Reading USER.STS.");
            break;
        }
        first += static_cast<int>(count);
    }
    const uint16_t closed = DosClose(file);
    game.last_io_result = closed;
    if (closed != kDosOk)
        ReportIoError(game.door, game.last_io_result, closed, "Closing USER.STS.");
    return unfinished;
}

}  // namespace

void FindCharacter(Game& game) {
    game.current_slot = 0;
    if (!FileExists("USER.STS")) {
        OfferPlayerFiles(game);
        if (AdmitCaller(game) && DoorAskYesNo(game.door, "Create new character", 'Y'))
            CreateCharacter(game);
        return;
    }
    CheckPlayerFiles(game);
    if (!AdmitCaller(game)) return;
    const int unfinished = SearchSlots(game);
    if (game.current_slot != 0) return;
    DoorWrite(game.door, "Not Found.||");
    if (DoorAskYesNo(game.door, "Create new character", 'Y')) {
        DoorShowFile(game.door, "WELCOME.TXT", 20);
        CreateCharacterAgain(game, unfinished);
    } else if (unfinished != 0) {
        FreeUnfinishedCreation(game, unfinished);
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
        ClearTimeReset(game);
    }
}

bool LoadSavedGame(Game& game) {
    const int slot = game.current_slot;
    // A retired character's slot, and its saved copy, may be another caller's by now.
    if (slot < 1 || slot > game.config.max_users || game.retired) return false;

    DosFile file;
    const uint16_t opened = DosOpen(file, "USER.SAV", DosShare::kReadDenyNone);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportIoError(game.door, game.last_io_result, opened, "Unable to open USER.SAV.");
        return false;
    }
    const int64_t offset = static_cast<int64_t>(slot - 1) * kCharacterRecordSize;
    bool loaded = false;
    uint16_t result = DosSeek(file, offset);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportIoError(game.door, game.last_io_result, result, "Seeking in USER.SAV.");
    } else {
        CharacterRecord saved{};
        result = ReadCharacterRecord(file, saved, [&game] { DoorFlush(game.door); });
        game.last_io_result = result;
        if (result != kDosOk) {
            ReportIoError(game.door, game.last_io_result, result, "Reading USER.SAV.");
        } else if (SaveBelongsTo(saved, game.character)) {
            // The copy just checked is the one loaded: reading the slot a
            // second time could pick up a newer save that was never checked.
            game.character = saved;
            loaded = true;
        }
    }
    result = DosClose(file);
    game.last_io_result = result;
    if (result != kDosOk)
        ReportIoError(game.door, game.last_io_result, result, "Closing USER.SAV.");
    return loaded;
}

void SaveGame(Game& game) {
    WritePlayerSlot(game, "USER.SAV");
}

void EndSession(Game& game) {
    game.character.minutes_left = ClampMinutes(DoorMinutesLeft(game.door));
    WriteCharacter(game);
    DosUnlockByte(game.caller_lock);  // the call is over: the caller may call again
}
