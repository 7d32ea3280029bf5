#include "character/player_files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

// The mark is stored in the files themselves, so with another text here the blank slots already on
// disk would count as used.
constexpr std::string_view kUnused = "UNUSED";

// The two player files while they are created, under temporary names, and
// why their creation failed (the DOS code in last_io_result).
struct NewPlayerFiles {
    DosReplacement users;
    DosReplacement saves;
    std::string error;
};

bool FailCreation(NewPlayerFiles& files, const std::string& message) {
    DosAbandonReplace(files.users);
    DosAbandonReplace(files.saves);
    files.error = message;
    return false;
}

// Writes one player file of `max_users` blank records under a temporary name
// and flushes it to the disk; a failure leaves no file.
bool WriteBlankFile(Game& game, NewPlayerFiles& files, DosReplacement& file,
                    std::string_view file_name, std::string_view progress) {
    const std::string name(file_name);
    game.last_io_result = DosBeginReplace(file, name);
    if (game.last_io_result != kDosOk) {
        return FailCreation(files, "ERROR: Unable to create " + name + ".");
    }
    LocalWrite(game.door, progress);
    const CharacterBytes blank = EncodeCharacter(BlankCharacter(game));
    for (int slot = 1; slot <= game.config.max_users; ++slot) {
        game.last_io_result = DosWrite(file.file, blank.data(), blank.size());
        if (game.last_io_result != kDosOk) {
            return FailCreation(files, "ERROR: Trouble writing " + name + ".");
        }
        LocalWrite(game.door, ".");
    }
    LocalWrite(game.door, "Done.\r\n");
    game.last_io_result = DosFinishReplace(file);
    if (game.last_io_result != kDosOk) {
        return FailCreation(files, "ERROR: Unable to close " + name + ".");
    }
    return true;
}

// Gives a finished player file its own name.
bool PutInPlace(Game& game, NewPlayerFiles& files, DosReplacement& file,
                std::string_view file_name) {
    game.last_io_result = DosCommitReplace(file);
    if (game.last_io_result != kDosOk) {
        return FailCreation(files, "ERROR: Unable to create " + std::string(file_name) + ".");
    }
    return true;
}

// Size of a player file in slots: whole records and the bytes of a torn last one.
struct PlayerFileSize {
    bool exists = false;
    int64_t slots = 0;
    int64_t torn_bytes = 0;
};

PlayerFileSize MeasurePlayerFile(Game& game, const std::string& name) {
    PlayerFileSize size;
    DosFile file;
    game.last_io_result = DosOpen(file, name, DosShare::kReadDenyNone);
    if (game.last_io_result != kDosOk) return size;
    const int64_t bytes = DosFileSize(file);
    DosClose(file);
    size.exists = bytes >= 0;
    // Three whole records followed by 10 more bytes give slots 3 and torn_bytes 10.
    size.slots = bytes / kCharacterRecordSize;
    size.torn_bytes = bytes % kCharacterRecordSize;
    return size;
}

// Completes a torn last slot and adds blank slots up to max_users, in place
// and under the writing lock, so that what other nodes write meanwhile stays.
// The blanks go in with one write: a failure adds none of them.
uint16_t ExtendPlayerFile(Game& game, const std::string& name) {
    DosFile file;
    uint16_t result = DosOpen(file, name, DosShare::kReadWriteDenyWrite);
    if (result != kDosOk) return result;
    // Measured again under the lock instead of taken from the caller, since the file may have
    // changed while the SysOp was answering.
    const int64_t whole = DosFileSize(file) / kCharacterRecordSize;
    const bool torn = DosFileSize(file) % kCharacterRecordSize != 0;
    // With max_users 50 and 47 whole records, blanks go into records 47 to 49, counted from 0,
    // torn or not. With 50 whole records and a torn one the result is 51, so the torn record is
    // completed even beyond max_users.
    const int64_t slots = std::max<int64_t>(game.config.max_users, whole + (torn ? 1 : 0));
    const CharacterBytes blank = EncodeCharacter(BlankCharacter(game));
    std::string blanks;
    for (int64_t slot = whole; slot < slots; ++slot)
        blanks.append(reinterpret_cast<const char*>(blank.data()), blank.size());
    // Starting at the end of the last whole record lets the first blank cover the torn bytes, so
    // the file ends on a record boundary again.
    result = DosSeek(file, whole * kCharacterRecordSize);
    if (result == kDosOk) result = DosWrite(file, blanks.data(), blanks.size());
    const uint16_t closed = DosClose(file);
    // A seek or write error comes first; the result of the close counts only when both succeeded.
    return result != kDosOk ? result : closed;
}

