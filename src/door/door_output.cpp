// The kit's colour and cursor sequences, sending only what the caller's
// screen does not show already.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/door_link.h"

namespace {

void AppendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

// CSI n and the final byte; n is left out when it is 1 (the default).
std::string CountedMove(int n, char final_byte) {
    std::string out = "\x1b[";
    if (n != 1) AppendNumber(out, n);
    out += final_byte;
    return out;
}

// ESC [ row ; column H as the kit sent it always.
std::string FullCursorPosition(int column, int row) {
    std::string out = "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, column);
    out += 'H';
    return out;
}

// ESC [ row ; column H with the defaults left out: ESC [ H is the home
// position, ESC [ row H column 1.
std::string ShortCursorPosition(int column, int row) {
    std::string out = "\x1b[";
    if (row != 1 || column != 1) AppendNumber(out, row);
    if (column != 1) {
        out += ';';
        AppendNumber(out, column);
    }
    out += 'H';
    return out;
}

// Along one row from column `from` to `to`: nothing, backspaces, CR, or a
// move left or right, whichever is shortest. A raw telnet link sends no CR
// without a line feed (the protocol would want CR NUL).
std::string RowMove(int from, int to, bool bare_cr) {
    if (to == from) return {};
    std::string best;
    if (to < from) {
        const int n = from - to;
        best = n <= 3 ? std::string(static_cast<size_t>(n), '\b') : CountedMove(n, 'D');
    } else {
        best = CountedMove(to - from, 'C');
    }
    if (!bare_cr) return best;
    std::string from_start = "\r";
    if (to > 1) from_start += CountedMove(to - 1, 'C');
    return from_start.size() < best.size() ? from_start : best;
}

bool OnScreen(int column, int row) {
    return column >= 1 && column <= kDoorColumns && row >= 1 && row <= kDoorRows;
}

// DoorSetColor's parameters applied to `pen`: 0 resets everything, 5 sets
// blink, 1 bright, then the colours. False when a parameter is none of these
// (its effect is not followed).
bool ApplyColorParameters(DoorPen& pen, int attribute, int bright, int foreground, int background) {
    for (const int p : {attribute, bright}) {
        if (p == 0) {
            pen.blink = false;
            pen.bright = false;
        } else if (p == 5) {
            pen.blink = true;
        } else if (p == 1) {
            pen.bright = true;
        } else {
            return false;
        }
    }
    pen.foreground = static_cast<int8_t>(foreground & 7);
    pen.background = static_cast<int8_t>(background & 7);
    return true;
}

bool SameColor(const DoorPen& a, const DoorPen& b) {
    return a.blink == b.blink && a.bright == b.bright && a.foreground == b.foreground &&
           a.background == b.background;
}

std::string ForegroundCode(int color) {
    static constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return std::to_string(30 + kAnsiColor[color & 7]);
}

std::string BackgroundCode(int color) {
    static constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return std::to_string(40 + kAnsiColor[color & 7]);
}

// From the known colour `was` to `want`: only what differs. Only a reset
// turns blink or brightness off, and it also sets the terminal's default
// colours (which need not be white on black; kDoorDefaultColor, as a shown
// file's own reset leaves them): both colours follow it unless they are the
// defaults.
std::string ColorChange(const DoorPen& was, const DoorPen& want) {
    std::string parameters;
    auto add = [&parameters](std::string_view p) {
        if (!parameters.empty()) parameters += ';';
        parameters += p;
    };
    const bool to_default =
        (want.foreground == kDoorDefaultColor && was.foreground != kDoorDefaultColor) ||
        (want.background == kDoorDefaultColor && was.background != kDoorDefaultColor);
    if ((was.blink && !want.blink) || (was.bright && !want.bright) || to_default) {
        add("0");
        if (want.blink) add("5");
        if (want.bright) add("1");
        if (want.foreground != kDoorDefaultColor) add(ForegroundCode(want.foreground));
        if (want.background != kDoorDefaultColor) add(BackgroundCode(want.background));
    } else {
        if (want.blink && !was.blink) add("5");
        if (want.bright && !was.bright) add("1");
        if (want.foreground != was.foreground) add(ForegroundCode(want.foreground));
        if (want.background != was.background) add(BackgroundCode(want.background));
    }
    if (parameters.empty()) return {};
    std::string sequence = "\x1b[";
    sequence += parameters;
    sequence += 'm';
    return sequence;
}

}  // namespace

