// Shared by the wilderness tests: the small terrain fixture, a character
// standing on it, and readers for what the door sent.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "support/temp_dir.h"
#include "wilderness/terrain.h"

// Copies tests/fixtures/terrain-small into `dir`.
inline void CopySmallTerrain(const TempDir& dir) {
    CopyTree(std::string(WF_FIXTURE_DIR) + "/terrain-small", dir.path);
}

// A living character on foot at (2, 2) of the small terrain.
inline CharacterRecord Walker() {
    CharacterRecord c{};
    std::string_view name = "Aldo";
    name.copy(c.character_name.data(), name.size());
    c.gender = 'M';
    c.level = 1;
    c.max_hit_points = 10;
    c.hit_points = 10;
    c.terrain = 1;
    c.map_x = 2;
    c.map_y = 2;
    c.transports.fill(' ');
    c.transports[0] = '0';
    c.relics_found.fill(' ');
    c.relics_delivered.fill(' ');
    return c;
}

// Fills map rows from 1 and sets the line count.
inline void SetMapRows(TerrainWorld& world, std::initializer_list<std::string_view> rows) {
    world.map = TerrainGrid{};
    int row = 0;
    for (std::string_view text : rows) {
        for (size_t i = 0; i < text.size(); ++i)
            world.map[row][i] = static_cast<uint8_t>(text[i]);
        ++row;
    }
    world.map_line_count = row;
}

// The messages of the error boxes shown, in order ("ERROR: " up to the line end).
inline std::vector<std::string> ErrorMessages(std::string_view sent) {
    std::vector<std::string> messages;
    for (size_t at = sent.find("ERROR: "); at != std::string_view::npos;
         at = sent.find("ERROR: ", at + 1)) {
        size_t start = at + 7;
        messages.emplace_back(sent.substr(start, sent.find('\r', start) - start));
    }
    return messages;
}

struct SentParts {
    std::string text;         // bytes outside escape sequences, CR and LF dropped
    int color_sequences = 0;  // ESC [ ... m
    int clear_screens = 0;    // ESC [ 2 J
};

inline SentParts SplitSent(std::string_view sent) {
    SentParts parts;
    for (size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
            size_t end = i + 2;
            while (end < sent.size() && (sent[end] < 0x40 || sent[end] > 0x7e))
                ++end;
            if (end >= sent.size()) break;
            std::string_view params = sent.substr(i + 2, end - i - 2);
            if (sent[end] == 'm') ++parts.color_sequences;
            if (sent[end] == 'J' && params == "2") ++parts.clear_screens;
            i = end;
        } else if (sent[i] != '\r' && sent[i] != '\n' && sent[i] != '\b') {
            parts.text += sent[i];
        }
    }
    return parts;
}
