// The names SCORE and HALL may give the two listing files: the score file is
// rewritten whole and the hall of fame is appended to, so neither may be a
// file the game keeps or reads.
#pragma once

#include <string>
#include <string_view>

struct GameConfig;

// The message of the set-up error when SCORE or HALL (in any letter case,
// '\' or '/' between directories) names a player file, the lock file, the
// configuration file in use or GAME.CFG, a file of the scenario (its files
// in the game directory and everything under TERRAIN<n>\ and ANSIS\), or the
// other listing; "" when both names are free to use. A name that is another
// name of one of those files (a hard link) is refused too.
std::string ListingNameRefusal(const GameConfig& config, std::string_view config_file_name);
