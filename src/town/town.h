// The town: its file, header and description, and the menu of its
// establishments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DosFile;
struct Game;

inline constexpr int kFirstTownCode = 0x21;  // "!" marks town 1 on the mask
inline constexpr int kLastTownCode = 0x29;   // ")" marks town 9

// The town a mask code marks (1 to 9), or 0.
inline int TownOfMaskCode(uint8_t code) {
    return code >= kFirstTownCode && code <= kLastTownCode ? code - 0x20 : 0;
}

// Lines 1 to 5 of a town file, read afresh on every entry.
struct TownInfo {
    std::string name;  // at most 50
    int32_t population = 0;
    int32_t elevation = 0;
    std::string mayor;  // at most 50
    int16_t alignment = 0;
};

// The visit: header and description (or the inn, after a booked night),
// then the menu until "Q" or the end of the call. `quit` is only read.
// A call that ends inside the town keeps `town`, so the next Play Game
// starts there.
void EnterTown(Game& game, int16_t town_number, const bool& quit);
// Clears the screen and draws the header; the cursor ends at (1, 8).
void ShowTownHeader(Game& game, const TownInfo& info);
// Draws the header and the menu and returns the key pressed, in upper case
// (0 when the call must end).
uint8_t TownMenu(Game& game, char town_digit, const TownInfo& info);
// Reads lines 1 to 5 of an open town file; each failed read is reported and
// reading goes on.
TownInfo ReadTownInfo(Game& game, DosFile& file);
// Reads the following lines of an open text file up to an empty line or the
// end of the file; false when a read failed (last_io_result holds the code).
bool ReadTextToBlankLine(Game& game, DosFile& file, std::vector<std::string>& lines);
// Writes the following lines of an open text file, each followed by a line
// break, up to an empty line or the end of the file.
void ShowTextToBlankLine(Game& game, DosFile& file);
// For the scenario checker: an alignment (read on line `line` of `file`)
// that is no row of the alignment table.
void NoteAlignment(const Game& game, const DosFile& file, int32_t line, int16_t alignment);
// Shows a description file with ShowTextToBlankLine; a file that cannot be
// opened shows nothing and reports nothing.
void ShowDescriptionFile(Game& game, const std::string& file_name);