std::string DoorCursorMove(const DoorCursor& from, int column, int row, bool bare_cr) {
    std::string best = ShortCursorPosition(column, row);
    if (!from.known) return best;
    if (from.column == column && from.row == row) return {};
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    const int down = row - from.row;
    std::string vertical;
    if (down < 0) vertical = CountedMove(-down, 'A');
    if (down > 0) vertical = CountedMove(down, 'B');
    consider(vertical + RowMove(from.column, column, bare_cr));
    // CR LF is the line end the kit sends anyway; a line feed after a CR
    // only goes down, whether the terminal adds a CR of its own or not.
    if (down > 0 && down <= 4) {
        std::string lines = "\r";
        lines.append(static_cast<size_t>(down), '\n');
        lines += RowMove(1, column, bare_cr);
        consider(std::move(lines));
    }
    return best;
}

bool DoorAppendCells(DoorLink& link, const DoorCell* cells, size_t count) {
    if (!link.compact || !link.pen.known || count == 0) return false;
    for (size_t i = 0; i < count; ++i) {
        if (cells[i].code < 0x20 || cells[i].code == 0x7F) return false;
    }
    const DoorCursor& to = link.move_pending ? link.wanted_cursor : link.cursor;
    if (!to.known || to.column + static_cast<int>(count) > kDoorColumns) return false;
    // A colour held back is never shown: every cell sets its own.
    DoorSendPendingMove(link);
    const DoorCursor start = link.cursor;
    if (!start.known) return false;
    auto pen_of = [](const DoorCell& c) {
        DoorPen pen;
        pen.known = true;
        pen.bright = c.bright != 0;
        pen.foreground = c.foreground & 7;
        pen.background = c.background & 7;
        return pen;
    };
    // Left to right.
    std::string in_order;
    DoorPen pen = link.pen;
    for (size_t i = 0; i < count; ++i) {
        const DoorPen next = pen_of(cells[i]);
        in_order += ColorChange(pen, next);
        in_order += static_cast<char>(cells[i].code);
        pen = next;
    }
    const DoorPen in_order_pen = pen;
    // The normal cells, then the bright ones: a change to normal needs a
    // reset with both colours after it, a change to bright does not.
    std::string two_passes;
    pen = link.pen;
    int column = start.column;
    for (const bool bright : {false, true}) {
        for (size_t i = 0; i < count; ++i) {
            if ((cells[i].bright != 0) != bright) continue;
            const int at = start.column + static_cast<int>(i);
            const DoorPen next = pen_of(cells[i]);
            two_passes += RowMove(column, at, !link.telnet);
            two_passes += ColorChange(pen, next);
            two_passes += static_cast<char>(cells[i].code);
            pen = next;
            column = at + 1;
        }
    }
    two_passes += RowMove(column, start.column + static_cast<int>(count), !link.telnet);
    const bool split = two_passes.size() < in_order.size();
    link.pen_pending = false;
    DoorAppendText(link, split ? two_passes : in_order);
    link.pen = split ? pen : in_order_pen;
    // What follows is in the last cell's colour, as after cell by cell.
    if (!SameColor(link.pen, in_order_pen)) {
        link.wanted_pen = in_order_pen;
        link.pen_pending = true;
    }
    link.cursor.column = start.column + static_cast<int>(count);
    link.after_cr = false;
    return true;
}

void DoorQueueColor(DoorLink& link, int attribute, int bright, int foreground, int background) {
    if (link.screen.active) {
        if (DoorScreenColor(link, attribute, bright, foreground, background)) return;
        DoorScreenEnd(link);
    }
    DoorPen next = link.pen_pending ? link.wanted_pen : link.pen;
    const bool followed = ApplyColorParameters(next, attribute, bright, foreground, background);
    if (link.compact && followed && link.pen.known) {
        link.wanted_pen = next;
        link.pen_pending = !SameColor(next, link.pen);
        return;
    }
    // Sent as it was asked for: the parameters without a reset (blink and
    // bright) keep what a shown file may have set, so the colour is known
    // afterwards only after a reset.
    DoorSendPending(link);
    std::string sequence = "\x1b[";
    sequence += std::to_string(attribute);
    sequence += ';';
    sequence += std::to_string(bright);
    sequence += ';';
    sequence += ForegroundCode(foreground);
    sequence += ';';
    sequence += BackgroundCode(background);
    sequence += 'm';
    DoorAppendRaw(link, sequence);
    link.after_cr = false;
    next.known = link.compact && followed && (attribute == 0 || bright == 0);
    link.pen = next;
}