// Gives, for example, "47 of 50 slots, and 10 bytes of a torn one".
std::string SlotsText(const PlayerFileSize& size, int max_users) {
    std::string text = std::to_string(size.slots) + " of " + std::to_string(max_users) + " slots";
    if (size.torn_bytes != 0) {
        text += ", and " + std::to_string(size.torn_bytes) + " bytes of a torn one";
    }
    return text;
}

// USER.SAV is missing: on the local console the SysOp may create it blank.
void CheckSaveFileExists(Game& game) {
    DoorSession& door = game.door;
    if (!game.local_mode) {
        LocalWrite(door, "\r\nUSER.SAV does not exist.  Start the game locally to create it.\r\n");
        return;
    }
    LocalWrite(door, "\r\nUSER.SAV does not exist.  Create it with " +
                         std::to_string(game.config.max_users) + " blank slots?  [y/N] \a");
    const int key = LocalReadKey(door);
    LocalWrite(door, "\r\n");
    if (key != 'Y' && key != 'y') {
        game.last_io_result = kDosFileNotFound;
        FatalSetupError(door, game.last_io_result, "ERROR: USER.SAV not found.");
    }
    const std::string error = WriteBlankPlayerFiles(game, false);
    if (!error.empty()) FatalSetupError(door, game.last_io_result, error);
}

// A player file with fewer slots than USERS, or a torn last slot: on the
// local console the SysOp may add blank slots; nothing changes without a yes.
void CheckSlots(Game& game, const std::string& name, const PlayerFileSize& size) {
    DoorSession& door = game.door;
    const std::string holds = name + " holds " + SlotsText(size, game.config.max_users) + ".";
    if (!game.local_mode) {
        LocalWrite(door, "\r\n" + holds + "  Start the game locally to repair it.\r\n");
        return;
    }
    LocalWrite(door, "\r\n" + holds + "\r\n");
    LocalWrite(door, "Restore it from a backup, or let the game add blank slots.\r\n");
    LocalWrite(door, "Add blank slots?  [y/N] \a");
    const int key = LocalReadKey(door);
    LocalWrite(door, "\r\n");
    if (key != 'Y' && key != 'y') {
        // Measuring the file succeeded and left kDosOk, so an error code has to be set for the
        // message.
        game.last_io_result = kDosReadError;
        FatalSetupError(door, game.last_io_result,
                        "ERROR: " + name + " holds fewer slots than USERS.");
    }
    LocalWrite(door, "Adding blank slots to " + name + "...");
    game.last_io_result = ExtendPlayerFile(game, name);
    if (game.last_io_result != kDosOk) {
        FatalSetupError(door, game.last_io_result, "ERROR: Trouble writing " + name + ".");
    }
    LocalWrite(door, "Done.\r\n");
}

}  // namespace

// IsUnfinishedCreation recognises a reservation by the gender 'N', the character name and the zero
// hit points left here, so a change to these values must be made there too.
CharacterRecord BlankCharacter(const Game& game) {
    CharacterRecord record{};
    SetFieldText(record.caller_name, kUnused);
    SetFieldText(record.character_name, kUnused);
    record.gender = 'N';
    record.transports.fill(' ');
    record.transports[0] = '0';
    record.terrain = 1;
    record.map_x = game.scenario.start_x;
    record.map_y = game.scenario.start_y;
    // A space means not found: ShowInventory skips such an entry, while a zero byte would count as
    // a relic.
    record.relics_found.fill(' ');
    record.relics_delivered.fill(' ');
    return record;
}

// Defined as the opposite of IsListedSlot, so that a slot is always exactly one of the two.
bool IsEmptySlot(const CharacterRecord& record) {
    return !IsListedSlot(record);
}

// Only as many bytes as the mark has are compared. "UNUSED2" is therefore a free slot, while
// "Unused" is a used one.
bool IsListedSlot(const CharacterRecord& record) {
    for (size_t i = 0; i < kUnused.size(); ++i) {
        if (record.caller_name[i] != kUnused[i]) return true;
    }
    return false;
}

bool HasUnusedPrefix(std::string_view name) {
    if (name.size() < kUnused.size()) return false;
    for (size_t i = 0; i < kUnused.size(); ++i) {
        if (DosUpperCase(name[i]) != kUnused[i]) return false;
    }
    return true;
}

