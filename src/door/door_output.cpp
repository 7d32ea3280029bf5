// The kit's colour and cursor sequences, sending only what the caller's
// screen does not show already.
#include <string>
#include <string_view>
#include <utility>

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
    pen.foreground = foreground;
    pen.background = background;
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
// colours (which need not be white on black): both colours follow it.
std::string ColorChange(const DoorPen& was, const DoorPen& want) {
    std::string parameters;
    auto add = [&parameters](std::string_view p) {
        if (!parameters.empty()) parameters += ';';
        parameters += p;
    };
    if ((was.blink && !want.blink) || (was.bright && !want.bright)) {
        add("0");
        if (want.blink) add("5");
        if (want.bright) add("1");
        add(ForegroundCode(want.foreground));
        add(BackgroundCode(want.background));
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
