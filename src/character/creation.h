// Creating, replacing and erasing a character.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct Game;

// A new character for a caller who has none: reserves the first empty
// slot, runs the dialogue and, once the caller accepts the character,
// deletes whatever explored maps the slot still has and writes the
// character. A call that ends first leaves the slot as it was. Afterwards
// `current_slot` is the new character's slot, or 0 with no character in
// memory.
void CreateCharacter(Game& game);
// The same, for a caller whose earlier creation in slot `unfinished_slot`
// never finished: that slot is taken up again while it still holds it.
void CreateCharacterAgain(Game& game, int unfinished_slot);
// A new character in place of the current one, in the caller's own slot,
// which stays the caller's throughout: the old character is replaced (and
// its explored maps deleted) only once the caller accepts the new one; a
// call that ends first leaves it as it was. A retired character has no slot
// of its own: the new character is created in a free slot instead.
void ReplaceCharacter(Game& game);
// Frees slot `slot` when it holds this caller's creation that never finished.
void FreeUnfinishedCreation(Game& game, int slot);
// The dice of a new character: hit points and their maximum two draws of 0
// to 3 plus 6; strength, dexterity and constitution 1 to 20; disarm_trap 1 to 100.
void RollStatistics(Game& game);
// Frees the current character's slot and deletes its explored maps.
void EraseCharacter(Game& game);
// Deletes the explored maps of slot `slot`: every U<slot>.* in TERRAIN<n>\USER
// for n from 0 to 9. `found_directory` hears of each TERRAIN<n> there is,
// `killed` of each file deleted (as "TERRAIN1\USER\U3.2L1").
void DeleteExploredMaps(int slot, const std::function<void(const std::string&)>& found_directory,
                        const std::function<void(const std::string&)>& killed);

// The longest character name the record holds.
inline constexpr int kMaxCharacterName = 40;

// A typed character name as it is kept: blanks at both ends dropped. Empty
// when nothing but blanks was typed; such a name is refused.
std::string CharacterNameFromLine(std::string_view line);

// Shown under the name prompt when a name is refused.
inline constexpr std::string_view kBlankNameMessage =
    "The name needs at least one character that is not a blank.";