void DoorQueueMove(DoorLink& link, int column, int row) {
    if (link.screen.active) {
        if (DoorScreenMove(link, column, row)) return;
        DoorScreenEnd(link);
    }
    if (link.compact) {
        link.wanted_cursor = {true, column, row};
        link.move_pending = true;
        return;
    }
    DoorAppendRaw(link, FullCursorPosition(column, row));
    link.after_cr = false;
    link.cursor = {false, column, row, OnScreen(column, row)};
}

void DoorSendPendingColor(DoorLink& link) {
    if (!link.pen_pending) return;
    link.pen_pending = false;
    const std::string change = ColorChange(link.pen, link.wanted_pen);
    if (!change.empty()) {
        DoorAppendRaw(link, change);
        link.after_cr = false;
    }
    link.pen = link.wanted_pen;
    link.pen.known = true;
}

void DoorSendPendingMove(DoorLink& link) {
    if (!link.move_pending) return;
    link.move_pending = false;
    const DoorCursor& to = link.wanted_cursor;
    const std::string move = DoorCursorMove(link.cursor, to.column, to.row, !link.telnet);
    if (!move.empty()) {
        DoorAppendRaw(link, move);
        link.after_cr = false;
    }
    // Beyond the screen the terminal stops at its edge.
    link.cursor = {OnScreen(to.column, to.row), to.column, to.row};
}

void DoorSendPending(DoorLink& link) {
    if (link.screen.active) {
        DoorScreenSync(link);
        return;
    }
    DoorSendPendingColor(link);
    DoorSendPendingMove(link);
}

bool DoorTextShowsColor(const DoorLink& link, std::string_view bytes) {
    int row = link.cursor.known ? link.cursor.row : kDoorRows;
    for (const char c : bytes) {
        if (c == '\r' || c == '\b' || c == '\a') continue;
        // A line feed on the last row scrolls: the new row takes the background.
        if (c == '\n' && row < kDoorRows) {
            ++row;
            continue;
        }
        return true;
    }
    return false;
}

void DoorTrackText(DoorLink& link, std::string_view bytes) {
    DoorCursor& cursor = link.cursor;
    for (const char ch : bytes) {
        const auto code = static_cast<unsigned char>(ch);
        const bool after_cr = link.after_cr;
        link.after_cr = false;
        if (!cursor.known && !cursor.believed) {
            link.after_cr = code == '\r';
            if (code == 0x1B) link.pen.known = false;
            continue;
        }
        if (code >= 0x20 && code != 0x7F) {
            // A character in column 80 leaves the cursor there, waiting to
            // wrap (VT100), or wraps it at once (ANSI-BBS): not known.
            if (cursor.column >= kDoorColumns) cursor.known = cursor.believed = false;
            ++cursor.column;
        } else if (code == '\r') {
            cursor.column = 1;
            link.after_cr = true;
        } else if (code == '\n' && after_cr) {
            // At the last row the screen scrolls and the cursor stays.
            if (cursor.row < kDoorRows) ++cursor.row;
        } else if (code == '\b' && cursor.column > 1) {
            --cursor.column;
        } else if (code == '\a') {
            link.after_cr = after_cr;
        } else {
            // A lone LF (a carriage return too on some terminals), tab, form
            // feed, the other control codes; ESC starts a sequence of the text's own.
            cursor.known = cursor.believed = false;
            if (code == 0x1B) link.pen.known = false;
        }
    }
}

// The screen model of compact output (DoorScreen).

