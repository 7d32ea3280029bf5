/*
 * Runs a chance meeting in the wilderness from the choice of a monster to the end of the fight. A
 * level near the character's selects a monster set by file name, records are drawn from it until
 * one suits the terrain, and the monster is announced before the fight. The set's header is closed
 * once the pick is made, while its description is still needed for the announcement.
 */
#include "wilderness/encounter.h"

#include <algorithm>

#include "combat/fight.h"
#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "wilderness/terrain.h"
#include "world/text_window.h"

// A level 1 character with spread 2 below gives -1, raised to 1; level 19 with 2 above gives 21,
// cut to 20.
int EncounterLevel(int character_level, bool above, int spread) {
    const int level = above ? character_level + spread : character_level - spread;
    return std::clamp(level, kMinMonsterLevel, kMaxMonsterLevel);
}

std::string TerrainMonsterBase(int terrain, int level) {
    std::string base = "T";
    base += static_cast<char>(48 + terrain);
    base += 'M';
    base += std::to_string(level);
    return base;
}

MonsterPick PickMonster(int32_t count, uint8_t map_char, Dice& dice,
                        const std::function<bool(int32_t, MonsterRecord&)>& read) {
    MonsterPick pick;
    if (count <= 0) return pick;
    while (!pick.found && pick.tries < kMonsterPickTries) {
        const int32_t index = dice.below(count);
        ++pick.tries;
        // The failed read counts as a try. `pick.monster` may hold a record that did not fit, so
        // callers go by `found`.
        if (!read(index, pick.monster)) {
            pick.read_failed = true;
            break;
        }
        pick.found = MonsterFitsTerrain(pick.monster, map_char);
    }
    return pick;
}

void TerrainEncounter(Game& game, uint8_t map_char) {
    DoorSession& door = game.door;
    Randomize(game);
    const bool above = RandomReal(game) > 0.5;
    const int level = EncounterLevel(game.character.level, above, RandomInt(game, 3));

    MonsterSet set;
    const MonsterFileMessages& messages = kTerrainMonsterMessages;
    if (OpenMonsterSet(game, TerrainMonsterBase(game.character.terrain, level), messages, set) !=
        MonsterSetOpen::kOpen) {
        return;
    }
    Dice dice = GameDice(game);
    const MonsterPick pick =
        PickMonster(set.count, map_char, dice, [&](int32_t index, MonsterRecord& monster) {
            return ReadMonster(game, set, index, messages, monster);
        });
    CloseMonsterHeader(game, set, messages);
    // The description is sought only after a match; either failure closes it here and ends the
    // meeting without a fight.
    if (!pick.found || !SkipToMonsterDescription(game, set, pick.monster, messages)) {
        CloseMonsterDescription(set);
        return;
    }

    uint16_t close_result = kDosOk;
    // A failed close is reported once the fight is over.
    const bool surprised = AnnounceMonster(game, set, pick.monster, close_result);

    bool redraw = false;
    Fight(game, pick.monster, surprised, redraw);
    if (game.character.hit_points > 0) DrawTerrainMap(game, redraw);
    if (close_result != kDosOk) {
        game.last_io_result = close_result;
        ReportError(door, messages.closing, close_result);
    }
}
