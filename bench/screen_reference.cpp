#include "screen_reference.h"

#include <array>
#include <map>
#include <string>

#include "door/cp437.h"

namespace {

constexpr int kCells = kVtColumns * kVtRows;
constexpr int kDefault = -1;  // the terminal's own colour

// What a cell shows: a blank shows its background only (and its
// foreground when reversed).
struct Look {
    char32_t ch = U' ';
    int fg = 7;  // PC colour, or kDefault
    bool bright = false;
    int bg = 0;
    bool blink = false;
    bool reverse = false;

    bool Blank() const { return ch == U' ' || ch == 0xA0; }
    bool operator==(const Look& o) const {
        if (ch != o.ch || reverse != o.reverse) return false;
        if (Blank() && !reverse) return bg == o.bg && blink == o.blink;
        return fg == o.fg && bright == o.bright && bg == o.bg && blink == o.blink;
    }
};

using Grid = std::array<Look, kCells>;

Look LookAt(const VtScreen& s, int column, int row) {
    const VtCell c = VtCellAt(s, column, row);
    return {c.ch,     c.default_fg ? kDefault : c.fg,
            c.bright, c.default_bg ? kDefault : c.bg,
            c.blink,  c.reverse};
}

Grid GridOf(const VtScreen& s) {
    Grid g;
    for (int row = 1; row <= kVtRows; ++row) {
        for (int column = 1; column <= kVtColumns; ++column)
            g[(row - 1) * kVtColumns + column - 1] = LookAt(s, column, row);
    }
    return g;
}

uint8_t Cp437Of(char32_t ch) {
    static const std::map<char32_t, uint8_t> kCodes = [] {
        std::map<char32_t, uint8_t> codes;
        for (int code = 255; code >= 1; --code)
            codes[Cp437GlyphToUnicode(static_cast<uint8_t>(code))] = static_cast<uint8_t>(code);
        return codes;
    }();
    if (ch == U' ') return ' ';
    const auto found = kCodes.find(ch);
    return found == kCodes.end() ? '?' : found->second;
}

struct Pen {
    bool known = false;
    int fg = 7;
    bool bright = false;
    int bg = 0;
    bool blink = false;
    bool reverse = false;
};

struct Cursor {
    bool known = false;
    int column = 1;
    int row = 1;
};

std::string Csi(int n, char final_byte, int default_n = 1) {
    std::string s = "\x1b[";
    if (n != default_n) s += std::to_string(n);
    return s + final_byte;
}

// The shortest of an absolute position and moves from a known one.
std::string Move(const Cursor& from, int column, int row) {
    std::string best = "\x1b[";
    if (row != 1 || column != 1) best += std::to_string(row);
    if (column != 1) {
        best += ';';
        best += std::to_string(column);
    }
    best += 'H';
    if (!from.known) return best;
    if (from.column == column && from.row == row) return {};
    auto consider = [&best](const std::string& s) {
        if (s.size() < best.size()) best = s;
    };
    std::string vertical;
    if (row < from.row) vertical = Csi(from.row - row, 'A');
    if (row > from.row) vertical = Csi(row - from.row, 'B');
    std::string horizontal;
    if (column < from.column) {
        const int n = from.column - column;
        horizontal = n <= 3 ? std::string(static_cast<size_t>(n), '\b') : Csi(n, 'D');
    }
    if (column > from.column) horizontal = Csi(column - from.column, 'C');
    consider(vertical + horizontal);
    const std::string to_column = column > 1 ? Csi(column - 1, 'C') : "";
    consider(vertical + "\r" + to_column);
    if (row > from.row) {
        std::string lines = "\r";
        lines.append(static_cast<size_t>(row - from.row), '\n');
        consider(lines + to_column);
    }
    return best;
}

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(const Pen& from, const Pen& to) {
    std::string p;
    auto add = [&p](const std::string& s) {
        if (!p.empty()) p += ';';
        p += s;
    };
    // Only a reset turns attributes off or brings the terminal's own
    // colours back; after it the other colours are given again.
    const bool reset = !from.known || (from.bright && !to.bright) || (from.blink && !to.blink) ||
                       (from.reverse && !to.reverse) ||
                       (to.fg == kDefault && from.fg != kDefault) ||
                       (to.bg == kDefault && from.bg != kDefault);
    Pen was = from;
    if (reset) {
        add("0");
        was = Pen{true, kDefault, false, kDefault};
    }
    if (to.bright && !was.bright) add("1");
    if (to.blink && !was.blink) add("5");
    if (to.reverse && !was.reverse) add("7");
    if (to.fg != was.fg) add(std::to_string(30 + kAnsi[to.fg & 7]));
    if (to.bg != was.bg) add(std::to_string(40 + kAnsi[to.bg & 7]));
    if (p.empty()) return {};
    return "\x1b[" + p + "m";
}

// The pen a cell needs, changing as little of `pen` as its look allows.
Pen PenFor(const Pen& pen, const Look& look) {
    Pen to = pen;
    to.known = true;
    to.reverse = look.reverse;
    to.bg = look.bg;
    to.blink = look.blink;
    if (!look.Blank() || look.reverse) {
        to.fg = look.fg;
        to.bright = look.bright;
        to.blink = look.blink;
    }
    return to;
}

struct Encoder {
    Grid now;  // what the screen shows as the bytes go out
    Cursor cursor;
    Pen pen;
    std::string out;