namespace {

constexpr int kCells = kDoorColumns * kDoorRows;

DoorScreenCell& CellAt(std::array<DoorScreenCell, kCells>& cells, int column, int row) {
    return cells[static_cast<size_t>((row - 1) * kDoorColumns + column - 1)];
}

bool IsBlank(const DoorScreenCell& c) {
    return c.pen.known && c.code == ' ';
}

// A blank shows only its background (and blinking): its foreground and
// brightness do not show.
bool SameCell(const DoorScreenCell& a, const DoorScreenCell& b) {
    if (!a.pen.known || !b.pen.known || a.code != b.code) return false;
    if (a.code == ' ') return a.pen.background == b.pen.background && a.pen.blink == b.pen.blink;
    return SameColor(a.pen, b.pen);
}

DoorScreenCell Blank(const DoorPen& pen) {
    DoorScreenCell c;
    c.pen = pen;
    c.pen.known = true;
    return c;
}

// Every attribute of `want` from a colour that is not known: a reset first.
std::string FullColor(const DoorPen& want) {
    std::string sequence = "\x1b[0";
    if (want.blink) sequence += ";5";
    if (want.bright) sequence += ";1";
    if (want.foreground != kDoorDefaultColor) {
        sequence += ';';
        sequence += ForegroundCode(want.foreground);
    }
    if (want.background != kDoorDefaultColor) {
        sequence += ';';
        sequence += BackgroundCode(want.background);
    }
    sequence += 'm';
    return sequence;
}

using DoorRow = std::array<DoorScreenCell, kDoorColumns>;

DoorRow RowOf(const std::array<DoorScreenCell, kCells>& cells, int row) {
    DoorRow out;
    std::copy_n(cells.begin() + (row - 1) * kDoorColumns, kDoorColumns, out.begin());
    return out;
}

// The bytes of one way of bringing a row of the line's screen to what the
// program drew, with the line's cursor and colour as they are after them.
struct Emit {
    std::string out;
    DoorCursor cursor;
    DoorPen pen;
    bool bare_cr = true;
    DoorRow now;  // the row being drawn, as it is once `out` is sent
};

void EmitMove(Emit& e, int column, int row) {
    // Where the kit's own text and moves put the cursor before a key, text
    // goes on without a move, as it always has (a move there is absolute).
    const bool there = e.cursor.believed && e.cursor.column == column && e.cursor.row == row;
    if (!there) e.out += DoorCursorMove(e.cursor, column, row, e.bare_cr);
    e.cursor = {true, column, row};
}

std::string PenChange(const DoorPen& from, const DoorPen& want) {
    if (from.known && SameColor(from, want)) return {};
    return from.known ? ColorChange(from, want) : FullColor(want);
}

void EmitPen(Emit& e, const DoorPen& want) {
    e.out += PenChange(e.pen, want);
    e.pen = want;
    e.pen.known = true;
}

// The colour to draw `cell` in from `line`: a blank needs only its
// background and blinking, so the line's colour may do with less changed.
DoorPen PenFor(const DoorPen& line, const DoorScreenCell& cell) {
    if (cell.code != ' ' || !line.known) return cell.pen;
    if (line.background == cell.pen.background && line.blink == cell.pen.blink) return line;
    DoorPen kept = line;
    kept.background = cell.pen.background;
    kept.blink = cell.pen.blink;
    return PenChange(line, kept).size() < PenChange(line, cell.pen).size() ? kept : cell.pen;
}

// The cell at the cursor, which moves on.
void EmitCell(Emit& e, const DoorScreenCell& cell) {
    EmitPen(e, PenFor(e.pen, cell));
    e.out += static_cast<char>(cell.code);
    e.now[static_cast<size_t>(e.cursor.column - 1)] = {cell.code, e.pen};
    // In the last column the cursor waits to wrap, or has wrapped.
    if (e.cursor.column == kDoorColumns) e.cursor.known = false;
    ++e.cursor.column;
}

// Erases from the cursor to the end of its row, blank as `cell`.
void EmitEraseLine(Emit& e, const DoorScreenCell& cell) {
    EmitPen(e, PenFor(e.pen, Blank(cell.pen)));
    e.out += "\x1b[K";
    for (int column = e.cursor.column; column <= kDoorColumns; ++column)
        e.now[static_cast<size_t>(column - 1)] = Blank(e.pen);
}

// Writes the cells from `from` to `to` (never the last column) of `row` that
// differ from `want` and that `take` accepts: at each, either a move or, over
// a short gap on the row, the cells between written again, whichever is shorter.
template <typename Take>
void EmitCells(Emit& e, const DoorRow& want, int row, int from, int to, Take take) {
    constexpr int kLongestFill = 8;
    for (int column = from; column <= to; ++column) {
        const DoorScreenCell& cell = want[static_cast<size_t>(column - 1)];
        if (SameCell(e.now[static_cast<size_t>(column - 1)], cell) || !take(cell)) continue;
        const int gap = column - e.cursor.column;
        if (e.cursor.known && e.cursor.row == row && gap > 0 && gap <= kLongestFill) {
            std::string filled;
            DoorPen pen = e.pen;
            bool fill = true;
            for (int c = e.cursor.column; c < column && fill; ++c) {
                const DoorScreenCell& between = want[static_cast<size_t>(c - 1)];
                fill = take(between);
                const DoorPen next = PenFor(pen, between);
                filled += PenChange(pen, next);
                filled += static_cast<char>(between.code);
                pen = next;
                pen.known = true;
            }
            // A move along the row costs at least ESC [ n C.
            const size_t move = gap == 1 ? 3 : 3 + std::to_string(gap).size();
            if (fill && filled.size() <= move) {
                while (e.cursor.column < column)
                    EmitCell(e, want[static_cast<size_t>(e.cursor.column - 1)]);
            }
        }
        EmitMove(e, column, row);
        EmitCell(e, cell);
    }
}

// The last column of a row: a blank is erased, a glyph written (only where
// the program wrote one: on the last row some terminals scroll then).
void EmitLastColumn(Emit& e, const DoorRow& want, int row) {
    const DoorScreenCell& cell = want[kDoorColumns - 1];
    if (SameCell(e.now[kDoorColumns - 1], cell)) return;
    EmitMove(e, kDoorColumns, row);
    if (cell.code == ' ') {
        EmitEraseLine(e, cell);
    } else {
        EmitCell(e, cell);
    }
}

// One row: the differing cells left to right; or the normal ones, then the
// bright ones; or the cells before a blank tail, then the tail erased;
// whichever is shortest.
void EmitRow(Emit& e, const DoorRow& want, int row) {
    bool any = false;
    for (size_t i = 0; i < want.size() && !any; ++i)
        any = !SameCell(e.now[i], want[i]);
    if (!any) return;
    auto all = [](const DoorScreenCell&) { return true; };
    Emit best = e;
    EmitCells(best, want, row, 1, kDoorColumns - 1, all);
    EmitLastColumn(best, want, row);
    auto consider = [&best](Emit& other) {
        if (other.out.size() < best.out.size()) std::swap(best, other);
    };
    {
        // Out of order only for a clear gain (map rows of alternating
        // colours): texts otherwise go out as they read.
        constexpr size_t kGainOutOfOrder = 16;
        Emit passes = e;
        EmitCells(passes, want, row, 1, kDoorColumns - 1,
                  [](const DoorScreenCell& c) { return !c.pen.bright; });
        EmitCells(passes, want, row, 1, kDoorColumns - 1,
                  [](const DoorScreenCell& c) { return c.pen.bright; });
        EmitLastColumn(passes, want, row);
        if (passes.out.size() + kGainOutOfOrder <= best.out.size()) std::swap(best, passes);
    }
    const DoorScreenCell& last = want[kDoorColumns - 1];
    int tail = kDoorColumns;
    while (tail > 1) {
        const DoorScreenCell& c = want[static_cast<size_t>(tail - 2)];
        if (!IsBlank(c) || !SameCell(c, last)) break;
        --tail;
    }
    if (tail < kDoorColumns) {
        Emit erased = e;
        EmitCells(erased, want, row, 1, tail - 1, all);
        bool tail_differs = false;
        for (int column = tail; column <= kDoorColumns && !tail_differs; ++column) {
            tail_differs = !SameCell(erased.now[static_cast<size_t>(column - 1)],
                                     want[static_cast<size_t>(column - 1)]);
        }
        if (tail_differs) {
            EmitMove(erased, tail, row);
            EmitEraseLine(erased, last);
        }
        consider(erased);
    }
    e = std::move(best);
}

// Every row of `want` from the screen `now`, which becomes `want`.
void EmitScreen(Emit& e, std::array<DoorScreenCell, kCells>& now,
                const std::array<DoorScreenCell, kCells>& want) {
    for (int row = 1; row <= kDoorRows; ++row) {
        const size_t first = static_cast<size_t>((row - 1) * kDoorColumns);
        if (std::equal(now.begin() + first, now.begin() + first + kDoorColumns,
                       want.begin() + first, SameCell)) {
            continue;
        }
        e.now = RowOf(now, row);
        EmitRow(e, RowOf(want, row), row);
        std::copy(e.now.begin(), e.now.end(), now.begin() + first);
    }
}

// From `now` to `want` row by row; or the cells of one brightness over the
// whole screen first and those of the other after them, when that gains
// enough: a menu of normal brackets and bright letters needs a reset for
// every normal cell otherwise, and a step's bright character goes best
// before the normal ground beside it. Texts stay in reading order but for a
// clear gain.
Emit EmitBest(const Emit& start, const std::array<DoorScreenCell, kCells>& now,
              const std::array<DoorScreenCell, kCells>& want) {
    Emit best = start;
    auto best_now = now;
    EmitScreen(best, best_now, want);
    if (best.out.find("\x1b[0;") == std::string::npos) return best;
    // Whether the passes would split a word: neighbours on a row to be
    // written, of different brightness (a few cells, a step, may be).
    bool splits = false;
    for (size_t i = 0; i + 1 < want.size() && !splits; ++i) {
        const DoorScreenCell& a = want[i];
        const DoorScreenCell& b = want[i + 1];
        splits = (i + 1) % kDoorColumns != 0 && a.code != ' ' && b.code != ' ' &&
                 a.pen.bright != b.pen.bright && (!SameCell(now[i], a) || !SameCell(now[i + 1], b));
    }
    size_t glyphs = 0;  // cells to write that show more than a background
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i].code != ' ' && !SameCell(now[i], want[i])) ++glyphs;
    }
    constexpr size_t kFewCells = 4;
    constexpr size_t kGainOutOfOrder = 16;
    const size_t gain = splits && glyphs > kFewCells ? kGainOutOfOrder : 1;
    const size_t in_order = best.out.size();
    for (const bool bright_first : {false, true}) {
        Emit passes = start;
        auto passes_now = now;
        auto first = want;
        for (size_t i = 0; i < first.size(); ++i) {
            if (first[i].code != ' ' && first[i].pen.bright != bright_first)
                first[i] = passes_now[i];
        }
        EmitScreen(passes, passes_now, first);
        EmitScreen(passes, passes_now, want);
        if (passes.out.size() + gain <= in_order && passes.out.size() < best.out.size()) {
            best = std::move(passes);
        }
    }
    return best;
}

}  // namespace

