/*
 * Sets the flag slot by slot through one open of USER.STS. The file's size against USERS is
 * settled before anything is written, then each slot is read, tested and flagged in turn. The
 * first failing step ends the run with its DOS code on the local screen, and slots flagged before
 * it stay flagged.
 */
#include "character/time_reset.h"

#include <string>

#include "character/player_files.h"
#include "door/door.h"
#include "game/game.h"
#include "platform/dos_file.h"

namespace {

int Fail(Game& game, const std::string& message, uint16_t code) {
    LocalWrite(game.door, "ERROR: " + message + " (DOS error " + std::to_string(code) + ")\r\n");
    return 1;
}

}  // namespace

int ResetCallerTimes(Game& game) {
    const std::string refusal = PlayerFileSlotsRefusal(game);
    if (!refusal.empty()) {
        LocalWrite(game.door, refusal + "\r\n");
        return 1;
    }
    DosFile file;
    uint16_t code = DosOpen(file, "USER.STS", DosShare::kReadWriteDenyWrite);
    if (code != kDosOk) return Fail(game, "Unable to open USER.STS.", code);
    const int64_t size = DosFileSize(file);
    // The division drops a torn last record, and a negative size counts as no slots.
    int64_t slots = size < 0 ? 0 : size / kCharacterRecordSize;
    if (slots > game.config.max_users) slots = game.config.max_users;

    int reset = 0;
    for (int64_t slot = 0; slot < slots; ++slot) {
        const int64_t at = slot * kCharacterRecordSize;
        CharacterRecord record;
        code = DosSeek(file, at);
        if (code == kDosOk) code = ReadCharacterRecord(file, record);
        if (code != kDosOk) {
            DosClose(file);
            return Fail(game, "Reading USER.STS.", code);
        }
        if (IsEmptySlot(record)) continue;
        static constexpr uint8_t kSet[2] = {1, 0};
        // The read left the position behind this record, so the seek goes back to the flag within
        // it.
        code = DosSeek(file, at + kTimeResetOffset);
        if (code == kDosOk) code = DosWrite(file, kSet, sizeof kSet);
        if (code != kDosOk) {
            DosClose(file);
            return Fail(game, "Writing USER.STS.", code);
        }
        ++reset;
    }
    code = DosClose(file);
    if (code != kDosOk) return Fail(game, "Closing USER.STS.", code);
    LocalWrite(game.door, "Time reset for " + std::to_string(reset) +
                              (reset == 1 ? " character.\r\n" : " characters.\r\n"));
    return 0;
}
