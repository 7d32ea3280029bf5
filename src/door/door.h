// The door kit: the caller's connection, the drop file's values, time and
// inactivity limits, and the text and key operations every screen uses.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/cp437.h"
#include "door/telnet.h"

// Why the call ends. Only a dead line loses output already written; the
// others still send it (a signal, the time or inactivity after a short grace).
enum class DoorEnd {
    kNone,
    kInputEnded,  // the caller's side closed and every key sent before was taken
    kCarrierLost,
    kSignal,  // hang-up or terminate
    kTimeUp,
    kIdle,
};

// The caller's screen.
inline constexpr int kDoorColumns = 80;
inline constexpr int kDoorRows = 25;

// A colour that is the terminal's own default (after a shown file's reset).
inline constexpr int kDoorDefaultColor = -1;

// The colour last sent on the line (the attributes DoorSetColor sets), when
// it is known: nothing else has changed it since (a shown file may have).
struct DoorPen {
    bool known = false;
    bool blink = false;
    bool bright = false;
    int8_t foreground = 7;  // PC colour numbers, or kDoorDefaultColor
    int8_t background = 0;
};

// Where the caller's cursor stands, when it is known.
struct DoorCursor {
    bool known = false;
    int column = 1;
    int row = 1;
    // Not known, but column and row are where the kit's own moves and text
    // put it: what a key's echo may have changed, or a move of full output.
    bool believed = false;
};

// One cell of the caller's screen: its glyph and colour. A blank cell looks
// the same whether it was erased or written as a space.
struct DoorScreenCell {
    uint8_t code = ' ';
    DoorPen pen;  // not known: nothing is known of the cell
};

// What the caller's screen shows, cell by cell, in compact output: `want` is
// what the program has drawn, `shown` what the line has sent so far. Drawing
// changes only `want`; at every flush and key read the cells that differ go
// out (DoorScreenSync), so drawing what is already there costs nothing and a
// redraw after a clear sends only what changed. Anything whose effect is not
// followed (a shown file's sequences other than colours, cursor moves and
// erasures, a lone line feed) ends it: what was drawn goes out, then the
// text as it is, and every cell counts as unknown until the next clear of
// the screen. Text is taken as VT100 terminals show it: a character in the
// last column leaves the cursor there until the next one wraps; what goes
// out places every row itself, so that any terminal shows it alike.
struct DoorScreen {
    bool active = false;
    std::array<DoorScreenCell, kDoorColumns * kDoorRows> want;
    std::array<DoorScreenCell, kDoorColumns * kDoorRows> shown;
    DoorCursor cursor;  // the program's cursor, always known while active
    DoorPen pen;        // the colour the program set last, always known while active
    bool after_cr = false;
    bool wrap_pending = false;  // a character went into the last column: the next wraps
    bool changed = false;       // `want` may differ from `shown`
};

// How the caller is connected; the transport behind the kit's operations.
struct DoorLink {
    int in_fd = -1;         // caller's keys
    int out_fd = -1;        // caller's screen
    int local_fd = 2;       // local (SysOp) screen for set-up echoes; -1 = none
    bool telnet = false;    // raw telnet socket: IAC sequences filtered and escaped
    bool utf8 = false;      // the caller's terminal speaks UTF-8: CP437 out, and back in
    bool raw_mode = false;  // caller's terminal was put in raw mode
    int raw_fd = -1;        // the terminal in raw mode
    struct termios saved_termios {};
    bool started = false;
    bool out_is_socket = false;    // sends never block (MSG_DONTWAIT)
    bool carrier_lost = false;     // the line is dead: nothing more is sent
    bool input_ended = false;      // end of input read; what is in `input` is still taken
    bool input_used_up = false;    // a key was wanted after the input ended
    DoorEnd end = DoorEnd::kNone;  // latched DoorMustExit and its reason
    bool warned_idle = false;
    bool idle_warning_shown = false;  // the idle warning is on row 25
    bool last_was_cr = false;
    int telnet_state = 0;
    int telnet_command = 0;        // WILL/WONT/DO/DONT awaiting its option byte
    int telnet_sb_length = 0;      // bytes inside the current sub-negotiation
    TelnetOptions telnet_options;  // each option's state, both directions
    int signal_base = 0;           // hang-up/terminate signals seen before DoorInit
    std::string output;            // pending output, flushed before every wait
    // Compact output: a colour or a cursor move sends only what differs from
    // what the caller's screen shows (`pen`, `cursor`), and is held back until
    // something depends on it (text, an erase, a key read, a flush), so
    // several in a row cost only the last. False sends every one in full.
    bool compact = true;
    DoorPen pen;               // what the line shows
    DoorCursor cursor;         // where the caller's cursor stands
    DoorPen wanted_pen;        // the colour asked for, while `pen_pending`
    DoorCursor wanted_cursor;  // the position asked for, while `move_pending`
    bool pen_pending = false;
    bool move_pending = false;
    bool after_cr = false;  // the last text byte sent was a CR
    DoorScreen screen;      // compact output: what the caller's screen shows
    // Tests: WAYFARER_KEY_LOG names a file that gets a line for every key
    // read, with the number of bytes sent to the caller before it.
    int key_log_fd = -1;
    uint64_t bytes_flushed = 0;  // bytes taken out of `output` so far
    std::string input;           // bytes read from the caller, not yet taken (CP437)
    Utf8Decoder utf8_input;      // a UTF-8 character begun in the last read
    std::chrono::steady_clock::time_point start_time{};
    std::chrono::steady_clock::time_point last_key_time{};
    int idle_limit_ms = 300000;  // WAYFARER_IDLE_SECONDS overrides (tests)
};