bool DoorScreenClear(DoorLink& link) {
    DoorScreen& screen = link.screen;
    const DoorPen pen =
        screen.active ? screen.pen : (link.pen_pending ? link.wanted_pen : link.pen);
    if (!link.compact || !pen.known) {
        if (screen.active) DoorScreenEnd(link);
        return false;
    }
    screen.want.fill(Blank(pen));
    screen.pen = pen;
    screen.cursor = {true, 1, 1};
    screen.after_cr = false;
    screen.wrap_pending = false;
    screen.changed = true;
    screen.active = true;
    link.pen_pending = false;
    link.move_pending = false;
    return true;
}

void DoorScreenClearToEol(DoorLink& link) {
    DoorScreen& screen = link.screen;
    for (int column = screen.cursor.column; column <= kDoorColumns; ++column)
        CellAt(screen.want, column, screen.cursor.row) = Blank(screen.pen);
    screen.changed = true;
}

bool DoorScreenColor(DoorLink& link, int attribute, int bright, int foreground, int background) {
    DoorPen next = link.screen.pen;
    if (!ApplyColorParameters(next, attribute, bright, foreground, background)) return false;
    next.known = true;
    link.screen.pen = next;
    return true;
}

bool DoorScreenMove(DoorLink& link, int column, int row) {
    if (!OnScreen(column, row)) return false;
    link.screen.cursor = {true, column, row};
    link.screen.after_cr = false;
    link.screen.wrap_pending = false;
    return true;
}

