/*
 * Puts text, prompts, error boxes and paged lists on the caller's screen through the session
 * passed in, and keeps no state of its own. The error paths are layered: the write-open report may
 * lengthen the message, the I/O report stores the code, and ReportError either shows the box and
 * waits for a key or, while read notes are on, records it without touching the door.
 * FatalSetupError stays outside that chain: it writes to the local screen and does not return.
 * Paging state lives in the caller's ListPager, which has to be passed in again for each line.
 */
#include "door/screen.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "door/door.h"
#include "door/text_file.h"
#include "platform/dos_file.h"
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

void WriteShaded(DoorSession& door, std::string_view text, int color) {
    const ShadeColors* shade = FindShade(color);
    // The width is a fifth of the length, rounded: 13 characters give 2.6, so 3. Four bands then
    // take 3 each, the fifth finds only 1 left and writes nothing, and that last character follows
    // after the loop, still in the colour of band 5.
    size_t width = static_cast<size_t>(std::lround(static_cast<double>(text.size()) / 5.0));
    if (width == 0) width = 1;
    size_t pos = 0;
    for (int band = 1; band <= 5; ++band) {
        // A colour without a row in kShades leaves the current colour in place, and the text is
        // still written whole.
        if (shade != nullptr) {
            const BandColor& c = BandOf(*shade, band);
            DoorSetColor(door, 0, c.bright, c.foreground, 0);
        }
        if (text.size() - pos > width) {
            DoorWrite(door, text.substr(pos, width));
            pos += width;
        }
    }
    if (pos < text.size()) DoorWrite(door, text.substr(pos));
    DoorSetColor(door, 0, 1, 7, 0);
}

void PressAnyKey(DoorSession& door, bool shaded, int color) {
    DoorSetColor(door, 0, 1, 7, 0);
    DoorWrite(door, "||||");
    if (shaded) {
        WriteShaded(door, " Press any ke", color);
        WriteShaded(door, "y to continue...", color);
    } else {
        DoorWrite(door, "Press any key to continue...");
    }
    DoorReadKey(door);
}

void ReportError(DoorSession& door, std::string_view message, uint16_t code) {
    if (ReadNotesOn()) {
        NoteErrorBox(message, code);
        return;
    }
    DoorClearScreen(door);
    DoorWrite(door, "Error #" + std::to_string(code));
    DoorWrite(door, "||ERROR: " + std::string(message));
    DoorWrite(door, "||||Please inform SysOp.");
    PressAnyKey(door, false, 7);
}

void ReportIoError(DoorSession& door, uint16_t& last_io_result, uint16_t code,
                   std::string_view message) {
    last_io_result = code;
    ReportError(door, message, code);
}

void ReportWriteOpenError(DoorSession& door, uint16_t& last_io_result, uint16_t code,
                          std::string_view message, std::string_view name) {
    std::string text(message);
    if (code == kDosAccessDenied) {
        const std::string why = DosWriteRefusal(name);
        if (!why.empty()) text += "||" + why + ".";
    }
    ReportIoError(door, last_io_result, code, text);
}

void FatalSetupError(DoorSession& door, uint16_t code, std::string_view message) {
    LocalWrite(door, "\r\n");
    LocalWrite(door, "\r\n");
    LocalWrite(door, "Error #" + std::to_string(code) + "\r\n");
    LocalWrite(door, std::string(message) + "\r\n");
    LocalWrite(door, "Please check your setup.\a\r\n");
    LocalReadKey(door);
    DoorShutdown(door);
    std::exit(code != 0 ? code : 1);
}

bool FileExists(std::string_view name) {
    return DosFileExists(name);
}

void ClearLowerScreen(DoorSession& door, int first_row) {
    DoorSetColor(door, 0, 1, 7, 0);
    for (int row = first_row < 1 ? 1 : first_row; row <= 25; ++row) {
        DoorGotoXY(door, 1, row);
        DoorClearToEol(door);
    }
}

bool NextListLine(DoorSession& door, ListPager& pager) {
    constexpr int kLastListRow = 23;
    if (DoorMustExit(door)) return false;
    // With first_row 4 the test passes for 20 lines, rows 4 to 23, and the 21st call asks.
    if (pager.first_row + pager.lines_on_page <= kLastListRow) {
        ++pager.lines_on_page;
        return true;
    }
    DoorGotoXY(door, 1, kLastListRow + 1);
    if (!DoorAskYesNo(door, "More", 'Y') || DoorMustExit(door)) return false;
    ClearLowerScreen(door, pager.first_row);
    DoorGotoXY(door, 1, pager.first_row);
    // The line the caller is about to write already counts, so the new page starts at 1, not 0.
    pager.lines_on_page = 1;
    return true;
}
