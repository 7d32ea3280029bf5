// GAME.CFG, the SysOp's configuration file.
// Parts: the file.
#include <string>

#include "config/config.h"
#include "fuzz_support.h"

namespace {

void Seeds(SeedWriter& seeds) {
    AddSeed(seeds, {RepoFile("scenario/demo/GAME.CFG")});
    AddSeed(seeds, {RepoFile("tests/fixtures/e2e/GAME.CFG")});
    // 40000 is above 32767: squeezed into 16 signed bits it would become -25536, which the
    // max_users check in Run catches.
    AddSeed(seeds, {"USERS 40000\r\n"});
    // Bare LF line ends, a 200-character value against the 127 limit, hexadecimal $10 (16), a
    // blank line and a last line with no line end.
    AddSeed(seeds,
            {"BBS\nSCORE " + std::string(200, 's') + "\nUSERS $10\nWHORES Yes\n\nMAXTIME 9"});
}

void Run(const FuzzInput& input) {
    PutFile("GAME.CFG", input.Part(0));
    DoorSession door;
    QuietDoor(door);
    GameConfig c;
    // When setup stops early, c may be half filled, so the limits below are checked only after a
    // complete read.
    if (!RunSetup([&] { ReadGameConfig(door, "GAME.CFG", c); })) return;
    FUZZ_CHECK(c.bbs_name.size() <= 61 && c.sysop_name.size() <= 61);
    FUZZ_CHECK(c.drop_path.size() <= 127 && c.score_file.size() <= 127);
    FUZZ_CHECK(c.hall_of_fame_file.size() <= 127);
    FUZZ_CHECK(c.max_users >= 0 && c.max_time >= 0);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