namespace {

// The screen scrolls up a row: what was drawn goes out first, then a line
// feed on the last row in the colour the new row takes.
void ScrollScreen(DoorLink& link) {
    DoorScreen& screen = link.screen;
    DoorScreenSync(link);
    DoorAppendText(link, PenChange(link.pen, screen.pen));
    link.pen = screen.pen;
    DoorAppendText(link, "\r\n");
    link.after_cr = false;
    link.cursor = {true, 1, kDoorRows};
    for (auto* cells : {&screen.want, &screen.shown}) {
        std::move(cells->begin() + kDoorColumns, cells->end(), cells->begin());
        std::fill(cells->end() - kDoorColumns, cells->end(), Blank(link.pen));
    }
}

// SGR parameters of a shown file: reset, bright, blink and the eight
// colours of each plane; false for any other.
bool TakeSgr(DoorPen& pen, const std::vector<int>& parameters) {
    static constexpr int kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // from ANSI order
    for (const int p : parameters) {
        if (p == 0) {
            pen.blink = pen.bright = false;
            pen.foreground = pen.background = kDoorDefaultColor;
        } else if (p == 1) {
            pen.bright = true;
        } else if (p == 5) {
            pen.blink = true;
        } else if (p >= 30 && p <= 37) {
            pen.foreground = static_cast<int8_t>(kPcColor[p - 30]);
        } else if (p >= 40 && p <= 47) {
            pen.background = static_cast<int8_t>(kPcColor[p - 40]);
        } else {
            return false;
        }
    }
    return true;
}

// The control sequence at the start of `bytes` (ESC [ parameters final)
// drawn into the model: colours, cursor positions and moves, the erase of
// the screen and of the rest of a row. Its length; 0 for one the model
// does not follow (or one cut off).
size_t TakeSequence(DoorLink& link, std::string_view bytes) {
    DoorScreen& screen = link.screen;
    if (bytes.size() < 3 || bytes[1] != '[') return 0;
    std::vector<int> parameters;
    int value = -1;  // -1: left out
    size_t i = 2;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
        } else if (c == ';') {
            parameters.push_back(value);
            value = -1;
        } else {
            break;
        }
    }
    if (i >= bytes.size()) return 0;
    parameters.push_back(value);
    const char final_byte = bytes[i];
    auto at = [&parameters](size_t n, int fallback) {
        return n < parameters.size() && parameters[n] > 0 ? parameters[n] : fallback;
    };
    DoorCursor& cursor = screen.cursor;
    switch (final_byte) {
        case 'm': {
            std::vector<int> sgr;
            for (const int p : parameters)
                sgr.push_back(p < 0 ? 0 : p);
            DoorPen pen = screen.pen;
            if (!TakeSgr(pen, sgr)) return 0;
            screen.pen = pen;
            return i + 1;
        }
        case 'H':
        case 'f':
            cursor.row = std::clamp(at(0, 1), 1, kDoorRows);
            cursor.column = std::clamp(at(1, 1), 1, kDoorColumns);
            break;
        case 'A':
            cursor.row = std::max(1, cursor.row - at(0, 1));
            break;
        case 'B':
            cursor.row = std::min(kDoorRows, cursor.row + at(0, 1));
            break;
        case 'C':
            cursor.column = std::min(kDoorColumns, cursor.column + at(0, 1));
            break;
        case 'D':
            cursor.column = std::max(1, cursor.column - at(0, 1));
            break;
        case 'J':
            // Only the whole screen; the kit homes the cursor after it.
            if (parameters.size() != 1 || parameters[0] != 2) return 0;
            screen.want.fill(Blank(screen.pen));
            cursor.row = cursor.column = 1;
            screen.changed = true;
            break;
        case 'K':
            if (parameters.size() != 1 || parameters[0] > 0 || screen.wrap_pending) return 0;
            DoorScreenClearToEol(link);
            break;
        default:
            return 0;
    }
    screen.wrap_pending = false;
    return i + 1;
}

}  // namespace

