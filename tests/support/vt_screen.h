// An 80 x 25 terminal rendered by libvterm: what a caller would see.
// Positions are 1-based, as the game uses them: column 1-80, row 1-25.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

inline constexpr int kVtColumns = 80;
inline constexpr int kVtRows = 25;

struct VtCell {
    char32_t ch = U' ';   // blank cells read as a space
    int fg = 7;           // PC colour 0-7: black blue green cyan red magenta brown/yellow white
    bool bright = false;  // bold or a high-intensity (8-15) foreground
    int bg = 0;           // PC colour 0-7
    bool blink = false;
    bool reverse = false;    // fg and bg are reported as set, not swapped
    bool default_fg = true;  // the terminal's own colours (fg reads 7, bg 0)
    bool default_bg = true;
};

struct VtPos {
    int column = 1;
    int row = 1;
    bool operator==(const VtPos&) const = default;
};

struct VtScreen {
    VtScreen();
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
};

// Feeds bytes in code page 437 (what the door sends a remote caller).
void VtFeed(VtScreen& screen, std::string_view cp437_bytes);
// Feeds UTF-8 as is (a local terminal with a UTF-8 locale).
void VtFeedUtf8(VtScreen& screen, std::string_view utf8);
// Back to a blank screen, cursor home, default colours.
void VtReset(VtScreen& screen);

// Row text in UTF-8 with trailing blanks trimmed; "" outside the screen.
std::string VtRowText(const VtScreen& screen, int row);
// `length` cells from (column, row) in UTF-8, not trimmed; clipped to the row.
std::string VtText(const VtScreen& screen, int column, int row, int length);
// The cell at (column, row); a default blank cell outside the screen.
VtCell VtCellAt(const VtScreen& screen, int column, int row);
VtPos VtCursor(const VtScreen& screen);
// First position of UTF-8 `text` within a row, scanning rows top-down;
// {0, 0} when absent. Text does not match across rows.
VtPos VtFind(const VtScreen& screen, std::string_view text);
bool VtContains(const VtScreen& screen, std::string_view text);
// "" when both screens show exactly the same: every cell's characters and
// attributes, colours told apart down to the terminal's default colours (not
// the same as black or white), and the cursor. A cell erased and a cell
// written with a space are both blank, and a blank shows only its background
// and attributes other than brightness (its foreground colour does not show). Otherwise the first
// difference, for a failure message.
std::string VtDifference(const VtScreen& a, const VtScreen& b);
// All rows with numbers and the cursor, for failure messages.
std::string VtDump(const VtScreen& screen);
