/*
 * Converts monster records between their 604-byte file form and the struct, and reads a monster
 * set for one encounter. OpenMonsterSet opens the two files and works out how many records may be
 * drawn, and ReadMonster fetches one of them by index. The description file is read forwards:
 * opening it consumes the count line, SkipToDescription the lines before the text, and
 * ShowMonsterDescription the text itself, so these calls must come in that order on the same open
 * file. Report leaves the failing code in game.last_io_result and shows the message the caller
 * chose.
 */
#include "world/monsters.h"

#include <cstring>
#include <string>

#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/little_endian.h"
#include "world/text_window.h"

namespace {

// Field offsets of the 604-byte record.
constexpr size_t kName = 0;
constexpr size_t kLevel = 41;
constexpr size_t kHitPointsBase = 43;
constexpr size_t kHitDice = 45;
constexpr size_t kArmorClass = 47;
constexpr size_t kAttacks = 49;
constexpr size_t kDamageDice = 51;
constexpr size_t kExperienceBase = 53;
constexpr size_t kExperienceRange = 57;
constexpr size_t kTerrainChars = 59;
constexpr size_t kUnused = 69;
constexpr size_t kPictureFile = 71;
constexpr size_t kAttackLines = 112;
constexpr size_t kDescriptionLine = 598;
constexpr size_t kDescriptionLineCount = 602;
constexpr size_t kEnd = 604;

// The stride of one attack line is 81 bytes, so six lines fill offsets 112 to 597 and
// description_line follows at 598.
constexpr size_t kAttackLineSize = sizeof(MonsterRecord::attack_lines[0]);

// PutRaw and GetRaw copy a whole field, so an array that outgrew its gap would run into the next
// field. These checks tie the offsets to the array sizes, for example 112 - 71 = 41 for
// picture_file.
static_assert(kEnd == kMonsterRecordSize);
static_assert(kLevel - kName == sizeof(MonsterRecord::name));
static_assert(kUnused - kTerrainChars == sizeof(MonsterRecord::terrain_chars));
static_assert(kPictureFile - kUnused == sizeof(MonsterRecord::unused));
static_assert(kAttackLines - kPictureFile == sizeof(MonsterRecord::picture_file));
static_assert(kDescriptionLine - kAttackLines == sizeof(MonsterRecord::attack_lines));
static_assert(sizeof(MonsterRecord::attack_lines) == 6 * 81);

// Copies all N bytes, including what stands after a NUL, so a decoded record encodes back to the
// same bytes. N is a byte count because the elements are one byte wide.
template <typename T, size_t N>
void PutRaw(MonsterBytes& bytes, size_t offset, const std::array<T, N>& field) {
    static_assert(sizeof(T) == 1);
    std::memcpy(bytes.data() + offset, field.data(), N);
}

template <typename T, size_t N>
void GetRaw(const MonsterBytes& bytes, size_t offset, std::array<T, N>& field) {
    static_assert(sizeof(T) == 1);
    std::memcpy(field.data(), bytes.data() + offset, N);
}

void Report(Game& game, std::string_view message, uint16_t code) {
    game.last_io_result = code;
    ReportError(game.door, message, code);
}

// For the scenario checker: a count line that is not the number of records
// of the header file, and bytes of a record cut short, which are never read.
void NoteMonsterCount(const MonsterSet& set, int32_t count_line, int64_t header_size) {
    // The division drops a record cut short: a file of 1300 bytes holds 2 records, and the
    // remaining 92 bytes lead to the second note.
    const int64_t records = header_size < 0 ? 0 : header_size / kMonsterRecordSize;
    if (count_line != records) {
        NoteRead(set.description, 1,
                 "the count line says " + std::to_string(count_line) + ", " + set.header.name +
                     " holds " + std::to_string(records) +
                     (records == 1 ? " monster" : " monsters") +
                     ": the game draws from the first " + std::to_string(set.count));
    }
    if (header_size > 0 && header_size % kMonsterRecordSize != 0) {
        NoteRead(set.header, 0,
                 std::to_string(header_size % kMonsterRecordSize) +
                     " bytes after the last whole 604-byte record are never read");
    }
}

}  // namespace