size_t DoorScreenTake(DoorLink& link, std::string_view bytes) {
    DoorScreen& screen = link.screen;
    DoorCursor& cursor = screen.cursor;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<unsigned char>(bytes[i]);
        const bool after_cr = screen.after_cr;
        screen.after_cr = false;
        if (code >= 0x20 && code != 0x7F) {
            // A character after one in the last column goes on the next row
            // (the cursor waited there to wrap, as VT100 terminals do).
            if (screen.wrap_pending) {
                screen.wrap_pending = false;
                cursor.column = 1;
                if (cursor.row < kDoorRows) {
                    ++cursor.row;
                } else {
                    ScrollScreen(link);
                }
            }
            DoorScreenCell& cell = CellAt(screen.want, cursor.column, cursor.row);
            cell.code = code;
            cell.pen = screen.pen;
            screen.changed = true;
            if (cursor.column < kDoorColumns) {
                ++cursor.column;
            } else {
                screen.wrap_pending = true;
            }
        } else if (code == '\r') {
            cursor.column = 1;
            screen.wrap_pending = false;
            screen.after_cr = true;
        } else if (code == '\n' && after_cr) {
            if (cursor.row < kDoorRows) {
                ++cursor.row;
            } else {
                ScrollScreen(link);
            }
        } else if (code == '\b' && !screen.wrap_pending) {
            if (cursor.column > 1) --cursor.column;
        } else if (code == '\a') {
            DoorAppendText(link, "\a");
            screen.after_cr = after_cr;
        } else if (code == 0x1B) {
            const size_t length = TakeSequence(link, bytes.substr(i));
            if (length == 0) return i;
            i += length - 1;
        } else {
            return i;
        }
    }
    return bytes.size();
}

