// Shared by the town tests: a game directory with town files under
// TERRAIN1\, small rule tables and transports, and a caller's screen.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "game/game.h"
#include "support/screen_session.h"
#include "support/sent_bytes.h"
#include "support/temp_dir.h"
#include "wilderness/wilderness_helpers.h"

// Lines joined with CR LF, each ending with one.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

inline void FillTownRules(Game& game) {
    ScenarioConfig& s = game.scenario;
    s.primary_color = 2;    // green shading
    s.secondary_color = 4;  // red letters and separators
    s.healing_unit_name = "Healing Potion";
    s.armory_name = "Armoury";
    s.medical_shop_name = "Herbalist";
    s.inn_name = "Inn";
    s.temple_name = "Shrine";
    s.transport_shop_name = "Stables";
    s.weapon_shop_name = "Smithy";
    s.whore_house_name = "Parlour";

    RuleTables& r = game.rules;
    r.alignments[0] = {"Good", 1};
    r.alignments[1] = {"Neutral", 0};
    r.alignments[2] = {"Evil", -1};
    r.alignment_count = 3;
    r.armor_types[0] = {40, "Leather", 2, 100};
    r.armor_types[1] = {50, "Chain Mail", 4, 300};
    r.armor_types[2] = {220, "Dragon Scale", 9, 5000};
    r.armor_type_count = 3;
    r.weapon_types[0] = {10, "Dagger", 2, 1, 20, ' ', 0};
    r.weapon_types[1] = {40, "Spear", 4, 2, 100, ' ', 0};
    r.weapon_types[2] = {250, "Vorpal Blade", 9, 4, 9000, ' ', 0};
    r.weapon_type_count = 3;
    r.ailments[0] = {1, "Snake Venom", 0, "Antidote", 0.5, 10};
    r.ailments[1] = {2, "Plague", 0, "Herb", 0.25, 20};
    r.ailments[2] = {3, "Hex", 0, "Holy Water", 0.0, 30};
    r.ailment_count = 3;

    TerrainWorld& w = game.world;
    w.transport_types[0] = TransportType{'0', "Feet", ".", 0};
    w.transport_types[1] = TransportType{'B', "Boat", "~", 500};
    w.transport_types[2] = TransportType{'K', "Climbing Kit", "^", 900};
    w.transport_type_count = 3;
}

// A living character with 1000 gold, on foot, in no town.
inline CharacterRecord Shopper() {
    CharacterRecord c = Walker();
    c.gold = 1000;
    return c;
}

// A caller's screen on a game whose current directory holds `files`
// (names relative to it, such as "TERRAIN1/TOWN1.TXT").
struct TownSession {
    explicit TownSession(FileList files = {}) : cwd(files) {
        FillTownRules(session.game);
        session.game.character = Shopper();
        session.game.terrain_directory = "TERRAIN1\\";
    }
    Game& game() { return session.game; }
    CharacterRecord& character() { return session.game.character; }
    void Add(const std::string& name, std::string_view bytes) {
        WriteFile(JoinPath(cwd.dir.path, name), bytes);
    }
    // Types `keys` and runs `operation`; false when it hung waiting for keys.
    [[nodiscard]] bool Run(std::string_view keys, const std::function<void(Game&)>& operation) {
        SendKeys(session, keys);
        return RunOperation(session, operation, 5000);
    }

    TempCwd cwd;
    ScreenSession session;
};

// Counts the times `part` occurs in `text`.
inline int CountOf(std::string_view text, std::string_view part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The screen as it stood just before clear-screen number `n` (from 1) of
// what was sent; the dump for failure messages.
inline std::string ScreenBeforeClear(std::string_view sent, int n, VtScreen& screen) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = sent.find("\x1b[2J", i == 0 ? 0 : at + 1);
        if (at == std::string_view::npos) return "fewer clear screens than expected";
    }
    VtFeed(screen, sent.substr(0, at));
    return VtDump(screen);
}
