// A dungeon level: its map (with the entry line of level 1), relic mask,
// explored map, feature table and trap table; the drawing of the level, the
// moves planned on it and, with keys in the input, a walk through it that
// writes the explored map back. A part that the input leaves out keeps the
// demo's file (the demo has no mask and no explored map: none then).
// Parts: DUNGEON1.L<n>, DUNGEON1.LM<n>, USER/U1.1L<n>, DUNGEON1.STS,
// TRAP1<n>.STS, the keys, the level n (its first byte: 1 + byte % 3, "" 1).
#include <string>

#include "dungeon/dungeon_level.h"
#include "dungeon/explore_dungeon.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kKeysPart = 5;
constexpr size_t kLevelPart = 6;
constexpr size_t kExploredRowBytes = 82;  // 80 cells, CR LF

DungeonFileNames Files(int level) {
    DungeonFileNames names = DungeonFiles("TERRAIN1/", 1, level, 1);
    for (std::string* name :
         {&names.map, &names.mask, &names.explored, &names.statistics, &names.traps}) {
        for (char& c : *name) {
            if (c == '\\') c = '/';
        }
    }
    return names;
}

void Seeds(SeedWriter& seeds) {
    const char* walks[] = {"", "2222666688884444S", "3333111199997777Q", "2626262626262626V"};
    for (const char* dir : {"scenario/demo/TERRAIN1/", "tests/fixtures/dungeon-small/TERRAIN1/",
                            "tests/fixtures/e2e-dungeon/TERRAIN1/"}) {
        for (int level = 1; level <= 3; ++level) {
            const std::string n = std::to_string(level);
            const std::string map = RepoFile(std::string(dir) + "DUNGEON1.L" + n);
            if (map.empty()) continue;
            const std::string mask = RepoFile(std::string(dir) + "DUNGEON1.LM" + n);
            const std::string features = RepoFile(std::string(dir) + "DUNGEON1.STS");
            const std::string traps = RepoFile(std::string(dir) + "TRAP1" + n + ".STS");
            for (const char* keys : walks) {
                AddSeed(seeds, {map, mask, "", features, traps, keys, std::string(1, '0' + level)});
            }
        }
    }
}

void Run(const FuzzInput& input) {
    const std::string_view level_part = input.Part(kLevelPart);
    const int level = level_part.empty() ? 1 : 1 + static_cast<uint8_t>(level_part[0]) % 3;
    const DungeonFileNames files = Files(level);
    const std::string* names[] = {&files.map, &files.mask, &files.explored, &files.statistics,
                                  &files.traps};
    for (size_t i = 0; i < 5; ++i) {
        if (input.Has(i)) PutFile(*names[i], input.Part(i));
    }
    GameHandle game = NewGame();
    Game& g = *game;
    g.character = DemoCharacter();
    g.character.map_x = 30;
    g.character.map_y = 7;
    g.character.dungeon = 1;
    g.character.dungeon_level = static_cast<int16_t>(level);
    g.current_slot = 1;
    PutPlayerFiles({g.character});
    StartCall(g, input.Part(kKeysPart));

    LoadDungeonLevel(g);
    const TerrainWorld& w = g.world;
    const DungeonLevel& d = g.dungeon;
    FUZZ_CHECK(d.dungeon_line_count >= 0 && d.dungeon_line_count <= kMaxMapLines);
    FUZZ_CHECK(d.trap_count >= 0 && d.trap_count <= kMaxTrapTypes);
    for (int i = 0; i < d.trap_count; ++i) {
        const TrapType& t = d.traps[static_cast<size_t>(i)];
        FUZZ_CHECK(t.name.size() <= kMaxTrapNameLength);
        FUZZ_CHECK(t.screen_file.size() <= kMaxTrapScreenFileLength);
        FUZZ_CHECK(t.message_1.size() <= kMaxTrapMessageLength);
        FUZZ_CHECK(t.message_2.size() <= kMaxTrapMessageLength);
    }
    FUZZ_CHECK(w.terrain_type_count >= 0 && w.terrain_type_count <= kMaxTerrainTypes);
    for (int i = 0; i < w.terrain_type_count; ++i)
        FUZZ_CHECK(w.terrain_types[static_cast<size_t>(i)].name.size() <= kMaxTerrainNameLength);
    FUZZ_CHECK(ExploredMapText(d).size() ==
               static_cast<size_t>(d.dungeon_line_count) * kExploredRowBytes);

    DrawDungeon(g, 1);
    for (int y = -1; y <= kMapRows + 1; ++y) {
        for (int x = -1; x <= kMapColumns + 1; ++x) {
            DrawDungeonCell(g, x, y);
            ExploredAt(d, x, y);
            const CellVerdict verdict = JudgeCell(w, d, x, y);
            if (!IsLevelCell(w, d, x, y)) FUZZ_CHECK(!verdict.enter && !verdict.exit);
        }
    }
    // Moves from every cell of the level and from just outside it.
    for (int y = 0; y <= d.dungeon_line_count + 1; ++y) {
        for (int x = 0; x <= kMaxMapLineLength + 1; ++x) {
            if (x > 2 && x < kMaxMapLineLength - 1 && !IsLevelCell(w, d, x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const DungeonMovePlan plan = PlanDungeonMove(w, d, x, y, dx, dy);
                    if (plan.move) FUZZ_CHECK(IsLevelCell(w, d, plan.x, plan.y));
                }
            }
        }
    }
    if (input.Has(kKeysPart)) {
        bool quit = false;
        ExploreDungeon(g, quit);
        // Every explored map the walk wrote is whole rows of 80 cells.
        for (int n = 1; n <= 3; ++n) {
            const std::string map = ScratchFile(Files(n).explored);
            if (n == level && input.Has(2) && map == input.Part(2)) continue;
            FUZZ_CHECK(map.size() % kExploredRowBytes == 0);
            FUZZ_CHECK(map.size() <= kMaxMapLines * kExploredRowBytes);
        }
    }
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
