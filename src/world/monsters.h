// Monsters: the 604-byte record of a monster header file, and the reader of
// a monster set (BASE.HDR with the records, BASE.TXT with the count line and
// the descriptions) shared by the wilderness, the fight and the dungeons.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

struct Game;

inline constexpr int kMonsterRecordSize = 604;
using MonsterBytes = std::array<uint8_t, kMonsterRecordSize>;

inline constexpr int kAttackLinePairs = 3;
inline constexpr int kTerrainCharCount = 10;

// Text fields keep their raw bytes: a text ends at its first NUL, or fills
// its field when it has none (see FieldText).
struct MonsterRecord {
    std::array<char, 41> name{};
    int16_t level = 0;
    int16_t hit_points_base = 0;
    int16_t hit_dice = 0;
    int16_t armor_class = 0;
    int16_t attacks = 0;
    int16_t damage_dice = 0;
    int32_t experience_base = 0;
    int16_t experience_range = 0;
    std::array<char, kTerrainCharCount> terrain_chars{};  // all ten are compared
    std::array<uint8_t, 2> unused{};
    std::array<char, 41> picture_file{};  // under ANSIS\; empty for none
    // First and second line of pair 1, of pair 2, of pair 3.
    std::array<std::array<char, 81>, 2 * kAttackLinePairs> attack_lines{};
    int32_t description_line = 0;  // from 1, the line after the count line
    int16_t description_line_count = 0;
};

MonsterBytes EncodeMonster(const MonsterRecord& record);
MonsterRecord DecodeMonster(const MonsterBytes& bytes);

// True when one of the ten terrain characters is `map_char`.
bool MonsterFitsTerrain(const MonsterRecord& monster, uint8_t map_char);

// The records a set offers: the count line, but never more than the whole
// records of a header file of `header_size` bytes; 0 when the count line is 0
// or less.
int32_t UsableMonsterCount(int32_t count_line, int64_t header_size);

// Skips from the line after the count line to the `description_line`-th
// line. An empty line (or the end of the file) ends the skipping early: the
// description is then read from the line after it. False when a read failed
// (`io_result` holds the code). `skipped`, when given, counts the lines read.
bool SkipToDescription(DosFile& file, int32_t description_line, uint16_t& io_result,
                       int32_t* skipped = nullptr);

// What the error boxes of a monster set say; the wilderness and the dungeons
// name their files differently.
struct MonsterFileMessages {
    std::string_view opening;   // an open, or the count line, failed
    std::string_view reading;   // a record could not be read
    std::string_view closing;   // a file could not be closed
    std::string_view skipping;  // a line before the description could not be read
};

inline constexpr MonsterFileMessages kTerrainMonsterMessages{
    "Opening Terrain Monster File.", "Reading Terrain Monster File.",
    "Closing Terrain Monster File.", "Reading Terrain Monster Description"};

// A monster set opened for one encounter. Both files are read-only and
// shared, so nothing is locked while the caller is asked for keys.
struct MonsterSet {
    DosFile header;
    DosFile description;  // positioned after the count line once open
    int32_t count = 0;    // UsableMonsterCount of the count line
};

enum class MonsterSetOpen : uint8_t {
    kMissing,  // a file of the pair does not exist: no message, no monster
    kFailed,   // an open or the count line failed; reported, nothing left open
    kOpen,
};

// Opens BASE.HDR and BASE.TXT and reads the count line.
MonsterSetOpen OpenMonsterSet(Game& game, std::string_view base,
                              const MonsterFileMessages& messages, MonsterSet& set);
// Record `index` (from 0) of the header file; a failed read is reported.
bool ReadMonster(Game& game, MonsterSet& set, int32_t index, const MonsterFileMessages& messages,
                 MonsterRecord& monster);
// Closes the header file; a failure is reported.
void CloseMonsterHeader(Game& game, MonsterSet& set, const MonsterFileMessages& messages);
// Skips to the monster's description; a failed read is reported and gives false.
bool SkipToMonsterDescription(Game& game, MonsterSet& set, const MonsterRecord& monster,
                              const MonsterFileMessages& messages);
// Writes the description lines, each followed by a line break; a line that
// cannot be read is reported ("Reading Monster Description.") and left out.
void ShowMonsterDescription(Game& game, MonsterSet& set, const MonsterRecord& monster);
// Closes the description file and returns the result code (reported by the caller).
uint16_t CloseMonsterDescription(MonsterSet& set);

// The meeting in the lower window: "You encounter a monster." or, on a
// surprise (rolled here), "You have been surprised by a monster.", the
// description, then a key wait with the description file already closed.
// Returns the surprise; `close_result` is the close's result (reported by the caller).
bool AnnounceMonster(Game& game, MonsterSet& set, const MonsterRecord& monster,
                     uint16_t& close_result);
