// USER.STS and USER.SAV as they may be found: any bytes, any size, any
// number of slots configured. The search for the caller's character (and a
// creation with the caller's keys), loading and saving, the listings and
// the daily time reset, and the SysOp's listing, slot display, renaming and
// freeing; none of them changes a player file's size.
// Parts: USER.STS, USER.SAV, USERS (a number), the caller's user name, the keys.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "character/load_save.h"
#include "character/player_admin.h"
#include "character/player_files.h"
#include "character/time_reset.h"
#include "door/text_file.h"
#include "fuzz_support.h"
#include "scores/scores.h"

namespace {

constexpr size_t kUsersPart = 2;
constexpr size_t kNamePart = 3;
constexpr size_t kKeysPart = 4;

void Seeds(SeedWriter& seeds) {
    Game game;
    std::vector<CharacterRecord> records(4, BlankCharacter(game));
    records[1] = DemoCharacter();
    records[2] = DemoCharacter();
    SetFieldText(records[2].caller_name, "Someone Else");
    std::string users;
    for (const CharacterRecord& r : records) {
        const CharacterBytes b = EncodeCharacter(r);
        users.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    AddSeed(seeds, {users, users, "4", "Fuzz Caller", "Y"});
    AddSeed(seeds, {users.substr(0, 500), "", "5", "New Caller", "YAyla\rYMY1\rYYY"});
    AddSeed(seeds, {users, users.substr(0, 227), "2", "Someone Else", "N"});
}

int64_t FileSize(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void Run(const FuzzInput& input) {
    PutFile("USER.STS", input.Part(0));
    if (input.Has(1)) PutFile("USER.SAV", input.Part(1));
    GameHandle game = NewGame();
    Game& g = *game;
    const int32_t users = WholeNumber(input.Part(kUsersPart).substr(0, 12));
    g.config.max_users = static_cast<int16_t>(
        users >= 1 && users <= 64
            ? users
            : std::max<int64_t>(1, input.Part(0).size() / kCharacterRecordSize));
    if (input.Has(kNamePart)) {
        std::string name;
        for (char c : input.Part(kNamePart).substr(0, 50))
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name += c;
        if (!name.empty()) g.door.user_name = name;
    }
    StartCall(g, input.Part(kKeysPart));
    const int64_t users_size = FileSize("USER.STS");
    const int64_t saves_size = FileSize("USER.SAV");

    if (!RunSetup([&] { FindCharacter(g); })) return;
    if (g.current_slot != 0) {
        ApplyLogonTime(g);
        LoadSavedGame(g);
        SaveGame(g);
    }
    WriteScoreFile(g);
    ShowUserList(g);
    ResetCallerTimes(g);
    EndSession(g);

    std::vector<PlayerSlot> slots;
    std::string error;
    if (ReadPlayerSlots(g, slots, error)) {
        FormatPlayerList(g, slots);
        for (const PlayerSlot& slot : slots)
            FormatPlayerSlot(g, slot);
        if (!slots.empty()) {
            RenameCaller(g, slots.back().slot, "Renamed Caller");
            FreePlayerSlot(g, slots.front().slot, "");
        }
    }
    FUZZ_CHECK(FileSize("USER.STS") == users_size);
    if (saves_size >= 0) FUZZ_CHECK(FileSize("USER.SAV") == saves_size);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kDemo, Seeds, Run)