bool SameCallerName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (DosUpperCase(a[i]) != DosUpperCase(b[i])) return false;
    }
    return true;
}

int64_t CallerLockOffset(std::string_view user_name) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (const char c : user_name) {
        hash ^= static_cast<uint8_t>(DosUpperCase(c));
        hash *= 1099511628211ull;
    }
    return static_cast<int64_t>(hash & static_cast<uint64_t>(INT64_MAX));
}

// Matches what ReservationRecord builds. All the conditions are needed together: a finished
// character that happens to be named "UNUSED" still has hit points and so is not taken for a
// reservation.
bool IsUnfinishedCreation(const CharacterRecord& record) {
    // Every finished character has rolled hit points (6 or more, and a
    // tenth off at resurrection never reaches 0).
    return !IsEmptySlot(record) && FieldText(record.character_name) == kUnused &&
           record.gender == 'N' && record.max_hit_points == 0 && record.hit_points == 0;
}

// The slot counts as taken only if `user_name` does not begin with the mark; HasUnusedPrefix tells
// such names apart beforehand.
CharacterRecord ReservationRecord(const Game& game, std::string_view user_name) {
    CharacterRecord record = BlankCharacter(game);
    SetFieldText(record.caller_name, user_name);
    return record;
}

std::string WriteBlankPlayerFiles(Game& game, bool with_users) {
    NewPlayerFiles files;
    const bool done =
        (!with_users ||
         WriteBlankFile(game, files, files.users, "USER.STS", "Creating User File")) &&
        WriteBlankFile(game, files, files.saves, "USER.SAV", "Creating User Save File") &&
        // USER.STS last: whenever it exists, USER.SAV is whole beside it.
        PutInPlace(game, files, files.saves, "USER.SAV") &&
        (!with_users || PutInPlace(game, files, files.users, "USER.STS"));
    return done ? std::string() : files.error;
}

void CreatePlayerFiles(Game& game) {
    game.character = BlankCharacter(game);
    const std::string error = WriteBlankPlayerFiles(game, true);
    if (!error.empty()) FatalSetupError(game.door, game.last_io_result, error);
}

std::string PlayerFileSlotsRefusal(Game& game) {
    const PlayerFileSize size = MeasurePlayerFile(game, "USER.STS");
    game.last_io_result = kDosOk;
    const int64_t slots = size.slots + (size.torn_bytes != 0 ? 1 : 0);
    if (!size.exists || slots <= game.config.max_users) return std::string();
    return "ERROR: USER.STS holds " + std::to_string(slots) + " slots" +
           (size.torn_bytes != 0 ? " (the last of them torn)" : "") + ", but USERS in " +
           game.config_file_name + " is " + std::to_string(game.config.max_users) +
           ".  Set USERS to " + std::to_string(slots) +
           ": the characters above USERS would be out of reach.";
}

void CheckPlayerFiles(Game& game) {
    const std::string refusal = PlayerFileSlotsRefusal(game);
    if (!refusal.empty()) FatalSetupError(game.door, kDosOk, refusal);
    for (const char* name : {"USER.STS", "USER.SAV"}) {
        const PlayerFileSize size = MeasurePlayerFile(game, name);
        if (!size.exists) {
            if (std::string_view(name) == "USER.SAV") CheckSaveFileExists(game);
            continue;
        }
        if (size.slots < game.config.max_users || size.torn_bytes != 0)
            CheckSlots(game, name, size);
    }
    game.last_io_result = kDosOk;
}

uint16_t ReadCharacterRecord(DosFile& file, CharacterRecord& record,
                             const std::function<void()>& before_waiting) {
    CharacterBytes bytes{};
    size_t read = 0;
    const uint16_t result =
        DosReadRecords(file, bytes.data(), bytes.size(), 1, read, before_waiting);
    if (result == kDosOk) record = DecodeCharacter(bytes);
    return result;
}

uint16_t ReadCharacterRecords(DosFile& file, size_t count, std::vector<CharacterRecord>& records,
                              const std::function<void()>& before_waiting) {
    static_assert(kSlotsPerRead * kCharacterRecordSize <= 65536);
    std::vector<uint8_t> bytes(count * kCharacterRecordSize);
    size_t read = 0;
    const uint16_t result =
        DosReadRecords(file, bytes.data(), kCharacterRecordSize, count, read, before_waiting);
    // Sized by what was read, not by what was asked for: with 4 records left and a count of 10,
    // `records` holds 4 usable entries although the result is an error.
    records.resize(read);
    CharacterBytes one{};
    for (size_t i = 0; i < read; ++i) {
        std::memcpy(one.data(), bytes.data() + i * kCharacterRecordSize, one.size());
        records[i] = DecodeCharacter(one);
    }
    return result;
}

