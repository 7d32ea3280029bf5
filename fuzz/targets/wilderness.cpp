// Play Game on the demo's wilderness with any stored character and any keys:
// walking, towns, wandering monsters and fights, potions, saving.
// Parts: the character record (the demo's character when shorter), the keys.
#include <string>

#include "fuzz_support.h"
#include "main/play_game.h"

namespace {

void Seeds(SeedWriter& seeds) {
    CharacterRecord hero = DemoCharacter();
    const CharacterBytes bytes = EncodeCharacter(hero);
    const std::string record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    AddSeed(seeds, {record, "66666666333322221111AAAAAAAAVUS9999"});
    AddSeed(seeds, {record, "8888444477776666AAAABBBBFFFF2222"});
    AddSeed(seeds, {record, "U1U2VQ"});
}

void Run(const FuzzInput& input) {
    GameHandle game = NewGame();
    Game& g = *game;
    g.character = input.Part(0).size() >= kCharacterRecordSize ? RecordFromBytes(input.Part(0))
                                                               : DemoCharacter();
    g.current_slot = 1;
    PutPlayerFiles({g.character});
    StartCall(g, input.Part(1));
    PlayGame(g);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
