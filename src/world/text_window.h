// Scenario texts paged in the lower window (rows 13 to 25).
#pragma once

#include <string_view>

struct Game;

inline constexpr int kLowerWindowRow = 13;
inline constexpr int kTextWindowPageLines = 9;

// Shows the file nine lines a page, with a key wait after each page, up to
// and including its first empty line (or the end of the file). A missing or
// unopenable file shows nothing and asks for no key.
void ShowTextWindow(Game& game, std::string_view name);
