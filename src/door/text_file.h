// Line readers for the scenario's text files and the number rules they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
