/*
 * Feeds a caller's output into a libvterm terminal and reads back cells, text and colours in the
 * terms the tests use. Bytes enter through VtFeedUtf8, with CP437 input converted first, and
 * change the terminal state held by the VtScreen. The readers go through RawCell, which turns
 * 1-based positions into libvterm's 0-based ones. VtCellAt maps a raw cell to PC colours and one
 * character, and the text, search and dump functions build on it. VtDifference compares raw cells
 * instead, because the PC mapping loses detail.
 */
#include "vt_screen.h"

#include <vterm.h>

#include <cstdio>

#include "door/cp437.h"

namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to PC order.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Replies to terminal queries (cursor reports and the like) are not needed.
void DiscardOutput(const char*, size_t, void*) {}

bool OnScreen(int column, int row) {
    return column >= 1 && column <= kVtColumns && row >= 1 && row <= kVtRows;
}

// PC colour and whether the colour itself is high intensity.
void ToPcColour(const VTermScreen* screen, VTermColor colour, bool foreground, int& pc,
                bool& high) {
    // The colour arrives by value, so the RGB conversion below leaves the caller's cell untouched.
    high = false;
    // Defaults are tested first: the default flag sits beside the colour's type, so a default
    // colour would otherwise be taken for an ordinary indexed or RGB one.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        pc = foreground ? 7 : 0;
        return;
    }
    // Index 12, for example, gives 12 & 7 = 4, which maps to PC colour 1 (blue), and high is set
    // because 12 >= 8.
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        pc = kAnsiToPc[colour.indexed.idx & 7];
        high = colour.indexed.idx >= 8;
        return;
    }
    // 256-colour or RGB: the nearest of the sixteen by channel thresholds.
    vterm_screen_convert_color_to_rgb(screen, &colour);
    const int r = colour.rgb.red, g = colour.rgb.green, b = colour.rgb.blue;
    // The bits are in ANSI order, red lowest. RGB 200,100,0 sets only the red bit, so ansi is 1
    // and pc is 4; 200 is above 0xC0 (192), so it also counts as high.
    const int ansi = (r >= 0x80 ? 1 : 0) | (g >= 0x80 ? 2 : 0) | (b >= 0x80 ? 4 : 0);
    pc = kAnsiToPc[ansi];
    high = r > 0xC0 || g > 0xC0 || b > 0xC0;
}

// False outside the screen, with `cell` left as the caller set it up.
bool RawCell(const VtScreen& screen, int column, int row, VTermScreenCell& cell) {
    if (!OnScreen(column, row)) return false;
    VTermPos pos{row - 1, column - 1};
    return vterm_screen_get_cell(screen.screen, pos, &cell) != 0;
}

}  // namespace

VtScreen::VtScreen() {
    vt = vterm_new(kVtRows, kVtColumns);
    // The parser always runs in UTF-8 mode, which is why VtFeed has to convert CP437 before
    // feeding.
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, DiscardOutput, nullptr);
    state = vterm_obtain_state(vt);
    // Bold stays an attribute and the colour keeps its base index, so both
    // the brightness and the base colour can be read back.
    vterm_state_set_bold_highbright(state, 0);
    screen = vterm_obtain_screen(vt);
    // libvterm needs this reset before the screen is first used; 1 asks for a hard reset.
    vterm_screen_reset(screen, 1);
}

VtScreen::~VtScreen() {
    // The state and screen were obtained from vt and belong to it, so this one call releases all
    // three.
    vterm_free(vt);
}

void VtFeed(VtScreen& screen, std::string_view cp437_bytes) {
    VtFeedUtf8(screen, Cp437ToUtf8(cp437_bytes));
}

void VtFeedUtf8(VtScreen& screen, std::string_view utf8) {
    if (utf8.empty()) return;
    vterm_input_write(screen.vt, utf8.data(), utf8.size());
    vterm_screen_flush_damage(screen.screen);
}

void VtReset(VtScreen& screen) {
    vterm_screen_reset(screen.screen, 1);
}

VtCell VtCellAt(const VtScreen& screen, int column, int row) {
    VtCell out;
    VTermScreenCell cell{};
    if (!RawCell(screen, column, row, cell)) return out;
    // An erased cell holds 0, and the right half of a double-width character holds -1; both keep
    // the default space. Only the first code point is taken, so combining marks are dropped here.
    if (cell.chars[0] != 0 && cell.chars[0] != static_cast<uint32_t>(-1)) out.ch = cell.chars[0];
    bool fg_high = false, bg_high = false;
    ToPcColour(screen.screen, cell.fg, true, out.fg, fg_high);
    // VtCell has no field for a bright background, so bg_high is discarded: background indexes 4
    // and 12 both read as 1.
    ToPcColour(screen.screen, cell.bg, false, out.bg, bg_high);
    out.default_fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    out.default_bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    out.bright = cell.attrs.bold || fg_high;
    out.blink = cell.attrs.blink;
    out.reverse = cell.attrs.reverse;
    return out;
}

std::string VtText(const VtScreen& screen, int column, int row, int length) {
    std::string out;
    if (row < 1 || row > kVtRows) return out;
    // The end stays at column + length even when the start is moved up to 1: column -1 with length
    // 5 yields columns 1 to 3.
    for (int c = column < 1 ? 1 : column; c < column + length && c <= kVtColumns; ++c) {
        AppendUtf8(out, VtCellAt(screen, c, row).ch);
    }
    return out;
}

