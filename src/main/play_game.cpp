/*
 * Prepares the carried equipment and terrain directory, then runs the wilderness or dungeon loop.
 * The character's dungeon number is read again each round, so entering or leaving a dungeon
 * switches loops.
 */
#include "main/play_game.h"

#include <string>

#include "combat/equipment.h"
#include "door/door.h"
#include "dungeon/explore_dungeon.h"
#include "game/game.h"
#include "wilderness/explore.h"

void PlayGame(Game& game) {
    RefreshCurrentWeapon(game);
    RefreshCurrentArmor(game);
    // Terrain 3 gives TERRAIN3\, with the separator included.
    game.terrain_directory = "TERRAIN" + std::to_string(game.character.terrain) + "\\";
    bool quit = false;
    do {
        // A character stored inside a dungeon goes on there.
        if (game.character.dungeon == 0) {
            ExploreWilderness(game, quit);
        } else {
            ExploreDungeon(game, quit);
        }
    } while (!quit && !DoorMustExit(game.door));
}
