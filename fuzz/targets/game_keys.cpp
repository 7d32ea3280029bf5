// A whole call on the demo scenario with any keys: the welcome screens, the
// search for the character (or its creation), the dead-character menu, the
// main menu and everything reached from it. The player files keep their
// size, and the call always ends.
// Parts: the keys; the caller's character record (none when shorter than a record).
#include <sys/stat.h>

#include <string>

#include "character/load_save.h"
#include "character/player_files.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "fuzz_support.h"
#include "main/character_menus.h"
#include "main/main_menu.h"
#include "main/startup.h"
#include "scores/scores.h"

namespace {

constexpr int kSlots = 6;

void Seeds(SeedWriter& seeds) {
    const CharacterBytes bytes = EncodeCharacter(DemoCharacter());
    const std::string record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    AddSeed(seeds, {"  ABCDEFGH SPL6666333VQQ", record});
    AddSeed(seeds, {"  P88884444AAAABF9999QQ", record});
    AddSeed(seeds, {"  JYAyla\rYFY1\rYYYIBran\rYQ", record});
    AddSeed(seeds, {"  YZed\rYMY2\rYNYY", ""});
}

int64_t FileSize(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void Run(const FuzzInput& input) {
    GameHandle game = NewGame();
    Game& g = *game;
    std::vector<CharacterRecord> slots(kSlots, DemoCharacter());
    for (int i = 0; i < kSlots; ++i) {
        SetFieldText(slots[i].caller_name, "Caller " + std::to_string(i));
        SetFieldText(slots[i].character_name, "Hero " + std::to_string(i));
    }
    // The caller's own character: the demo's, the record of the input, or
    // none (a part shorter than a record) so that the call creates one.
    if (!input.Has(1)) {
        slots[3] = DemoCharacter();
    } else if (input.Part(1).size() >= kCharacterRecordSize) {
        slots[3] = RecordFromBytes(input.Part(1));
        SetFieldText(slots[3].caller_name, g.door.user_name);
    }
    slots[5] = BlankCharacter(g);
    PutPlayerFiles(slots);
    g.config.max_users = kSlots;
    StartCall(g, input.Part(0));

    if (!FileExists(g.config.hall_of_fame_file)) CreateHallOfFameFile(g);
    ShowWelcomeScreens(g);
    LoadRuleTables(g.door, g.rules);
    if (!RunSetup([&] { FindCharacter(g); })) return;
    if (g.current_slot != 0) {
        ApplyLogonTime(g);
        if (g.character.hit_points <= 0) DeadCharacterMenu(g);
        if (!DoorMustExit(g.door)) RunMainMenu(g);
        EndSession(g);
    }
    FUZZ_CHECK(FileSize("USER.STS") == kSlots * kCharacterRecordSize);
    FUZZ_CHECK(FileSize("USER.SAV") == kSlots * kCharacterRecordSize);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
