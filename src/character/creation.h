// Creating and erasing a character.
#pragma once

#include <string>
#include <string_view>

struct Game;

void CreateCharacter(Game& game);
// The dice of a new character: hit points and their maximum two draws of 0
// to 3 plus 6; strength, dexterity and constitution 1 to 20; disarm_trap 1 to 100.
void RollStatistics(Game& game);
void EraseCharacter(Game& game);

// The longest character name the record holds.
inline constexpr int kMaxCharacterName = 40;

// A typed character name as it is kept: blanks at both ends dropped. Empty
// when nothing but blanks was typed; such a name is refused.
std::string CharacterNameFromLine(std::string_view line);

// Shown under the name prompt when a name is refused.
inline constexpr std::string_view kBlankNameMessage =
    "The name needs at least one character that is not a blank.";