int SearchDots(int slots_read, int max_users) {
    if (slots_read <= 0) return 0;
    if (max_users <= kMaxSearchDots) return slots_read;
    const int64_t shares = static_cast<int64_t>(slots_read) * kMaxSearchDots;
    return static_cast<int>(
        std::min<int64_t>((shares + max_users - 1) / max_users, kMaxSearchDots));
}

uint16_t OpenPlayerFileForWriting(DoorSession& door, DosFile& file, const std::string& name) {
    // The first attempt shows whether the file is held by another node. Any other result, success
    // or failure, goes straight back; only a denial leads to the flush and the second open.
    const uint16_t result = DosTryOpen(file, name, DosShare::kReadWriteDenyWrite);
    if (result != kDosAccessDenied) return result;
    DoorFlush(door);
    return DosOpen(file, name, DosShare::kReadWriteDenyWrite);
}

namespace {

// The time_reset flag slot `offset` holds in the open file, or `fallback`
// when it cannot be read.
int16_t StoredTimeReset(DosFile& file, int64_t offset, int16_t fallback) {
    uint8_t flag[2] = {};
    if (DosSeek(file, offset + kTimeResetOffset) != kDosOk ||
        DosReadRecord(file, flag, sizeof flag) != kDosOk) {
        return fallback;
    }
    return static_cast<int16_t>(flag[0] | flag[1] << 8);
}

// Writes `record` into the current slot of `name`, or with no record clears
// the slot's time_reset flag alone. The slot must lie inside the file (a
// file with fewer slots than max_users is never extended: the record would
// land outside the file's own slots). `keep_time_reset` puts the slot's own
// flag on disk into the record first. Each failing step is reported once
// the file is closed.
void WriteSlotBytes(Game& game, const std::string& name, const CharacterRecord* record,
                    bool keep_time_reset) {
    const int slot = game.current_slot;
    if (slot < 1 || slot > game.config.max_users || game.retired) return;

    DosFile file;
    game.last_io_result = OpenPlayerFileForWriting(game.door, file, name);
    if (game.last_io_result != kDosOk) {
        ReportIoError(game.door, game.last_io_result, game.last_io_result,
                      "Unable to open " + name + ".");
        return;
    }

    const int64_t offset = static_cast<int64_t>(slot - 1) * kCharacterRecordSize;
    const int64_t size = DosFileSize(file);
    uint16_t result = kDosReadError;
    std::string step = "Setting position in " + name + ".";
    if (size >= offset + kCharacterRecordSize) {
        if (record == nullptr) {
            // The flag alone.
            static constexpr uint8_t kCleared[2] = {0, 0};
            result = DosSeek(file, offset + kTimeResetOffset);
            if (result == kDosOk) {
                step = "Writing to " + name + ".";
                result = DosWrite(file, kCleared, sizeof kCleared);
            }
        } else {
            CharacterRecord written = *record;
            if (keep_time_reset)
                written.time_reset = StoredTimeReset(file, offset, written.time_reset);
            result = DosSeek(file, offset);
            if (result == kDosOk) {
                step = "Writing to " + name + ".";
                const CharacterBytes bytes = EncodeCharacter(written);
                result = DosWrite(file, bytes.data(), bytes.size());
            }
        }
    }

    // The error boxes wait for the caller: the file is closed first, so no
    // other node waits on this caller's key.
    const uint16_t closed = DosClose(file);
    game.last_io_result = closed;
    if (result != kDosOk) ReportIoError(game.door, game.last_io_result, result, step);
    if (closed != kDosOk)
        ReportIoError(game.door, game.last_io_result, closed, "Unable to close " + name + ".");
}

}  // namespace

void WritePlayerSlot(Game& game, std::string_view file_name) {
    const std::string name(file_name);
    WriteSlotBytes(game, name, &game.character, name == "USER.STS");
}

void WriteCharacter(Game& game) {
    WritePlayerSlot(game, "USER.STS");
}

void ClearTimeReset(Game& game) {
    WriteSlotBytes(game, "USER.STS", nullptr, false);
}