std::string VtRowText(const VtScreen& screen, int row) {
    std::string out = VtText(screen, 1, row, kVtColumns);
    // On an all-blank row the search returns npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

VtPos VtCursor(const VtScreen& screen) {
    VTermPos pos{};
    vterm_state_get_cursorpos(screen.state, &pos);
    return {pos.col + 1, pos.row + 1};
}

namespace {

std::string ColourText(const VTermColor& c) {
    char text[32];
    if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return "default fg";
    if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return "default bg";
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        std::snprintf(text, sizeof text, "index %d", c.indexed.idx);
    } else {
        std::snprintf(text, sizeof text, "rgb %d,%d,%d", c.rgb.red, c.rgb.green, c.rgb.blue);
    }
    return text;
}

bool SameColour(const VTermColor& a, const VTermColor& b) {
    // Comparing the type as well as the text keeps a default colour distinct from an explicit one
    // that looks the same.
    return a.type == b.type && ColourText(a) == ColourText(b);
}

}  // namespace

std::string VtDifference(const VtScreen& a, const VtScreen& b) {
    char where[96];
    for (int row = 1; row <= kVtRows; ++row) {
        for (int column = 1; column <= kVtColumns; ++column) {
            VTermScreenCell x{}, y{};
            RawCell(a, column, row, x);
            RawCell(b, column, row, y);
            std::snprintf(where, sizeof where, "column %d, row %d: ", column, row);
            // An erased cell and a space look the same: both are blank.
            if (x.chars[0] == ' ' && x.chars[1] == 0) x.chars[0] = 0;
            if (y.chars[0] == ' ' && y.chars[1] == 0) y.chars[0] = 0;
            // Characters end at the first 0. Reaching it in x means y has it too, so whatever lies
            // behind it is not compared.
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
                if (x.chars[i] != y.chars[i]) {
                    return where + std::string("characters ") + std::to_string(x.chars[i]) +
                           " and " + std::to_string(y.chars[i]);
                }
                if (x.chars[i] == 0) break;
            }
            // A blank shows its background only: its foreground and
            // brightness do not show.
            const bool blank = x.chars[0] == 0 && y.chars[0] == 0 && !x.attrs.reverse &&
                               !y.attrs.reverse && !x.attrs.underline && !y.attrs.underline &&
                               !x.attrs.strike && !y.attrs.strike;
            const VTermScreenCellAttrs& p = x.attrs;
            const VTermScreenCellAttrs& q = y.attrs;
            if ((!blank && p.bold != q.bold) || p.underline != q.underline ||
                p.italic != q.italic || p.blink != q.blink || p.reverse != q.reverse ||
                p.strike != q.strike || p.font != q.font || x.width != y.width) {
                // Underline, italic, strike, font and width differences also end up here; when the
                // three printed pairs are equal, one of those is the cause.
                return where + std::string("attributes (bold ") + std::to_string(p.bold) + "/" +
                       std::to_string(q.bold) + ", blink " + std::to_string(p.blink) + "/" +
                       std::to_string(q.blink) + ", reverse " + std::to_string(p.reverse) + "/" +
                       std::to_string(q.reverse) + ")";
            }
            if (!blank && !SameColour(x.fg, y.fg)) {
                return std::string(where) + "foreground " + ColourText(x.fg) + " and " +
                       ColourText(y.fg);
            }
            if (!SameColour(x.bg, y.bg)) {
                return std::string(where) + "background " + ColourText(x.bg) + " and " +
                       ColourText(y.bg);
            }
        }
    }
    // The cursor is compared last, so a cursor message means that the cells already matched.
    const VtPos ca = VtCursor(a), cb = VtCursor(b);
    if (!(ca == cb)) {
        std::snprintf(where, sizeof where, "cursor at %d,%d and %d,%d", ca.column, ca.row,
                      cb.column, cb.row);
        return where;
    }
    return "";
}

VtPos VtFind(const VtScreen& screen, std::string_view text) {
    // Empty text counts as found at the top left, so VtContains is true for it.
    if (text.empty()) return {1, 1};
    for (int row = 1; row <= kVtRows; ++row) {
        // Byte offset of each cell in the row text, to turn a match into a column.
        std::string line;
        int offsets[kVtColumns + 1];
        for (int c = 1; c <= kVtColumns; ++c) {
            offsets[c - 1] = static_cast<int>(line.size());
            AppendUtf8(line, VtCellAt(screen, c, row).ch);
        }
        offsets[kVtColumns] = static_cast<int>(line.size());
        const size_t at = line.find(text);
        if (at == std::string::npos) continue;
        for (int c = 0; c < kVtColumns; ++c) {
            // A character may take several bytes: with a three-byte one in column 1, a match at
            // byte 3 equals offsets[1] and gives column 2. A match that starts inside a character
            // equals no offset, and the search moves on to the next row.
            if (offsets[c] == static_cast<int>(at)) return {c + 1, row};
        }
    }
    return {0, 0};
}

bool VtContains(const VtScreen& screen, std::string_view text) {
    // Rows start at 1, so row 0 can only mean absent.
    return VtFind(screen, text).row != 0;
}

std::string VtDump(const VtScreen& screen) {
    std::string out;
    const VtPos cursor = VtCursor(screen);
    char line[64];
    std::snprintf(line, sizeof line, "screen (cursor at column %d, row %d):\n", cursor.column,
                  cursor.row);
    out += line;
    for (int row = 1; row <= kVtRows; ++row) {
        std::snprintf(line, sizeof line, "%2d|", row);
        out += line;
        // Row text is appended directly and not through `line`, since 80 characters in UTF-8 can
        // exceed its 64 bytes.
        out += VtRowText(screen, row);
        out += "\n";
    }
    return out;
}
