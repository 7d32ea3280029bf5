// Ruins on the wilderness mask ("N" to "W"), their text and statistics files.
#pragma once

#include <cstdint>
#include <string>

struct Game;

inline constexpr uint8_t kFirstRuinCode = 'N';
inline constexpr uint8_t kLastRuinCode = 'W';

inline bool IsRuinCode(uint8_t code) {
    return code >= kFirstRuinCode && code <= kLastRuinCode;
}
// The ruin number of a ruin code: code - 77, modulo 10 ("N" is 1, "W" is 0).
inline int RuinNumber(uint8_t code) {
    return (code - 77) % 10;
}

// What "RUIN<k>.STS" holds: the relic the ruin gives and the relic whose
// guardian bars it, each as the letter read (a letter "A" to "M", in either
// case, names a relic; anything else none).
struct RuinStatistics {
    uint8_t relic = 0;
    uint8_t guardian = 0;
};

// Reads the statistics file `name`; false (after the error box) when it
// cannot be opened.
bool ReadRuinStatistics(Game& game, const std::string& name, RuinStatistics& statistics);

// "RUIN" + k + ".TXT" or ".STS" in the terrain directory.
std::string RuinFileName(const Game& game, int ruin, const char* extension);

// The character reaches ruin `ruin` (0 to 9): its text, its relic and its
// guardian, then the whole map again. True when the character may step onto
// the ruin's cell.
bool VisitRuin(Game& game, int ruin);
