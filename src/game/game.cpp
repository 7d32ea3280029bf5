/*
 * Seeds and draws from the single generator in Game, so each draw moves the sequence on for
 * whichever rule draws next.
 */
#include "game/game.h"

#include <chrono>
#include <cstdlib>
#include <string>

void Randomize(Game& game) {
    if (game.fixed_seed) return;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    game.rng.seed(
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

int RandomInt(Game& game, int n) {
    if (n < 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(game.rng);
}

double RandomReal(Game& game) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(game.rng);
}

void InitRandom(Game& game) {
    // An empty WAYFARER_SEED counts as unset. Text that does not start with a number gives 0 from
    // strtoul, which is still a fixed seed.
    if (const char* seed = std::getenv("WAYFARER_SEED"); seed != nullptr && *seed != '\0') {
        game.rng.seed(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
        game.fixed_seed = true;
    } else {
        game.fixed_seed = false;
        Randomize(game);
    }
}
