// A reference for the bytes a screen needs: a greedy encoder that turns one
// rendered screen into another with standard sequences only (glyphs, colour
// and attribute changes, cursor moves, erase in line and in display). It is
// no proven minimum, only a yardstick for what the program sends.
#pragma once

#include <string>

#include "support/vt_screen.h"

// Bytes (code page 437) that turn `before` into `after`, the cursor included.
std::string ReferenceBytes(const VtScreen& before, const VtScreen& after);

// "" when both screens look the same to a caller, by the test of the
// program's compact output (VtDifference): every cell's glyph, colours and
// attributes (a blank shows its background only), the terminal's default
// colours told apart from white and black, and the cursor.
std::string LookDifference(const VtScreen& a, const VtScreen& b);