    void MoveTo(int column, int row) {
        out += Move(cursor, column, row);
        cursor = {true, column, row};
    }
    void SetPen(const Pen& to) {
        out += Sgr(pen, to);
        pen = to;
    }
    void Put(const Look& look) {
        SetPen(PenFor(pen, look));
        out += static_cast<char>(Cp437Of(look.ch));
        now[(cursor.row - 1) * kVtColumns + cursor.column - 1] = look;
        // In the last column the cursor waits to wrap (or wraps at once).
        if (cursor.column == kVtColumns) {
            cursor.known = false;
        } else {
            ++cursor.column;
        }
    }
    // Erase from the cursor to the end of the row in background `look`.
    void EraseLine(const Look& look) {
        SetPen(PenFor(pen, look));
        out += "\x1b[K";
        for (int c = cursor.column; c <= kVtColumns; ++c)
            now[(cursor.row - 1) * kVtColumns + c - 1] = Look{U' ', 7, false, look.bg, look.blink};
    }
};

// Cost of writing the cells from the cursor up to (not including) `column`.
size_t FillCost(const Encoder& e, const Grid& after, int column) {
    Encoder copy = e;
    copy.out.clear();
    for (int c = e.cursor.column; c < column; ++c)
        copy.Put(after[(e.cursor.row - 1) * kVtColumns + c - 1]);
    return copy.out.size();
}

// The cells of `row` that differ, from `from_column` to `to_column`.
void WriteCells(Encoder& e, const Grid& after, int row, int from_column, int to_column) {
    for (int c = from_column; c <= to_column; ++c) {
        const Look& want = after[(row - 1) * kVtColumns + c - 1];
        if (e.now[(row - 1) * kVtColumns + c - 1] == want) continue;
        if (c == kVtColumns) {
            // The last column is erased, never written: on the last row a
            // glyph there would scroll some terminals.
            if (want.Blank() && !want.reverse) {
                e.MoveTo(c, row);
                e.EraseLine(want);
                continue;
            }
            if (row == kVtRows) continue;
        }
        if (e.cursor.known && e.cursor.row == row && e.cursor.column < c &&
            c - e.cursor.column <= 8) {
            Encoder moved = e;
            moved.out.clear();
            moved.MoveTo(c, row);
            if (FillCost(e, after, c) <= moved.out.size()) {
                while (e.cursor.column < c)
                    e.Put(after[(row - 1) * kVtColumns + e.cursor.column - 1]);
            }
        }
        e.MoveTo(c, row);
        e.Put(want);
    }
}

// One row: the differing cells, or those before a blank tail and an erase
// of the tail, whichever is shorter.
void EncodeRow(Encoder& e, const Grid& after, int row) {
    bool differs = false;
    for (int c = 1; c <= kVtColumns && !differs; ++c)
        differs = !(e.now[(row - 1) * kVtColumns + c - 1] == after[(row - 1) * kVtColumns + c - 1]);
    if (!differs) return;
    Encoder plain = e;
    WriteCells(plain, after, row, 1, kVtColumns);
    const Look& last = after[row * kVtColumns - 1];
    int tail = kVtColumns;
    if (last.Blank() && !last.reverse) {
        while (tail > 1) {
            const Look& l = after[(row - 1) * kVtColumns + tail - 2];
            if (!l.Blank() || l.reverse || l.bg != last.bg) break;
            --tail;
        }
        Encoder erased = e;
        WriteCells(erased, after, row, 1, tail - 1);
        erased.MoveTo(tail, row);
        erased.EraseLine(last);
        if (erased.out.size() < plain.out.size()) {
            e = std::move(erased);
            return;
        }
    }
    e = std::move(plain);
}

std::string Finish(Encoder& e, const Grid& after, const VtPos& cursor) {
    for (int row = 1; row <= kVtRows; ++row)
        EncodeRow(e, after, row);
    e.MoveTo(cursor.column, cursor.row);
    return e.out;
}

}  // namespace

std::string ReferenceBytes(const VtScreen& before, const VtScreen& after) {
    const Grid want = GridOf(after);
    const VtPos at = VtCursor(before);
    Encoder diff;
    diff.now = GridOf(before);
    diff.cursor = {true, at.column, at.row};
    std::string best = Finish(diff, want, VtCursor(after));

    // Or the screen cleared first, in the background most blanks show.
    std::map<int, int> backgrounds;
    for (const Look& l : want) {
        if (l.Blank() && !l.reverse) ++backgrounds[l.bg];
    }
    int background = 0;
    for (const auto& [bg, count] : backgrounds) {
        if (count > backgrounds[background]) background = bg;
    }
    Encoder cleared;
    cleared.now.fill(Look{U' ', 7, false, background});
    cleared.SetPen(PenFor(cleared.pen, Look{U' ', 7, false, background}));
    cleared.out += "\x1b[2J";
    const std::string clear_first = Finish(cleared, want, VtCursor(after));
    return clear_first.size() < best.size() ? clear_first : best;
}

std::string LookDifference(const VtScreen& a, const VtScreen& b) {
    return VtDifference(a, b);
}
