#include "scores/scores.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "character/character_record.h"
#include "character/player_files.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr size_t kHighScoreEntries = 9;
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kCrLf = "\r\n";
constexpr char kSingleLine = '\xC4';
constexpr char kDoubleLine = '\xCD';

std::string Blanks(int count) {
    return count > 0 ? std::string(count, ' ') : std::string();
}

// Decimal form preceded by blanks up to `width` columns; wider numbers are written in full.
std::string RightAligned(int64_t value, int width) {
    const std::string digits = std::to_string(value);
    return Blanks(width - static_cast<int>(digits.size())) + digits;
}

// 40 x C4, 2 blanks, 10 x C4, 2 blanks, 5 x C4, 2 blanks, 9 x C4: the rule under the columns.
std::string ColumnRule() {
    return std::string(40, kSingleLine) + "  " + std::string(10, kSingleLine) + "  " +
           std::string(5, kSingleLine) + "  " + std::string(9, kSingleLine);
}

// Name, then blanks so that the experience ends 52 columns from the start.
std::string NameAndExperience(const CharacterRecord& record) {
    const std::string name = FieldText(record.character_name);
    const std::string experience = std::to_string(record.experience);
    return name + Blanks(52 - static_cast<int>(name.size() + experience.size())) + experience;
}

std::string ScoreHeading() {
    std::string text;
    text += std::string(kEsc) + "[2J" + std::string(kEsc) + "[1;37m" + Blanks(34) + "High Scores";
    text += kCrLf;
    text += std::string(kEsc) + "[1;31m" + Blanks(34) + std::string(11, kSingleLine);
    text += std::string(kCrLf) + std::string(kCrLf) + std::string(kCrLf);
    text +=
        std::string(kEsc) + "[1;37mRank  Character Name" + Blanks(28) + "Experience  Level  Gold";
    text += kCrLf;
    text += std::string(kEsc) + "[34m" + std::string(4, kSingleLine) + "  " + ColumnRule();
    text += std::string(kCrLf) + std::string(kEsc) + "[1;37m";
    return text;
}

std::string ScoreLine(int rank, const CharacterRecord& record) {
    const std::string name = FieldText(record.character_name);
    return RightAligned(rank, 3) + Blanks(3) + name + Blanks(42 - static_cast<int>(name.size())) +
           RightAligned(record.experience, 10) + RightAligned(record.level, 6) +
           RightAligned(record.gold, 12) + std::string(kCrLf);
}

std::string HallOfFameHeading() {
    std::string text;
    text += std::string(kEsc) + "[2J" + std::string(kEsc) + "[1;37m" + Blanks(34) + "Hall of Fame";
    text += kCrLf;
    text += std::string(kEsc) + "[0;31m" + Blanks(34) + std::string(12, kDoubleLine);
    text += std::string(kCrLf) + std::string(kCrLf) + std::string(kCrLf);
    text += std::string(kEsc) + "[1;37mCharacter Name" + Blanks(28) + "Experience  Level  Gold";
    text += kCrLf;
    text += std::string(kEsc) + "[34m" + ColumnRule() + std::string(kEsc) + "[37m";
    text += kCrLf;
    return text;
}

std::string HallOfFameLine(const CharacterRecord& record) {
    return NameAndExperience(record) + RightAligned(record.level, 6) +
           RightAligned(record.gold, 12) + std::string(kCrLf);
}

uint16_t WriteText(DosFile& file, std::string_view text) {
    return DosWrite(file, text.data(), text.size());
}

// Highest experience first; an equal experience goes after the entries already there.
void OfferToList(std::vector<CharacterRecord>& list, const CharacterRecord& record) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].experience < record.experience) {
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), record);
            if (list.size() > kHighScoreEntries) list.pop_back();
            return;
        }
    }
    if (list.size() < kHighScoreEntries) list.push_back(record);
}

// Goes through the slots of USER.STS in order, many per read, giving each
// to `visit` (outside the read's lock) until it answers false. A failed read
// shows the error box after the slots read before it.
void ForEachUserSlot(Game& game, DosFile& file,
                     const std::function<bool(const CharacterRecord&)>& visit) {
    std::vector<CharacterRecord> block;
    for (int first = 1; first <= game.config.max_users; first += static_cast<int>(kSlotsPerRead)) {
        const size_t count =
            std::min<size_t>(kSlotsPerRead, static_cast<size_t>(game.config.max_users - first + 1));
        const uint16_t result = ReadCharacterRecords(file, count, block);
        for (const CharacterRecord& record : block) {
            if (!visit(record)) return;
        }
        game.last_io_result = result;
        if (result != kDosOk) {
            ReportIoError(game.door, game.last_io_result, result, "Reading USER.STS.");
            return;
        }
    }
}

// Closes `file`; the error box with `message` when the close fails.
void CloseListingFile(Game& game, DosFile& file, std::string_view message) {
    const uint16_t result = DosClose(file);
    game.last_io_result = result;
    if (result != kDosOk) ReportIoError(game.door, game.last_io_result, result, message);
}

