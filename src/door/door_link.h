// The door kit's transport: descriptors, raw terminal mode, the signal
// self-pipe, telnet filtering, buffered output and waiting with poll.
// Used by the kit's own sources only.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "door/door.h"

using DoorClock = std::chrono::steady_clock;

// Installs the SIGHUP/SIGTERM handlers, ignores SIGINT, SIGQUIT and SIGPIPE,
// creates the self-pipe and registers the exit hook that restores the
// terminal (once).
void DoorInstallSignalHandlers();
// Hang-up and terminate signals received so far.
int DoorSignalCount();
// The read end of the self-pipe (-1 when there is none).
int DoorSignalPipe();
// Empties the self-pipe after poll reported it readable.
void DoorDrainSignalPipe();

// Puts the terminal on `fd` in raw mode (no echo, no line editing, no CR/LF
// translation, no signal keys) and remembers its settings for every exit path.
bool DoorEnterRawMode(DoorLink& link, int fd);
void DoorLeaveRawMode(DoorLink& link);

// Appends text (CP437, perhaps with control codes) to the pending output in
// the caller's form: CP437 to UTF-8 when asked for, 0xFF doubled on a telnet
// link. The cursor is followed over it (DoorTrackText).
void DoorAppendOutput(DoorLink& link, std::string_view bytes);
// Appends text in the caller's form without following the cursor over it
// (its effect is recorded by the caller of this).
void DoorAppendText(DoorLink& link, std::string_view bytes);
// Appends protocol bytes exactly as given: telnet negotiations, and the
// kit's own escape sequences, whose effect the caller of this records.
void DoorAppendRaw(DoorLink& link, std::string_view bytes);
// The kit's colour and cursor sequences (door_output.cpp).
//
// DoorSetColor's parameters: attribute 0 or 5 (blink), bright 0 or 1, PC
// colours 0-7. In compact output, with the line's colour known, the colour is
// held back; otherwise it is sent at once in full, as ESC [ a ; b ; 3f ; 4b m.
void DoorQueueColor(DoorLink& link, int attribute, int bright, int foreground, int background);
// Holds a cursor move back (compact output) or sends it at once in full.
void DoorQueueMove(DoorLink& link, int column, int row);
// Sends the colour and the move held back, each as the shortest sequence
// from what the line shows.
void DoorSendPending(DoorLink& link);
void DoorSendPendingColor(DoorLink& link);
void DoorSendPendingMove(DoorLink& link);
// Whether writing `bytes` at the cursor shows the current colour: anything
// but CR, backspace, bell and line feeds that do not scroll.
bool DoorTextShowsColor(const DoorLink& link, std::string_view bytes);
// Appends the cells of DoorWriteCells in the fewest bytes, after what is
// held back; false (nothing appended) when the colour or the cursor is not
// known, a cell is a control code, or the cells would reach the last column.
bool DoorAppendCells(DoorLink& link, const DoorCell* cells, size_t count);
// The shortest sequence from `from` to (column, row): nothing, the absolute
// position, or moves relative to a known position; a CR without a line feed
// only when `bare_cr`.
std::string DoorCursorMove(const DoorCursor& from, int column, int row, bool bare_cr);

// The screen model of compact output (DoorScreen, door_output.cpp).
//
// At a clear of the screen, with the colour known: every cell drawn blank in
// the colour, the cursor home; false (and the model ended) otherwise.
bool DoorScreenClear(DoorLink& link);
// The cells from the cursor to the end of its row drawn blank.
void DoorScreenClearToEol(DoorLink& link);
// DoorSetColor's parameters; false when one is not followed.
bool DoorScreenColor(DoorLink& link, int attribute, int bright, int foreground, int background);
// The program's cursor; false when (column, row) is off the screen.
bool DoorScreenMove(DoorLink& link, int column, int row);
// Draws text at the cursor: printable characters, CR, CR LF (the screen
// scrolls on the last row), backspace, bell. Returns how many bytes it took:
// it stops at a byte whose effect it does not follow.
size_t DoorScreenTake(DoorLink& link, std::string_view bytes);
// Sends the cells that differ from what the line showed, in the fewest
// bytes it finds, then moves the cursor and sets the colour as drawn.
void DoorScreenSync(DoorLink& link);
// Sends what was drawn and ends the model: nothing is known of the cells
// until the next clear.
void DoorScreenEnd(DoorLink& link);
// Row 25 now shows `text` in the line's colour and blanks after it, written
// past the model (the idle warning): drawn so in the model too.
void DoorScreenLastRowWritten(DoorLink& link, std::string_view text);

// What text written to the caller does to the cursor: a printable character
// moves it one column, CR to column 1, CR LF one row down. Anything else (an
// escape sequence within the text, another control code, a character in the
// last column) leaves the position unknown; an escape sequence the colour too.
void DoorTrackText(DoorLink& link, std::string_view bytes);

// Feeds bytes read from the caller through the telnet filter (when the link
// is telnet) into `link.input`; queues the answers to negotiations. On a
// UTF-8 link what the caller typed is turned into CP437 on the way.
void DoorTakeInput(DoorLink& link, const unsigned char* data, size_t size);

// Flushes, then waits until input is buffered, the input has ended, the call
// must end, or `deadline` passes. Shows the idle warning on row 25 when it is
// due and takes it away with the next key.
void DoorWaitForInput(DoorSession& door, DoorClock::time_point deadline);

// Writes `text` on row 25, cleared first, and puts the cursor back: with the
// kit's own moves where the kit knows or believes where it stood, otherwise
// with ESC [ s and ESC [ u. ANSI only; nothing once output has stopped.
void DoorWriteLastRow(DoorSession& door, std::string_view text);
// Takes the idle warning off row 25 (the next key came); the cursor stays.
void DoorRemoveIdleWarning(DoorSession& door);
// Tell the caller that the time for today is used up, or that no key came
// for the inactivity limit (the call ends now); sent even though DoorWrite
// sends nothing any more.
void DoorSayTimeUsedUp(DoorSession& door);
void DoorSayIdleEnded(DoorSession& door);

// When the call's time runs out; when the idle warning and the idle end are due.
DoorClock::time_point DoorTimeDeadline(const DoorSession& door);
DoorClock::time_point DoorIdleWarningTime(const DoorSession& door);
DoorClock::time_point DoorIdleDeadline(const DoorSession& door);
