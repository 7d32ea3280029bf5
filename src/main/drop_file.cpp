/*
 * Finds the name that belongs to a drop file number and reads that file from the directory it lies
 * in. The directory is entered and left again within one call, and a failed read is held back
 * until the game directory is current again, because the program opens its own files by relative
 * names.
 */
#include "main/drop_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "door/door.h"
#include "door/screen.h"
#include "game/game.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

std::string_view DropFileName(int kind) {
    switch (kind) {
        case 1:
            return "DORINFO1.DEF";
        case 2:
            return "PCBOARD.SYS";
        case 3:
            return "DOOR.SYS";
        case 4:
            return "CHAIN.TXT";
        case 5:
            return "DOOR32.SYS";
        default:
            return "";
    }
}

void ReadDropFile(Game& game, int kind, std::string_view drop_path) {
    char* saved = getcwd(nullptr, 0);
    std::string game_directory = saved != nullptr ? saved : ".";
    std::free(saved);

    if (!drop_path.empty() && chdir(ResolveDosPath(drop_path).c_str()) != 0) {
        uint16_t code = DosErrorFromErrno(errno);
        // chdir reports a missing directory as ENOENT, which maps to file not found; the DOS code
        // for a directory is path not found.
        if (code == kDosFileNotFound) code = kDosPathNotFound;
        game.last_io_result = code;
        FatalSetupError(
            game.door, code,
            "ERROR: Unable to enter the drop file directory " + std::string(drop_path) + ".");
    }
    std::string_view name = DropFileName(kind);
    bool read = !name.empty() && DoorReadDropFile(game.door, kind);
    if (chdir(game_directory.c_str()) != 0) {
        FatalSetupError(game.door, game.last_io_result,
                        "ERROR: Unable to return to the game directory.");
    }
    // Tested before the read result, which is false for an unknown kind as well.
    if (name.empty())
        FatalSetupError(game.door, game.last_io_result, "ERROR: Unknown drop file type.");
    if (!read)
        FatalSetupError(game.door, game.last_io_result,
                        "ERROR: Unable to read " + std::string(name) + ".");
}