void DoorScreenSync(DoorLink& link) {
    DoorScreen& screen = link.screen;
    if (!screen.active) return;
    Emit e;
    e.cursor = link.cursor;
    e.pen = link.pen;
    e.bare_cr = !link.telnet;
    if (screen.changed) {
        // After the model started again nothing is known of the screen: it
        // is cleared first. Otherwise the differing cells, or the screen
        // cleared first when that is shorter.
        const bool known = std::any_of(screen.shown.begin(), screen.shown.end(),
                                       [](const DoorScreenCell& c) { return c.pen.known; });
        if (known) e = EmitBest(e, screen.shown, screen.want);
        const DoorScreenCell& corner = CellAt(screen.want, kDoorColumns, kDoorRows);
        // Tried where it may gain: much to send, or little drawn but a clear.
        constexpr size_t kWorthAClear = 160;
        constexpr long kFewGlyphs = 80;
        const long glyphs = std::count_if(screen.want.begin(), screen.want.end(),
                                          [](const DoorScreenCell& c) { return c.code != ' '; });
        if ((!known || e.out.size() > kWorthAClear || (glyphs < kFewGlyphs && e.out.size() > 8)) &&
            IsBlank(corner)) {
            Emit cleared;
            cleared.pen = link.pen;
            cleared.bare_cr = e.bare_cr;
            EmitPen(cleared, PenFor(cleared.pen, corner));
            cleared.out += "\x1b[2J";
            cleared.cursor.known = false;  // BBS terminals home it, others do not
            std::array<DoorScreenCell, kCells> blank;
            blank.fill(Blank(cleared.pen));
            cleared = EmitBest(cleared, blank, screen.want);
            if (!known || cleared.out.size() < e.out.size()) e = std::move(cleared);
        } else if (!known) {
            e = EmitBest(e, screen.shown, screen.want);
        }
        screen.shown = screen.want;
        screen.changed = false;
    }
    if (screen.wrap_pending) {
        // The cursor waits to wrap as after the last column's character:
        // that character is written again, a move would not wait.
        EmitMove(e, kDoorColumns, screen.cursor.row);
        EmitCell(e, CellAt(screen.want, kDoorColumns, screen.cursor.row));
    } else {
        // A short way along the row may be the cells written again.
        const int gap = screen.cursor.column - e.cursor.column;
        if (e.cursor.known && e.cursor.row == screen.cursor.row && gap > 0 && gap <= 3) {
            Emit filled = e;
            for (int c = e.cursor.column; c < screen.cursor.column; ++c)
                EmitCell(filled, CellAt(screen.want, c, screen.cursor.row));
            if (filled.out.size() - e.out.size() <= (gap == 1 ? 3u : 4u)) e = std::move(filled);
        }
        EmitMove(e, screen.cursor.column, screen.cursor.row);
    }
    DoorAppendText(link, e.out);
    link.cursor = e.cursor;
    link.pen = e.pen;
    link.after_cr = !e.out.empty() && e.out.back() == '\r';
}

void DoorScreenEnd(DoorLink& link) {
    DoorScreen& screen = link.screen;
    if (!screen.active) return;
    DoorScreenSync(link);
    screen.active = false;
    screen.shown.fill(DoorScreenCell{});
    // What is written next is in the colour drawn last.
    if (!link.pen.known) {
        DoorAppendText(link, FullColor(screen.pen));
        link.pen = screen.pen;
    }
    link.wanted_pen = screen.pen;
    link.pen_pending = !SameColor(link.pen, screen.pen);
    link.move_pending = false;
}

void DoorScreenLastRowWritten(DoorLink& link, std::string_view text) {
    DoorScreen& screen = link.screen;
    if (!screen.active) return;
    for (int column = 1; column <= kDoorColumns; ++column) {
        DoorScreenCell cell;  // not known without the line's colour
        if (link.pen.known) cell = Blank(link.pen);
        if (column <= static_cast<int>(text.size())) {
            cell.code = static_cast<uint8_t>(text[static_cast<size_t>(column - 1)]);
        }
        CellAt(screen.want, column, kDoorRows) = cell;
        CellAt(screen.shown, column, kDoorRows) = cell;
    }
}
