// Line readers for the scenario's text files and the number rules they share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

struct Game;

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

std::string ReadTextLine(Game& game, DosFile& file);
uint8_t ReadCharLine(Game& game, DosFile& file);
int16_t ReadIntLine(Game& game, DosFile& file);
int32_t ReadLongLine(Game& game, DosFile& file);
double ReadRealLine(Game& game, DosFile& file);
void WriteRawText(Game& game, DosFile& file, std::string_view text);