// The file form is packed, with level at the odd offset 41. The struct has alignment padding
// there, so the fields are written one by one instead of copying the struct as a block.
MonsterBytes EncodeMonster(const MonsterRecord& r) {
    MonsterBytes b{};
    PutRaw(b, kName, r.name);
    PutLe16(b, kLevel, r.level);
    PutLe16(b, kHitPointsBase, r.hit_points_base);
    PutLe16(b, kHitDice, r.hit_dice);
    PutLe16(b, kArmorClass, r.armor_class);
    PutLe16(b, kAttacks, r.attacks);
    PutLe16(b, kDamageDice, r.damage_dice);
    PutLe32(b, kExperienceBase, r.experience_base);
    PutLe16(b, kExperienceRange, r.experience_range);
    PutRaw(b, kTerrainChars, r.terrain_chars);
    PutRaw(b, kUnused, r.unused);
    PutRaw(b, kPictureFile, r.picture_file);
    // Line i starts at 112 + 81 * i; the first line of pair 2 is i = 2, at offset 274.
    for (size_t i = 0; i < r.attack_lines.size(); ++i)
        PutRaw(b, kAttackLines + i * kAttackLineSize, r.attack_lines[i]);
    PutLe32(b, kDescriptionLine, r.description_line);
    PutLe16(b, kDescriptionLineCount, r.description_line_count);
    return b;
}

MonsterRecord DecodeMonster(const MonsterBytes& b) {
    MonsterRecord r;
    GetRaw(b, kName, r.name);
    r.level = GetLe16(b, kLevel);
    r.hit_points_base = GetLe16(b, kHitPointsBase);
    r.hit_dice = GetLe16(b, kHitDice);
    r.armor_class = GetLe16(b, kArmorClass);
    r.attacks = GetLe16(b, kAttacks);
    r.damage_dice = GetLe16(b, kDamageDice);
    r.experience_base = GetLe32(b, kExperienceBase);
    r.experience_range = GetLe16(b, kExperienceRange);
    GetRaw(b, kTerrainChars, r.terrain_chars);
    GetRaw(b, kUnused, r.unused);
    GetRaw(b, kPictureFile, r.picture_file);
    for (size_t i = 0; i < r.attack_lines.size(); ++i)
        GetRaw(b, kAttackLines + i * kAttackLineSize, r.attack_lines[i]);
    r.description_line = GetLe32(b, kDescriptionLine);
    r.description_line_count = GetLe16(b, kDescriptionLineCount);
    return r;
}

bool MonsterFitsTerrain(const MonsterRecord& monster, uint8_t map_char) {
    for (char c : monster.terrain_chars) {
        // The cast matters for characters above 127: where char is signed they are negative and
        // would not equal the unsigned map character.
        if (static_cast<uint8_t>(c) == map_char) return true;
    }
    return false;
}

int32_t UsableMonsterCount(int32_t count_line, int64_t header_size) {
    if (count_line <= 0 || header_size <= 0) return 0;
    const int64_t whole = header_size / kMonsterRecordSize;
    // The result is the smaller of the two: a count line of 12 with a header of 3020 bytes gives
    // 5. The narrowing cannot overflow, since `whole` is below an int32_t there.
    return whole < count_line ? static_cast<int32_t>(whole) : count_line;
}

bool SkipToDescription(DosFile& file, int32_t description_line, uint16_t& io_result,
                       int32_t* skipped) {
    io_result = kDosOk;
    bool empty = false;
    int32_t counter = 1;
    // The counter is the number of the next line, so description_line 4 reads three lines and
    // leaves the fourth to be read; 1 or less reads nothing.
    for (; counter < description_line && !empty; ++counter) {
        empty = ReadTextLine(file, io_result).empty();
        // Leaving before the increment keeps the failed line out of `skipped`. An empty line is
        // counted: if the second line is empty, `skipped` is 2.
        if (io_result != kDosOk) break;
    }
    if (skipped != nullptr) *skipped = counter - 1;
    return io_result == kDosOk;
}

