// A town: its file, every establishment's file and description, and a visit
// with any keys and any stored character. A part that the input leaves out
// keeps the demo's file; an empty part makes the file empty.
// Parts: TOWN1.TXT, then ASHOP, ALCHEMY, INN, TEMPLE, TSHOP, WSHOP and WHORES
// 1.TXT, one .DSC for every establishment, the character record, the keys.
#include <string>

#include "fuzz_support.h"
#include "town/town.h"

namespace {

constexpr const char* kKeys[] = {"ASHOP", "ALCHEMY", "INN", "TEMPLE", "TSHOP", "WSHOP", "WHORES"};
constexpr size_t kDescriptionPart = 8;  // every establishment's .DSC
constexpr size_t kRecordPart = 9;
constexpr size_t kKeysPart = 10;

void Seeds(SeedWriter& seeds) {
    const std::string dir = "scenario/demo/TERRAIN1/";
    for (char digit : {'1', '2'}) {
        std::string files[8];
        files[0] = RepoFile(dir + "TOWN" + digit + ".TXT");
        for (int i = 0; i < 7; ++i)
            files[i + 1] = RepoFile(dir + kKeys[i] + digit + ".TXT");
        const std::string description = RepoFile(dir + "ASHOP" + digit + ".DSC");
        for (const char* keys : {" AAYQ WBYQ CAYQ IAYQ MAYQ TAYQ HAYQ VQ", " WXAYQ AXAYQ VQ"}) {
            AddSeed(seeds, {files[0], files[1], files[2], files[3], files[4], files[5], files[6],
                            files[7], description, "", keys});
        }
    }
}

void Run(const FuzzInput& input) {
    if (input.Has(0)) PutFile("TERRAIN1/TOWN1.TXT", input.Part(0));
    for (size_t i = 0; i < 7; ++i) {
        if (input.Has(i + 1))
            PutFile(std::string("TERRAIN1/") + kKeys[i] + "1.TXT", input.Part(i + 1));
        if (input.Has(kDescriptionPart)) {
            PutFile(std::string("TERRAIN1/") + kKeys[i] + "1.DSC", input.Part(kDescriptionPart));
        }
    }
    GameHandle game = NewGame();
    Game& g = *game;
    g.config.whores_enabled = true;
    g.character = input.Part(kRecordPart).size() >= kCharacterRecordSize
                      ? RecordFromBytes(input.Part(kRecordPart))
                      : DemoCharacter();
    g.current_slot = 1;
    PutPlayerFiles({g.character});
    StartCall(g, input.Part(kKeysPart));
    const bool quit = false;
    EnterTown(g, 1, quit);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
