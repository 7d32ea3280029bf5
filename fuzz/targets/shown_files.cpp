// Files shown to the caller: ANSI screens paged with "More", the lower text
// window and the description files, on ANSI, plain and UTF-8 callers.
// Parts: the file, the keys, a byte of options (UTF-8, no ANSI, a page length).
#include <string>

#include "door/door.h"
#include "fuzz_support.h"
#include "town/town.h"
#include "world/text_window.h"

namespace {

void Seeds(SeedWriter& seeds) {
    for (const char* pattern : {"scenario/demo/*.ANS", "scenario/demo/*.TXT",
                                "scenario/demo/ANSIS/*.ANS", "scenario/demo/TERRAIN1/*.DSC",
                                "scenario/demo/TERRAIN1/I.*", "tests/fixtures/e2e/*.ANS"}) {
        for (const std::string& path : RepoFiles(pattern))
            AddSeed(seeds, {RepoFile(path), "YYNY  ", "\x14"});
    }
}

void Run(const FuzzInput& input) {
    PutFile("SHOWN.ANS", input.Part(0));
    const std::string_view options = input.Part(2);
    const uint8_t flags = options.empty() ? 0 : static_cast<uint8_t>(options[0]);
    GameHandle game = NewGame();
    Game& g = *game;
    StartCall(g, input.Part(1), {.utf8 = (flags & 0x80) != 0, .ansi = (flags & 0x40) == 0});
    const int pages[] = {flags & 0x3F, 20, 99, 0};
    for (int page : pages)
        DoorShowFile(g.door, "SHOWN.ANS", page);
    ShowTextWindow(g, "SHOWN.ANS");
    ShowDescriptionFile(g, "SHOWN.ANS");
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
