#include "main/play_game.h"

#include <string>

#include "combat/equipment.h"
#include "door/door.h"
#include "game/game.h"
#include "wilderness/explore.h"

void PlayGame(Game& game) {
    RefreshCurrentWeapon(game);
    RefreshCurrentArmor(game);
    game.terrain_directory = "TERRAIN" + std::to_string(game.character.terrain) + "\\";
    bool quit = false;
    do {
        // The dungeon loop takes over here while `dungeon` is not 0, once it
        // exists; until then a character stored inside a dungeon walks the
        // wilderness from its map position.
        ExploreWilderness(game, quit);
    } while (!quit && !DoorMustExit(game.door));
}
