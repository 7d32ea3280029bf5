// A monster set: the header file of 604-byte records and the text file with
// the count line and the descriptions; then an encounter with its fight. The
// set is a wilderness set (T1M<n>), or a dungeon set (TERRAIN1/D1M<n>, met
// in level 1 of the demo's dungeon) when the fifth part begins with "D".
// Parts: the .HDR file, the .TXT file, the keys, the map character met on,
// where.
#include <string>

#include "dungeon/dungeon_level.h"
#include "dungeon/explore_dungeon.h"
#include "fuzz_support.h"
#include "wilderness/encounter.h"
#include "world/monsters.h"

namespace {

void Seeds(SeedWriter& seeds) {
    for (const std::string& header : RepoFiles("scenario/demo/T1M*.HDR")) {
        const std::string base = header.substr(0, header.size() - 4);
        AddSeed(seeds, {RepoFile(header), RepoFile(base + ".TXT"), "AAAAAAAAAAAA", "."});
        AddSeed(seeds, {RepoFile(header), RepoFile(base + ".TXT"), "BF A U1", "^"});
    }
    for (const std::string& header : RepoFiles("scenario/demo/TERRAIN1/D1M*.HDR")) {
        const std::string base = header.substr(0, header.size() - 4);
        AddSeed(seeds, {RepoFile(header), RepoFile(base + ".TXT"), " AAAAAAAAAAAA", ".", "D"});
        AddSeed(seeds, {RepoFile(header), RepoFile(base + ".TXT"), " BF A U1", ".", "D"});
    }
}

void Run(const FuzzInput& input) {
    const bool dungeon = input.Part(4).substr(0, 1) == "D";
    const MonsterFileMessages& messages =
        dungeon ? kDungeonMonsterMessages : kTerrainMonsterMessages;
    // Levels 1 to 3 are the ones a level-1 character meets.
    for (int level = 1; level <= 3; ++level) {
        const std::string base =
            dungeon ? "TERRAIN1/D1M" + std::to_string(level) : TerrainMonsterBase(1, level);
        PutFile(base + ".HDR", input.Part(0));
        PutFile(base + ".TXT", input.Part(1));
    }
    GameHandle game = NewGame();
    Game& g = *game;
    g.character = DemoCharacter();
    if (dungeon) {
        g.character.map_x = 30;
        g.character.map_y = 7;
        g.character.dungeon = 1;
        g.character.dungeon_level = 1;
    }
    StartCall(g, input.Part(2));

    MonsterSet set;
    const std::string first = dungeon ? "TERRAIN1\\D1M1" : "T1M1";
    if (OpenMonsterSet(g, first, messages, set) == MonsterSetOpen::kOpen) {
        FUZZ_CHECK(set.count >= 0);
        FUZZ_CHECK(static_cast<int64_t>(set.count) * kMonsterRecordSize <=
                   static_cast<int64_t>(input.Part(0).size()));
        for (int32_t index : {-1, 0, set.count - 1, set.count}) {
            MonsterRecord monster;
            ReadMonster(g, set, index, messages, monster);
        }
        MonsterRecord monster;
        for (int32_t index = 0; index < set.count && index < 8; ++index) {
            if (!ReadMonster(g, set, index, messages, monster)) break;
            // The record reads back to the very bytes of the file.
            const MonsterBytes bytes = EncodeMonster(monster);
            FUZZ_CHECK(input.Part(0).substr(static_cast<size_t>(index) * kMonsterRecordSize,
                                            kMonsterRecordSize) ==
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        }
        CloseMonsterHeader(g, set, messages);
        if (set.count > 0 && SkipToMonsterDescription(g, set, monster, messages))
            ShowMonsterDescription(g, set, monster);
        CloseMonsterDescription(set);
    }
    if (dungeon) {
        LoadDungeonLevel(g);
        g.character.dungeon_x = g.dungeon.entry_x;
        g.character.dungeon_y = g.dungeon.entry_y;
        DungeonEncounter(g);
        return;
    }
    const std::string_view map_char = input.Part(3);
    TerrainEncounter(g, map_char.empty() ? '.' : static_cast<uint8_t>(map_char[0]));
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
