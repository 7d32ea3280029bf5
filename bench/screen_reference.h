// A reference for the bytes a screen needs: a greedy encoder that turns one
// rendered screen into another with standard sequences only (glyphs, colour
// and attribute changes, cursor moves, erase in line and in display). It is
// no proven minimum, only a yardstick for what the program sends.
#pragma once

#include <string>

#include "support/vt_screen.h"

// Bytes (code page 437) that turn `before` into `after`, the cursor included.
std::string ReferenceBytes(const VtScreen& before, const VtScreen& after);

// "" when both screens look the same to a caller: every cell's glyph, the
// colours and attributes of the cells that show them (a blank shows only its
// background) and the cursor. Otherwise the first difference.
std::string LookDifference(const VtScreen& a, const VtScreen& b);
