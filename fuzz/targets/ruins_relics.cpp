// A ruin and the relic files: the ruin's text and statistics, the relic's
// text, its guardian's texts, its relic monster (read, then fought with the
// keys of the input), the monster's death text and the relic's weapon. The
// relic files are put under relic A and under the letters the first two
// lines of the statistics name. A part that the input leaves out keeps the
// demo's file.
// Parts: RUIN1.TXT, RUIN1.STS, I, IR, IROK, IRMON, IRMONDIE, IW, the keys.
#include <string>

#include "combat/relics.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"
#include "wilderness/ruins.h"
#include "wilderness/terrain.h"
#include "world/monsters.h"

namespace {

constexpr const char* kRelicPrefixes[] = {"I.", "IR.", "IROK.", "IRMON.", "IRMONDIE.", "IW."};
constexpr size_t kKeysPart = 8;

void Seeds(SeedWriter& seeds) {
    const std::string dir = "scenario/demo/TERRAIN1/";
    for (const std::string ruin : {"1", "2", "3", "4"}) {
        for (const char letter : {'A', 'B', 'C', 'D'}) {
            std::string relic[6];
            for (int i = 0; i < 6; ++i)
                relic[i] = RepoFile(dir + kRelicPrefixes[i] + letter);
            // The ruin's statistics name this relic, its guardian the next.
            std::string statistics = RepoFile(dir + "RUIN" + ruin + ".STS");
            if (statistics.empty()) statistics = std::string(1, letter) + "\r\n-\r\n0\r\n";
            for (const char* keys : {"AAAAAAAAAAAAAAAA    ", "FFFFU1 V  ", ""}) {
                AddSeed(seeds, {RepoFile(dir + "RUIN" + ruin + ".TXT"), statistics, relic[0],
                                relic[1], relic[2], relic[3], relic[4], relic[5], keys});
            }
        }
    }
}

// The relic letters the ruin's statistics could name.
std::string Letters(std::string_view statistics) {
    std::string letters = "A";
    size_t at = 0;
    for (int line = 0; line < 2 && at < statistics.size(); ++line) {
        const int index = RelicIndex(statistics[at]);
        if (index >= 0) letters += static_cast<char>('A' + index);
        at = statistics.find('\n', at);
        if (at == std::string_view::npos) break;
        ++at;
    }
    return letters;
}

void Run(const FuzzInput& input) {
    if (input.Has(0)) PutFile("TERRAIN1/RUIN1.TXT", input.Part(0));
    if (input.Has(1)) PutFile("TERRAIN1/RUIN1.STS", input.Part(1));
    const std::string letters = Letters(input.Part(1));
    for (size_t i = 0; i < 6; ++i) {
        if (!input.Has(i + 2)) continue;
        for (char letter : letters)
            PutFile(std::string("TERRAIN1/") + kRelicPrefixes[i] + letter, input.Part(i + 2));
    }
    GameHandle game = NewGame();
    Game& g = *game;
    g.character = DemoCharacter();
    g.character.level = 6;
    g.character.max_hit_points = g.character.hit_points = 60;
    g.current_slot = 1;
    PutPlayerFiles({g.character});
    StartCall(g, input.Part(kKeysPart));
    LoadTerrain(g);

    // The relic monster as the reader gives it: every text within its field.
    DosFile file;
    if (DosOpen(file, "TERRAIN1\\IRMON.A", DosShare::kReadDenyNone) == kDosOk) {
        MonsterRecord monster;
        ReadRelicMonster(file, monster);
        FUZZ_CHECK(FieldText(monster.name).size() < monster.name.size());
        FUZZ_CHECK(FieldText(monster.picture_file).size() < monster.picture_file.size());
        for (const auto& line : monster.attack_lines)
            FUZZ_CHECK(FieldText(line).size() < line.size());
        DosClose(file);
    }

    VisitRuin(g, 1);
    FindRelic(g, 'a');
    bool redraw = false;
    PassRelicGuardian(g, 'a', redraw, [&] { DrawTerrainMap(g, true); });
    for (int i = 0; i < kRelicCount; ++i) {
        const char found = g.character.relics_found[static_cast<size_t>(i)];
        FUZZ_CHECK(found == ' ' || found == '\0' || found == 'A' + i);
    }
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
