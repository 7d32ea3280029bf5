// Shared by the dungeon tests: the small dungeon fixture under the small
// terrain, a character inside it, and readers for what was written.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dungeon/dungeon_level.h"
#include "game/game.h"
#include "support/screen_session.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"
#include "wilderness/wilderness_helpers.h"

// A living character of slot 1 in dungeon 1, level 1, not yet placed (it
// comes in at the entry).
inline CharacterRecord Delver() {
    CharacterRecord c{};
    SetFieldText(c.caller_name, "Test Caller");
    SetFieldText(c.character_name, "Delve");
    c.gender = 'F';
    c.level = 4;
    c.max_hit_points = 30;
    c.hit_points = 30;
    c.dexterity = 15;
    c.disarm_trap = 40;
    c.terrain = 1;
    c.map_x = 2;
    c.map_y = 2;
    c.dungeon = 1;
    c.dungeon_level = 1;
    c.transports.fill(' ');
    c.transports[0] = '0';
    c.relics_found.fill(' ');
    c.relics_delivered.fill(' ');
    return c;
}

// The delver in slot 1 of one, in terrain 1.
inline void SetUpDelver(Game& g) {
    g.character = Delver();
    g.current_slot = 1;
    g.config.max_users = 1;
    g.terrain_directory = "TERRAIN1\\";
    g.scenario.primary_color = 2;
    g.scenario.secondary_color = 4;
    g.scenario.healing_unit_name = "Healing Potion";
}

// A fresh game directory holding tests/fixtures/terrain-small and
// dungeon-small over it, the current directory while it lives.
struct DungeonDir {
    DungeonDir() {
        CopyTree(std::string(WF_FIXTURE_DIR) + "/terrain-small", dir.path);
        CopyTree(std::string(WF_FIXTURE_DIR) + "/dungeon-small", dir.path);
    }
    std::string Path(std::string_view name) const { return JoinPath(dir.path, name); }
    // The explored map of `level` in slot 1, "" when there is none.
    std::string Explored(int level) const {
        const std::string path = Path("TERRAIN1/USER/U1.1L" + std::to_string(level));
        return PathExists(path) ? ReadFile(path) : std::string();
    }

    TempDir dir;
    ScopedChdir cwd{dir.path};
};

// A screen session in the dungeon directory, the delver as its character.
struct InDungeon : DungeonDir {
    InDungeon() { SetUpDelver(session.game); }
    // Player files of one slot holding the character, for S and Q.
    void WritePlayerFiles() {
        const CharacterBytes bytes = EncodeCharacter(session.game.character);
        const std::string record(bytes.begin(), bytes.end());
        WriteFile(Path("USER.STS"), record);
        WriteFile(Path("USER.SAV"), std::string(record.size(), '\0'));
    }
    bool Run(std::string_view keys, const std::function<void(Game&)>& operation) {
        SendKeys(session, keys);
        return RunOperation(session, operation);
    }

    ScreenSession session;
};

// `count` rows of the explored file, each 80 characters of `fill` and CR LF.
inline std::string ExploredRows(int count, char fill) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(80, fill) + "\r\n";
    return text;
}

// The explored value of (x, y) in the bytes of an explored-map file.
inline char ExploredCell(const std::string& file, int x, int y) {
    const size_t at = static_cast<size_t>(y - 1) * 82 + static_cast<size_t>(x - 1);
    return at < file.size() ? file[at] : '?';
}

// The "Error #" numbers of the error boxes shown, in order.
inline std::vector<int> ErrorCodes(std::string_view sent) {
    std::vector<int> codes;
    for (size_t at = sent.find("Error #"); at != std::string_view::npos;
         at = sent.find("Error #", at + 1)) {
        codes.push_back(std::atoi(std::string(sent.substr(at + 7, 6)).c_str()));
    }
    return codes;
}

inline int CountOf(std::string_view text, std::string_view what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

inline bool GlyphAt(const VtScreen& s, int column, int row) {
    const VtCell c = VtCellAt(s, column, row);
    return c.ch == U'Ω' && c.fg == 7 && c.bright;
}