std::vector<CharacterRecord> CollectHighScores(Game& game) {
    std::vector<CharacterRecord> list;
    if (!FileExists("USER.STS")) return list;
    DosFile file;
    const uint16_t opened = DosOpen(file, "USER.STS", DosShare::kReadDenyNone);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportIoError(game.door, game.last_io_result, opened, "Unable to open USER.STS.");
        return list;
    }
    ForEachUserSlot(game, file, [&list](const CharacterRecord& record) {
        if (IsListedSlot(record) && !IsUnfinishedCreation(record)) OfferToList(list, record);
        return true;
    });
    CloseListingFile(game, file, "Closing USER.STS.");
    return list;
}

// The error box for a failed open of a listing file.
void ReportOpenFailure(Game& game, uint16_t result, std::string_view message,
                       const std::string& name) {
    ReportWriteOpenError(game.door, game.last_io_result, result, message, name);
}

// Writes a listing file whole: built under a temporary name and renamed over
// the old one, so that another node showing it meanwhile sees the old file or
// the new one, and a failed write (a full disk) leaves the old file.
void WriteListingFile(Game& game, const std::string& name, std::string_view text,
                      std::string_view name_in_messages) {
    const std::string what(name_in_messages);
    DosReplacement file;
    uint16_t result = DosBeginReplace(file, name);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportOpenFailure(game, result, "Unable to Open " + what + ".", name);
        return;
    }
    result = WriteText(file.file, text);
    game.last_io_result = result;
    if (result != kDosOk) {
        DosAbandonReplace(file);
        ReportIoError(game.door, game.last_io_result, result, "Writing " + what + ".");
        return;
    }
    result = DosCommitReplace(file);
    game.last_io_result = result;
    if (result != kDosOk)
        ReportIoError(game.door, game.last_io_result, result, "Closing " + what + ".");
}

// The name as raw characters: a "||" in it is shown, not taken as a line break.
void WriteName(Game& game, const std::string& name) {
    for (char c : name)
        DoorWriteChar(game.door, static_cast<uint8_t>(c));
}

}  // namespace

void WriteScoreFile(Game& game) {
    const std::vector<CharacterRecord> list = CollectHighScores(game);
    std::string text = ScoreHeading();
    for (size_t i = 0; i < list.size(); ++i)
        text += ScoreLine(static_cast<int>(i + 1), list[i]);
    WriteListingFile(game, game.config.score_file, text, "Score File");
}

void CreateHallOfFameFile(Game& game) {
    WriteListingFile(game, game.config.hall_of_fame_file, HallOfFameHeading(), "Hall of Fame File");
}

bool AddHallOfFameEntry(Game& game) {
    DosFile file;
    uint16_t result = DosOpen(file, game.config.hall_of_fame_file, DosShare::kReadWriteDenyWrite);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportOpenFailure(game, result, "Unable to Open Hall of Fame File.",
                          game.config.hall_of_fame_file);
        return false;
    }
    result = DosSeek(file, -1);
    if (result == kDosOk) result = WriteText(file, HallOfFameLine(game.character));
    // The file is let go before any box waits for the caller: other nodes
    // may be waiting to write it.
    const uint16_t closed = DosClose(file);
    game.last_io_result = result;
    if (result != kDosOk)
        ReportIoError(game.door, game.last_io_result, result, "Writing Hall of Fame File.");
    game.last_io_result = closed;
    if (closed != kDosOk)
        ReportIoError(game.door, game.last_io_result, closed, "Closing Hall of Fame File.");
    return result == kDosOk && closed == kDosOk;
}

void ShowUserList(Game& game) {
    if (!FileExists("USER.STS")) return;
    DosFile file;
    // One try only: this listing does not wait for a writer.
    const uint16_t opened = DosTryOpen(file, "USER.STS", DosShare::kReadDenyNone);
    game.last_io_result = opened;
    if (opened != kDosOk) {
        ReportIoError(game.door, game.last_io_result, opened, "Unable to open USER.STS.");
        return;
    }

    DoorSession& door = game.door;
    DoorClearScreen(door);
    DoorSetColor(door, 0, 1, 7, 0);
    DoorWrite(door, Blanks(34) + "User List||");
    DoorSetColor(door, 0, 0, 4, 0);
    DoorWrite(door, Blanks(34) + std::string(9, kDoubleLine) + "||||||");
    DoorSetColor(door, 0, 1, 7, 0);
    DoorWrite(door, "Character Name" + Blanks(28) + "Experience  Level  Gold||");
    DoorSetColor(door, 0, 1, 1, 0);
    DoorWrite(door, ColumnRule() + "||");
    DoorSetColor(door, 0, 1, 7, 0);

    // The entries start on row 7, below the heading, a screenful at a time.
    ListPager pager{7};
    ForEachUserSlot(game, file, [&](const CharacterRecord& record) {
        if (!IsListedSlot(record) || IsUnfinishedCreation(record)) return true;
        if (!NextListLine(door, pager)) return false;
        const std::string name = FieldText(record.character_name);
        const std::string experience = std::to_string(record.experience);
        WriteName(game, name);
        DoorWrite(door, Blanks(52 - static_cast<int>(name.size() + experience.size())) +
                            experience + RightAligned(record.level, 6) +
                            RightAligned(record.gold, 12) + "||");
        return true;
    });
    CloseListingFile(game, file, "Closing USER.STS.");
}
