// Line readers for the scenario's text files and the number rules they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

// Whole-number rule: leading blanks skipped, then an optional sign and
// decimal digits, or '$' and hexadecimal digits, filling the rest of the
// text; a 32-bit value. False (and 0) for anything else.
bool ParseWholeNumber(std::string_view text, int32_t& value);
int32_t WholeNumber(std::string_view text);  // 0 when it does not convert
// Real-number rule: leading blanks, decimal number with optional fraction and exponent.
bool ParseRealNumber(std::string_view text, double& value);

// Keys of settings and parameters: true when `text` begins with `key` (upper
// case), ignoring the case of the letters A to Z only.
bool StartsWithKey(std::string_view text, std::string_view key);

// The readers report each byte's result in `io_result` (0, or the DOS error
// code); a line ends at CR LF, a lone LF or the end of the file. The number
// readers keep the line they converted in `line` when one is given.
std::string ReadTextLine(DosFile& file, uint16_t& io_result);
uint8_t ReadCharLine(DosFile& file, uint16_t& io_result);
int16_t ReadIntLine(DosFile& file, uint16_t& io_result, std::string* line = nullptr);
int32_t ReadLongLine(DosFile& file, uint16_t& io_result, std::string* line = nullptr);
double ReadRealLine(DosFile& file, uint16_t& io_result, std::string* line = nullptr);
void WriteRawText(DosFile& file, uint16_t& io_result, std::string_view text);

// ---- What the readers drop: notes for the scenario checker ----
//
// The game reads scenario files leniently: a line that is not a number reads
// as 0, texts are cut to their fields, tables stop at their capacity. While a
// notes list is set (wayfarer-scenario check sets one; the game never does)
// the readers also note what they dropped or read as 0, and an error box is
// noted instead of shown.
struct ReadNote {
    std::string file;  // the file as opened; for an error box, ReadNotes::context
    int32_t line = 0;  // from 1; 0 for the file as a whole
    std::string message;
    bool error_box = false;  // the text of an error box the game would show
};

struct ReadNotes {
    std::vector<ReadNote> notes;
    std::string context;  // the file the next error boxes are about
};

// nullptr switches the notes off (the game's default).
void SetReadNotes(ReadNotes* notes);
bool ReadNotesOn();
void NoteRead(const DosFile& file, int32_t line, std::string message);
void NoteRead(std::string_view file, int32_t line, std::string message);
void NoteErrorBox(std::string_view message, uint16_t code);
// While notes are on, a negative `value` of a price or cost (`what`) on
// line `line`: the game does not sell it.
std::string NegativePriceText(std::string_view what, int64_t value);
void NoteNegativePrice(const DosFile& file, int32_t line, std::string_view what, int64_t value);
// While notes are on: reads the rest of the file and notes the lines holding
// text, which the game never reads, and why ("after the empty line that ends
// the map"). Called where a reader stops, before the close.
void NoteUnreadLines(DosFile& file, std::string_view reason);
// "line 7" or "lines 7 to 9".
std::string LineRange(int32_t first, int32_t last);
