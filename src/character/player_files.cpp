#include "character/player_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

constexpr std::string_view kUnused = "UNUSED";

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Creates one player file holding `max_users` blank records; every failure ends the program.
void CreateBlankFile(Game& game, std::string_view file_name, std::string_view progress) {
    const std::string name(file_name);
    DosFile file;
    game.last_io_result = DosCreate(file, name, DosShare::kReadWriteDenyWrite);
    if (game.last_io_result != kDosOk) {
        FatalSetupError(game.door, game.last_io_result, "ERROR: Unable to create " + name + ".");
    }
    LocalWrite(game.door, progress);
    const CharacterBytes blank = EncodeCharacter(game.character);
    for (int slot = 1; slot <= game.config.max_users; ++slot) {
        game.last_io_result = DosWrite(file, blank.data(), blank.size());
        if (game.last_io_result != kDosOk) {
            FatalSetupError(game.door, game.last_io_result, "ERROR: Trouble writing " + name + ".");
        }
        LocalWrite(game.door, ".");
    }
    LocalWrite(game.door, "Done.\r\n");
    game.last_io_result = DosClose(file);
    if (game.last_io_result != kDosOk) {
        FatalSetupError(game.door, game.last_io_result, "ERROR: Unable to close " + name + ".");
    }
}

// A read-only open takes no lock, so a record read could meet another node's
// write half done. A shared lock for the moment of the read keeps writers out
// (a writer holds the whole file while it has it open), so every record read
// is whole. A writer that keeps the file longer than a second is not waited
// for: readers never hang on another node.
bool LockForReading(int fd) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    auto pause = std::chrono::milliseconds(1);
    auto waited = std::chrono::milliseconds(0);
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EACCES) || waited >= std::chrono::seconds(1)) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        waited += pause;
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void UnlockAfterReading(int fd) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    while (fcntl(fd, F_OFD_SETLK, &lock) != 0 && errno == EINTR) {
    }
}

}  // namespace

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
    record.relics_found.fill(' ');
    record.relics_delivered.fill(' ');
    return record;
}

bool IsEmptySlot(const CharacterRecord& record) {
    for (size_t i = 0; i < kUnused.size(); ++i) {
        if (UpperAscii(record.caller_name[i]) != kUnused[i]) return false;
    }
    return true;
}

bool IsListedSlot(const CharacterRecord& record) {
    for (size_t i = 0; i < kUnused.size(); ++i) {
        if (record.caller_name[i] != kUnused[i]) return true;
    }
    return false;
}

void CreatePlayerFiles(Game& game) {
    game.character = BlankCharacter(game);
    CreateBlankFile(game, "USER.STS", "Creating User File");
    CreateBlankFile(game, "USER.SAV", "Creating User Save File");
}

uint16_t ReadCharacterRecord(DosFile& file, CharacterRecord& record) {
    CharacterBytes bytes{};
    // A writing open already keeps every other writer out (and must not have
    // its own lock turned into a shared one).
    const bool locked = !file.writable && DosIsOpen(file) && LockForReading(file.fd);
    const uint16_t result = DosReadRecord(file, bytes.data(), bytes.size());
    if (locked) UnlockAfterReading(file.fd);
    if (result == kDosOk) record = DecodeCharacter(bytes);
    return result;
}

void WritePlayerSlot(Game& game, std::string_view file_name) {
    const int slot = game.current_slot;
    if (slot < 1 || slot > game.config.max_users) return;
    const std::string name(file_name);

    DosFile file;
    game.last_io_result = DosOpen(file, name, DosShare::kReadWriteDenyWrite);
    if (game.last_io_result != kDosOk) {
        ReportIoError(game.door, game.last_io_result, game.last_io_result,
                      "Unable to open " + name + ".");
        return;
    }

    // A file with fewer slots than max_users is never extended: the record
    // would land outside the file's own slots.
    const int64_t offset = static_cast<int64_t>(slot - 1) * kCharacterRecordSize;
    const int64_t size = DosFileSize(file);
    uint16_t result = kDosReadError;
    if (size >= offset + kCharacterRecordSize) result = DosSeek(file, offset);
    if (result != kDosOk) {
        ReportIoError(game.door, game.last_io_result, result, "Setting position in " + name + ".");
    } else {
        const CharacterBytes bytes = EncodeCharacter(game.character);
        result = DosWrite(file, bytes.data(), bytes.size());
        game.last_io_result = result;
        if (result != kDosOk)
            ReportIoError(game.door, game.last_io_result, result, "Writing to " + name + ".");
    }

    result = DosClose(file);
    game.last_io_result = result;
    if (result != kDosOk)
        ReportIoError(game.door, game.last_io_result, result, "Unable to close " + name + ".");
}

void WriteCharacter(Game& game) {
    WritePlayerSlot(game, "USER.STS");
}
