#include "door/screen.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "door/door.h"
#include "main/game.h"
#include "platform/dos_path.h"

namespace {

struct BandColor {
    int bright;
    int foreground;
};

// Colours of bands 1 and 5, bands 2 and 4, and band 3.
struct ShadeColors {
    int color;
    BandColor outer;
    BandColor inner;
    BandColor middle;
};

constexpr ShadeColors kShades[] = {
    {7, {1, 7}, {0, 7}, {1, 0}}, {1, {1, 7}, {1, 1}, {0, 1}}, {4, {0, 4}, {1, 4}, {1, 7}},
    {2, {1, 7}, {1, 2}, {0, 2}}, {5, {1, 7}, {1, 5}, {0, 5}},
};

const ShadeColors* FindShade(int color) {
    for (const ShadeColors& shade : kShades) {
        if (shade.color == color) return &shade;
    }
    return nullptr;
}

const BandColor& BandOf(const ShadeColors& shade, int band) {
    switch (band) {
        case 1:
        case 5:
            return shade.outer;
        case 2:
        case 4:
            return shade.inner;
        default:
            return shade.middle;
    }
}

}  // namespace

void WriteShaded(Game& game, std::string_view text, int color) {
    const ShadeColors* shade = FindShade(color);
    size_t width = static_cast<size_t>(std::lround(static_cast<double>(text.size()) / 5.0));
    if (width == 0) width = 1;
    size_t pos = 0;
    for (int band = 1; band <= 5; ++band) {
        if (shade != nullptr) {
            const BandColor& c = BandOf(*shade, band);
            DoorSetColor(game.door, 0, c.bright, c.foreground, 0);
        }
        if (text.size() - pos > width) {
            DoorWrite(game.door, text.substr(pos, width));
            pos += width;
        }
    }
    if (pos < text.size()) DoorWrite(game.door, text.substr(pos));
    DoorSetColor(game.door, 0, 1, 7, 0);
}

void PressAnyKey(Game& game, bool shaded) {
    DoorSetColor(game.door, 0, 1, 7, 0);
    DoorWrite(game.door, "||||");
    if (shaded) {
        WriteShaded(game, " Press any ke", game.scenario.primary_color);
        WriteShaded(game, "y to continue...", game.scenario.primary_color);
    } else {
        DoorWrite(game.door, "Press any key to continue...");
    }
    DoorReadKey(game.door);
}

void ReportError(Game& game, std::string_view message, uint16_t code) {
    DoorClearScreen(game.door);
    DoorWrite(game.door, "Error #" + std::to_string(code));
    DoorWrite(game.door, "||ERROR: " + std::string(message));
    DoorWrite(game.door, "||||Please inform SysOp.");
    PressAnyKey(game, false);
}

void ReportIoError(Game& game, uint16_t code, std::string_view message) {
    game.last_io_result = code;
    ReportError(game, message, code);
}

void FatalSetupError(Game& game, std::string_view message) {
    LocalWrite(game.door, "\r\n");
    LocalWrite(game.door, "\r\n");
    LocalWrite(game.door, "Error #" + std::to_string(game.last_io_result) + "\r\n");
    LocalWrite(game.door, std::string(message) + "\r\n");
    LocalWrite(game.door, "Please check your setup.\a\r\n");
    LocalReadKey(game.door);
    DoorShutdown(game.door);
    std::exit(0);
}

bool FileExists(std::string_view name) {
    return DosFileExists(name);
}

void ClearLowerScreen(Game& game, int first_row) {
    DoorSetColor(game.door, 0, 1, 7, 0);
    for (int row = first_row < 1 ? 1 : first_row; row <= 25; ++row) {
        DoorGotoXY(game.door, 1, row);
        DoorClearToEol(game.door);
    }
}
