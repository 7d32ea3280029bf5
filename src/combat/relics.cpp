#include "combat/relics.h"

#include <string>
#include <string_view>

#include "combat/equipment.h"
#include "combat/fight.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "world/monsters.h"
#include "world/text_window.h"

namespace {

// Error messages name at most this much of a file name.
constexpr size_t kMessageNameLength = 51;
constexpr int kMonsterDieRow = 21;
constexpr int kMonsterDiePage = 20;

std::string RelicFile(const Game& game, std::string_view prefix, char letter) {
    std::string name = game.terrain_directory;
    name += prefix;
    name += letter;
    return name;
}

void ShowTextIfThere(Game& game, const std::string& name) {
    if (FileExists(name)) ShowTextWindow(game, name);
}

char RelicLetter(int index) {
    return static_cast<char>('A' + index);
}

// FightRelicMonster; `screen_cleared` tells whether the fight used the whole
// screen (a picture, the inventory).
bool FightMonsterOf(Game& game, char letter, bool& screen_cleared) {
    DoorSession& door = game.door;
    screen_cleared = false;
    const std::string name = RelicFile(game, "IRMON.", letter);
    if (!FileExists(name)) {
        game.last_io_result = kDosFileNotFound;
        ReportError(door, "Unable to find relic monster file.", kDosFileNotFound);
        return false;
    }
    DosFile file;
    uint16_t result = DosOpen(file, name, DosShare::kReadDenyNone);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportError(door, "Unable to open relic monster file.", result);
        return false;
    }
    MonsterRecord monster;
    result = ReadRelicMonster(file, monster);
    game.last_io_result = result;
    // The file is open read-only and shared: no other node waits on this key.
    if (result != kDosOk) ReportError(door, "Reading relic monster file.", result);
    result = DosClose(file);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportError(door, "Unable to close relic monster file.", result);
        return false;
    }

    if (!Fight(game, monster, false, screen_cleared)) return false;
    ClearLowerScreen(door, kLowerWindowRow);
    // A plain text starts at the top of the lower window rather than on the
    // bottom row, where it would scroll the screen.
    DoorGotoXY(door, 1, kLowerWindowRow);
    DoorShowFile(door, RelicFile(game, "IRMONDIE.", letter), kMonsterDiePage);
    DoorGotoXY(door, 1, kMonsterDieRow);
    PressAnyKey(door, false, game.scenario.primary_color);
    return true;
}

// Reads the lines of a relic monster file one after the other until a read
// fails; the first failure's code is kept.
struct RelicMonsterReader {
    DosFile& file;
    uint16_t failed = kDosOk;

    template <size_t N>
    void Text(std::array<char, N>& field) {
        if (failed != kDosOk) return;
        uint16_t code = kDosOk;
        const std::string line = ReadTextLine(file, code);
        if (code != kDosOk) {
            failed = code;
            return;
        }
        field.fill('\0');
        SetFieldText(field, line);
    }
    void Number(int16_t& field) {
        if (failed != kDosOk) return;
        uint16_t code = kDosOk;
        const int16_t value = ReadIntLine(file, code);
        if (code != kDosOk) {
            failed = code;
            return;
        }
        field = value;
    }
    void Number(int32_t& field) {
        if (failed != kDosOk) return;
        uint16_t code = kDosOk;
        const int32_t value = ReadLongLine(file, code);
        if (code != kDosOk) {
            failed = code;
            return;
        }
        field = value;
    }
};

}  // namespace

int RelicIndex(char code) {
    if (code >= 'A' && code < 'A' + kRelicCount) return code - 'A';
    if (code >= 'a' && code < 'a' + kRelicCount) return code - 'a';
    return -1;
}

uint16_t ReadRelicMonster(DosFile& file, MonsterRecord& monster) {
    RelicMonsterReader read{file};
    read.Text(monster.name);
    read.Number(monster.level);
    read.Number(monster.hit_points_base);
    read.Number(monster.hit_dice);
    read.Number(monster.armor_class);
    read.Number(monster.attacks);
    read.Number(monster.damage_dice);
    read.Number(monster.experience_base);
    read.Number(monster.experience_range);
    read.Text(monster.picture_file);
    for (auto& line : monster.attack_lines)
        read.Text(line);
    return read.failed;
}

void FindRelic(Game& game, char letter) {
    const int index = RelicIndex(letter);
    if (index < 0) return;  // no relic has this letter, and the record has no place for it
    letter = RelicLetter(index);
    CharacterRecord& character = game.character;

    ShowTextIfThere(game, RelicFile(game, "I.", letter));
    character.relics_found[static_cast<size_t>(index)] = letter;

    const std::string name = RelicFile(game, "IW.", letter);
    if (!FileExists(name)) return;
    DosFile file;
    uint16_t result = DosOpen(file, name, DosShare::kReadDenyNone);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportError(game.door, "Opening Relic File " + name.substr(0, kMessageNameLength) + ".",
                    result);
        return;
    }
    const int16_t weapon = ReadIntLine(file, result);
    game.last_io_result = result;
    // A line that could not be read gives no weapon code: the weapon stays.
    if (result == kDosOk) character.weapon = weapon;
    DosClose(file);
    RefreshCurrentWeapon(game);
}

bool PassRelicGuardian(Game& game, char code, bool& redraw, const std::function<void()>& draw_map) {
    redraw = false;
    const int index = RelicIndex(code);
    if (index < 0) return false;
    const char letter = RelicLetter(index);
    CharacterRecord& character = game.character;
    const size_t slot = static_cast<size_t>(index);

    if (character.relics_delivered[slot] != ' ') return true;  // open for good, no text
    redraw = true;
    if (character.relics_found[slot] == ' ') {
        ShowTextIfThere(game, RelicFile(game, "IR.", letter));
        return false;
    }

    ClearLowerScreen(game.door, kLowerWindowRow);
    ShowTextIfThere(game, RelicFile(game, "IROK.", letter));
    if (FileExists(RelicFile(game, "IRMON.", letter))) {
        bool screen_cleared = false;
        if (!FightMonsterOf(game, letter, screen_cleared)) {
            // A refused move redraws only the character: after a fight that
            // used the whole screen the map comes back first.
            if (screen_cleared && character.hit_points > 0 && !DoorMustExit(game.door)) draw_map();
            return false;
        }
    }
    character.relics_delivered[slot] = letter;
    return true;
}

bool FightRelicMonster(Game& game, char letter) {
    const int index = RelicIndex(letter);
    if (index < 0) return false;
    bool screen_cleared = false;
    return FightMonsterOf(game, RelicLetter(index), screen_cleared);
}
