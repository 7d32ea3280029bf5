// Reading the BBS's drop file from its directory.
#pragma once

#include <string_view>

struct Game;

// Enters `drop_path` (empty: stays), reads drop file `kind` and returns to the
// game directory. A drop path that cannot be entered is a set-up error that
// ends the program with the DOS error code; an unreadable file or unknown
// kind is a set-up error.
void ReadDropFile(Game& game, int kind, std::string_view drop_path);

// The drop file's name for a kind, or "" for an unknown kind.
std::string_view DropFileName(int kind);
