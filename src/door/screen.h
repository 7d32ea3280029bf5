// The game's own screen helpers: shaded text, prompts, error boxes.
#pragma once

#include <cstdint>
#include <string_view>

struct DoorSession;

// Writes `text` in five colour bands of scenario colour `color`, then bright white.
void WriteShaded(DoorSession& door, std::string_view text, int color);
// The key wait; the shaded form is in scenario colour `color`.
void PressAnyKey(DoorSession& door, bool shaded, int color);
// The in-game error box; returns after a key.
void ReportError(DoorSession& door, std::string_view message, uint16_t code);
// A file step failed: `code` becomes `last_io_result`, then the error box.
void ReportIoError(DoorSession& door, uint16_t& last_io_result, uint16_t code,
                   std::string_view message);
// The same for a failed open of `name` for writing: when the program may not
// write there (a symbolic link on the way, outside the game directory), a
// second line of the box says why ("TERRAIN1 is a symbolic link.").
void ReportWriteOpenError(DoorSession& door, uint16_t& last_io_result, uint16_t code,
                          std::string_view message, std::string_view name);
// Message with error number `code` on the local screen, a key wait on a
// local terminal; the program ends with `code` as its exit status, or 1 when
// `code` is 0, so that a BBS or a script can tell the door did not start.
[[noreturn]] void FatalSetupError(DoorSession& door, uint16_t code, std::string_view message);
// Find-first: true when an ordinary file matches `name` (wildcards allowed).
bool FileExists(std::string_view name);
void ClearLowerScreen(DoorSession& door, int first_row);

// A listing written one line at a time below a heading that ends on row
// `first_row` - 1: it stops for the caller after each screenful.
struct ListPager {
    int first_row = 1;
    int lines_on_page = 0;
};
// Called before each line of the listing. Once the page holds the rows from
// `first_row` to row 23, asks "More" on row 24: a yes clears the rows below
// the heading and the listing goes on at `first_row`; false when the caller
// stopped it (or the call ends).
bool NextListLine(DoorSession& door, ListPager& pager);
