// The terrain files: map, mask, terrain types and transports, then the
// drawing of the map and the moves planned on it; with keys in the input the
// character walks it. A part that the input leaves out keeps the demo's file.
// Parts: TERRAIN1.ASC, TERRAIN1.MSK, TERRAIN1.STS, TRANS1.STS, the keys.
#include <string>

#include "fuzz_support.h"
#include "wilderness/explore.h"
#include "wilderness/terrain.h"

namespace {

constexpr const char* kFiles[] = {"TERRAIN1.ASC", "TERRAIN1.MSK", "TERRAIN1.STS", "TRANS1.STS"};
constexpr size_t kKeysPart = 4;

void Seeds(SeedWriter& seeds) {
    for (const char* dir :
         {"scenario/demo/", "tests/fixtures/e2e/", "tests/fixtures/terrain-small/"}) {
        std::string files[4];
        for (int i = 0; i < 4; ++i)
            files[i] = RepoFile(std::string(dir) + kFiles[i]);
        AddSeed(seeds, {files[0], files[1], files[2], files[3]});
        AddSeed(seeds, {files[0], files[1], files[2], files[3], "6662228884449V"});
    }
}

void Run(const FuzzInput& input) {
    for (size_t i = 0; i < 4; ++i) {
        if (input.Has(i)) PutFile(kFiles[i], input.Part(i));
    }
    GameHandle game = NewGame();
    Game& g = *game;
    g.character = DemoCharacter();
    StartCall(g, input.Part(kKeysPart));
    LoadTerrain(g);
    const TerrainWorld& w = g.world;
    FUZZ_CHECK(w.map_line_count >= 0 && w.map_line_count <= kMaxMapLines);
    FUZZ_CHECK(w.terrain_type_count >= 0 && w.terrain_type_count <= kMaxTerrainTypes);
    FUZZ_CHECK(w.transport_type_count >= 0 && w.transport_type_count <= kMaxTransportTypes);
    for (int i = 0; i < w.terrain_type_count; ++i)
        FUZZ_CHECK(w.terrain_types[i].name.size() <= kMaxTerrainNameLength);
    for (int i = 0; i < w.transport_type_count; ++i) {
        FUZZ_CHECK(w.transport_types[i].name.size() <= kMaxTransportNameLength);
        FUZZ_CHECK(w.transport_types[i].terrain_chars.size() <= kMaxTerrainCharsLength);
    }
    DrawTerrainMap(g, true);
    DrawTerrainMap(g, false);
    for (int y = -1; y <= kMapRows + 1; ++y) {
        for (int x = -1; x <= kMapColumns + 1; ++x) {
            DrawTerrainCell(g, x, y);
            MapCharAt(w, x, y);
            MaskCodeAt(w, x, y);
        }
    }
    // Every transport the table has, so that the moves meet every terrain.
    for (int i = 0; i < 10 && i < w.transport_type_count; ++i)
        g.character.transports[i] = static_cast<char>(w.transport_types[i].code);
    const std::string traversable = BuildTraversableSet(g);
    FUZZ_CHECK(traversable.size() <= kMaxTraversableSet);
    // Moves from the ends and the middle of every map row, and just past them.
    for (int y = 1; y <= w.map_line_count; ++y) {
        int length = 0;
        while (length < kMaxMapLineLength && IsLoadedMapCell(w, length + 1, y))
            ++length;
        for (int x : {1, 2, length / 2, length - 1, length, length + 1}) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const MovePlan plan = PlanMove(w, traversable, x, y, dx, dy);
                    if (plan.outcome == MoveOutcome::kMove)
                        FUZZ_CHECK(IsEnterable(w, traversable, plan.x, plan.y));
                }
            }
        }
    }
    if (input.Has(kKeysPart)) {
        bool quit = false;
        ExploreWilderness(g, quit);
    }
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