MonsterSetOpen OpenMonsterSet(Game& game, std::string_view base,
                              const MonsterFileMessages& messages, MonsterSet& set) {
    const std::string header_name = std::string(base) + ".HDR";
    const std::string description_name = std::string(base) + ".TXT";
    // Both names are tested before either file is opened, so an incomplete pair is passed over
    // without an error box.
    if (!FileExists(header_name) || !FileExists(description_name)) return MonsterSetOpen::kMissing;

    uint16_t code = DosOpen(set.header, header_name, DosShare::kReadDenyNone);
    // Each step depends on the success of the one before, so the code reported below belongs to
    // the step that failed.
    if (code == kDosOk) code = DosOpen(set.description, description_name, DosShare::kReadDenyNone);
    int32_t count_line = 0;
    if (code == kDosOk) count_line = ReadLongLine(set.description, code);
    if (code != kDosOk) {
        // Which files are open depends on the step that failed. The results of these closes are
        // dropped so that the first error is the one reported.
        if (DosIsOpen(set.header)) DosClose(set.header);
        if (DosIsOpen(set.description)) DosClose(set.description);
        Report(game, messages.opening, code);
        return MonsterSetOpen::kFailed;
    }
    game.last_io_result = kDosOk;
    const int64_t header_size = DosFileSize(set.header);
    set.count = UsableMonsterCount(count_line, header_size);
    if (ReadNotesOn()) NoteMonsterCount(set, count_line, header_size);
    return MonsterSetOpen::kOpen;
}

bool ReadMonster(Game& game, MonsterSet& set, int32_t index, const MonsterFileMessages& messages,
                 MonsterRecord& monster) {
    MonsterBytes bytes{};
    // Preset to an error so that a negative index skips the seek and the read and is reported like
    // a failed read.
    uint16_t code = kDosReadError;
    // Widened before multiplying, because an index past about 3.5 million would overflow 32 bits.
    if (index >= 0) code = DosSeek(set.header, static_cast<int64_t>(index) * kMonsterRecordSize);
    if (code == kDosOk) code = DosReadRecord(set.header, bytes.data(), bytes.size());
    if (code != kDosOk) {
        Report(game, messages.reading, code);
        return false;
    }
    // Assigned only after a full read, so a failure leaves the caller's record as it was.
    monster = DecodeMonster(bytes);
    return true;
}

void CloseMonsterHeader(Game& game, MonsterSet& set, const MonsterFileMessages& messages) {
    const uint16_t code = DosClose(set.header);
    if (code != kDosOk) Report(game, messages.closing, code);
}

bool SkipToMonsterDescription(Game& game, MonsterSet& set, const MonsterRecord& monster,
                              const MonsterFileMessages& messages) {
    uint16_t code = kDosOk;
    // Stopping early at an empty line also counts as success; a false result means a read failed.
    if (SkipToDescription(set.description, monster.description_line, code)) return true;
    Report(game, messages.skipping, code);
    return false;
}

void ShowMonsterDescription(Game& game, MonsterSet& set, const MonsterRecord& monster) {
    // A count of zero or less writes nothing and leaves last_io_result unchanged.
    for (int i = 0; i < monster.description_line_count; ++i) {
        uint16_t code = kDosOk;
        std::string line = ReadTextLine(set.description, code);
        game.last_io_result = code;
        if (code != kDosOk) {
            ReportError(game.door, "Reading Monster Description.", code);
            // A failed line still uses up one of the count, so the loop ends even if every read
            // fails.
            continue;
        }
        DoorWrite(game.door, line + "||");
    }
}

uint16_t CloseMonsterDescription(MonsterSet& set) {
    // Closing twice is allowed: the second call finds the file closed and reports success.
    if (!DosIsOpen(set.description)) return kDosOk;
    return DosClose(set.description);
}

bool AnnounceMonster(Game& game, MonsterSet& set, const MonsterRecord& monster,
                     uint16_t& close_result) {
    DoorSession& door = game.door;
    ClearLowerScreen(door, kLowerWindowRow);
    DoorGotoXY(door, 1, kLowerWindowRow);
    const bool surprised = RandomReal(game) > 0.5;
    DoorWrite(door, surprised ? "You have been surprised by a monster.||||"
                              : "You encounter a monster.||||");
    ShowMonsterDescription(game, set, monster);
    // Closed before the key wait (nothing is locked by a read-only open anyway).
    close_result = CloseMonsterDescription(set);
    PressAnyKey(door, false, game.scenario.primary_color);
    return surprised;
}