struct DoorSession {
    std::string user_name;      // at most 50 characters
    uint32_t connect_baud = 0;  // 0 = local
    uint32_t locked_baud = 0;   // 0 = none
    int16_t minutes_allowed = 0;
    uint16_t port_address = 0;
    uint16_t port_irq = 0;
    bool ansi = false;
    bool local = false;
    int node = 0;
    // Drop file kind 5: how the caller is connected and on which descriptor.
    int drop_kind = 0;  // kind of the drop file read; 0 = none
    int comm_type = 0;
    int comm_handle = -1;
    bool status_line = true;
    bool utf8_requested = false;  // the UTF8 command-line parameter
    DoorLink link;
};

void DoorInit(DoorSession& door);
// Reads drop file `kind` (1 DORINFO1.DEF, 2 PCBOARD.SYS, 3 DOOR.SYS,
// 4 CHAIN.TXT, 5 DOOR32.SYS) from the current directory.
bool DoorReadDropFile(DoorSession& door, int kind);
bool DoorStart(DoorSession& door);
void DoorWrite(DoorSession& door, std::string_view text);
void DoorWriteChar(DoorSession& door, uint8_t code);
void DoorGotoXY(DoorSession& door, int column, int row);
void DoorClearScreen(DoorSession& door);
void DoorClearToEol(DoorSession& door);
void DoorSetColor(DoorSession& door, int attribute, int bright, int foreground, int background);
// One character cell in its colour, as DoorSetColor (0, bright, foreground,
// background) and DoorWriteChar (code) would write it.
struct DoorCell {
    uint8_t code = ' ';
    uint8_t bright = 0;
    uint8_t foreground = 7;
    uint8_t background = 0;
};
// Writes `count` cells from the cursor on, the cursor ending after the last.
// In compact output the normal cells may go first and the bright ones after
// them (each pass stepping over the other's cells) when that sends fewer
// bytes: the row looks the same once written.
void DoorWriteCells(DoorSession& door, const DoorCell* cells, size_t count);
uint8_t DoorReadKey(DoorSession& door);
std::string DoorReadLine(DoorSession& door, int max, bool upper, bool mask);
// Y, N, or Enter for `default_answer`; a question cut off by the end of the
// call is answered no, so that it takes no action.
bool DoorAskYesNo(DoorSession& door, std::string_view question, char default_answer);
void DoorShowFile(DoorSession& door, std::string_view name, int page);
bool DoorMustExit(DoorSession& door);
int DoorMinutesLeft(const DoorSession& door);
void DoorShowStatusLine(DoorSession& door, bool show);

// The I/O address of serial port COM1..COM4 (0x3F8, 0x2F8, 0x3E8, 0x2E8);
// 0 for any other number.
uint16_t ComPortAddress(int port);

// Sends pending output to the caller.
void DoorFlush(DoorSession& door);
// True when colours and cursor moves send only what changed (the default;
// WAYFARER_FULL_ANSI=1 sends each in full, as the plain protocol does).
bool DoorCompactOutput(const DoorSession& door);
// Waits `ms` milliseconds (output flushed first); returns early when the call must end.
void DoorSleep(DoorSession& door, int ms);
// Flushes, restores the caller's terminal; called on every exit path.
void DoorShutdown(DoorSession& door);

// The local (SysOp) screen: set-up echoes and fatal messages.
void LocalWrite(DoorSession& door, std::string_view text);
// Waits for one key on the local keyboard; -1 when there is none (a remote
// call, no terminal, end of input or hang-up). Never waits without a terminal.
int LocalReadKey(DoorSession& door);

// Connects the kit to given descriptors without a drop file (tests, and
// DoorStart itself). The descriptors are not closed by the kit.
void DoorAttach(DoorSession& door, int in_fd, int out_fd);
