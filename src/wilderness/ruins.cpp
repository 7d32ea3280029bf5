/*
 * Plays out the arrival at a ruin: VisitRuin builds file names from the ruin's digit, shows the
 * text, reads two relic letters through ReadRuinStatistics and passes them to the relic code. The
 * text file gates the rest, so without it neither relic nor guardian comes into play. The
 * guardian's answer becomes the caller's permission to step onto the cell.
 */
#include "wilderness/ruins.h"

#include <string>

#include "combat/relics.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "wilderness/terrain.h"
#include "world/text_window.h"

namespace {

// Keeps the error line within 70 characters: 18 for the opening words, 51 of the name and the full
// stop.
constexpr size_t kMessageNameLength = 51;

}  // namespace

bool ReadRuinStatistics(Game& game, const std::string& name, RuinStatistics& statistics) {
    DosFile file;
    uint16_t result = DosOpen(file, name, DosShare::kReadDenyNone);
    game.last_io_result = result;
    if (result != kDosOk) {
        ReportError(game.door, "Opening Ruin File " + name.substr(0, kMessageNameLength) + ".",
                    result);
        return false;
    }
    statistics.relic = ReadCharLine(file, game.last_io_result);
    statistics.guardian = ReadCharLine(file, game.last_io_result);
    for (int unused = 0; unused < 3; ++unused)
        ReadIntLine(file, game.last_io_result);
    DosClose(file);  // a failed close changes nothing read
    return true;
}

std::string RuinFileName(const Game& game, int ruin, const char* extension) {
    std::string name = game.terrain_directory;
    name += "RUIN";
    // Appends a single digit, so ruin must be 0 to 9; mask code W gives 0 and thus RUIN0.
    name += static_cast<char>('0' + ruin);
    name += extension;
    return name;
}

bool VisitRuin(Game& game, int ruin) {
    bool result = true;
    const std::string text = RuinFileName(game, ruin, ".TXT");
    if (FileExists(text)) {
        ShowTextWindow(game, text);
        const std::string statistics_name = RuinFileName(game, ruin, ".STS");
        RuinStatistics statistics;
        if (FileExists(statistics_name) && ReadRuinStatistics(game, statistics_name, statistics)) {
            const char relic = static_cast<char>(statistics.relic);
            const char guardian = static_cast<char>(statistics.guardian);
            // FindRelic runs before the guardian is met, so a refused passage does not hold the
            // relic back.
            if (RelicIndex(relic) >= 0) FindRelic(game, relic);
            if (RelicIndex(guardian) >= 0) {
                bool redraw = false;  // the whole map is drawn below anyway
                result =
                    PassRelicGuardian(game, guardian, redraw, [&] { DrawTerrainMap(game, true); });
            }
        }
    }
    DrawTerrainMap(game, true);
    return result;
}
