// The game's own screen helpers: shaded text, prompts, error boxes.
#pragma once

#include <cstdint>
#include <string_view>

struct Game;

// Writes `text` in five colour bands of scenario colour `color`, then bright white.
void WriteShaded(Game& game, std::string_view text, int color);
void PressAnyKey(Game& game, bool shaded);
// The in-game error box; returns after a key.
void ReportError(Game& game, std::string_view message, uint16_t code);
// A file step failed: `code` becomes the last I/O result, then the error box.
void ReportIoError(Game& game, uint16_t code, std::string_view message);
// Message on the local screen, a key wait on a local terminal, exit code 0.
[[noreturn]] void FatalSetupError(Game& game, std::string_view message);
// Find-first: true when an ordinary file matches `name` (wildcards allowed).
bool FileExists(std::string_view name);
void ClearLowerScreen(Game& game, int first_row);
