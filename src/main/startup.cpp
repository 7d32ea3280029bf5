/*
 * Takes a run from its command line to its end along one of three paths. Player administration and
 * the daily time reset finish before a drop file is read; an ordinary call goes on through the
 * door start, welcome screens and rule tables to the caller's character and the main menu. The
 * steps share one Game object and depend on their order: the command line names the configuration
 * file, the configuration tells where the drop file is, and the scenario supplies the colour of
 * the key prompts.
 */
#include "main/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "character/load_save.h"
#include "character/player_admin.h"
#include "character/player_files.h"
#include "character/time_reset.h"
#include "config/config.h"
#include "config/rule_tables.h"
#include "door/door.h"
#include "door/screen.h"
#include "door/text_file.h"
#include "game/game.h"
#include "main/character_menus.h"
#include "main/drop_file.h"
#include "main/main_menu.h"
#include "platform/dos_path.h"
#include "scores/listing_names.h"
#include "scores/scores.h"

namespace {

// Longer parameters are cut, not refused: with CFG: in front, 77 characters are left for the file
// name. The arguments after PLAYERS are passed on uncut.
constexpr size_t kMaxParameter = 81;

void Echo(Game& game, const std::string& text) {
    LocalWrite(game.door, text + "\r\n");
}

}  // namespace

// Parameters are taken from left to right and a later one overwrites an earlier one. COM and ADDR
// set the same field, so the last of the two decides the port address.
void ParseCommandLine(Game& game, int argc, char** argv) {
    if (argc > 1) LocalWrite(game.door, "\r\n");
    for (int i = 1; i < argc; ++i) {
        std::string parameter = std::string(argv[i]).substr(0, kMaxParameter);
        std::string_view p = parameter;
        if (StartsWithKey(p, "COM")) {
            p.remove_prefix(3);
            const uint16_t address = ComPortAddress(WholeNumber(p));
            if (address != 0) game.command_port_address = address;  // other numbers: unchanged
            Echo(game, "COM ADDR: " + std::to_string(game.command_port_address));
        }
        if (StartsWithKey(p, "IRQ")) {
            p.remove_prefix(3);
            game.command_irq = static_cast<uint16_t>(WholeNumber(p));
            Echo(game, "IRQ: " + std::to_string(game.command_irq));
        }
        if (StartsWithKey(p, "LOCK")) {
            p.remove_prefix(4);
            game.command_locked_baud = static_cast<uint32_t>(WholeNumber(p));
            Echo(game, "Baud locked at " + std::to_string(game.command_locked_baud));
        }
        if (StartsWithKey(p, "ADDR")) {
            p.remove_prefix(4);
            game.command_port_address = static_cast<uint16_t>(WholeNumber(p));
            Echo(game, "COM ADDR: " + std::to_string(game.command_port_address));
        }
        if (StartsWithKey(p, "CFG:")) {
            game.config_file_name = std::string(p.substr(4));
            Echo(game, "Configuration File: " + game.config_file_name);
        }
        if (StartsWithKey(p, "UTF8")) {
            game.door.utf8_requested = true;
            Echo(game, "Caller output: UTF-8");
        }
        if (StartsWithKey(p, "RESETTIME")) {
            game.reset_times = true;
            Echo(game, "Daily time reset");
        }
        if (IsPlayersParameter(argv[i])) {
            // Everything after it is the administration's own.
            game.player_command = true;
            // "PLAYERS FREE 3" stores FREE and 3; with nothing after PLAYERS the list is empty.
            // Parsing stops here, so a CFG: parameter counts only when it stands before PLAYERS.
            game.player_args.assign(argv + i + 1, argv + argc);
            return;
        }
    }
}

bool IsPlayersParameter(std::string_view parameter) {
    // The length turns the prefix test into a whole-word test: PLAYERS2 does not match.
    return parameter.size() == 7 && StartsWithKey(parameter, "PLAYERS");
}

void ShowWelcomeScreens(Game& game) {
    DoorShowFile(game.door, "WELCOME.ANS", 99);
    DoorGotoXY(game.door, 1, 21);
    PressAnyKey(game.door, false, game.scenario.primary_color);
    ShowCreditsScreen(game);
}

namespace {

// Ends the program on an orderly path: output flushed, terminal restored.
[[noreturn]] void EndProgram(Game& game, int code) {
    // Comes first because std::exit also destroys static objects, among them the Game that StartUp
    // holds.
    DoorShutdown(game.door);
    std::exit(code);
}

// Looks ahead of the parsing, so that StartUp can silence the echoes before ParseCommandLine
// writes them. Both apply the same test to the uncut parameter and therefore agree.
bool HasPlayersParameter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (IsPlayersParameter(argv[i])) return true;
    }
    return false;
}

// `wayfarer PLAYERS ...`: the settings are read without their echoes, the
// results go to standard output, the refusals and errors to standard error.
int RunPlayers(Game& game) {
    game.door.link.local_fd = -1;
    const SetupRead read = LoadGameConfig(game.door, game.config_file_name, game.config);
    game.last_io_result = read.io_result;
    // Without a readable configuration no command is run; the exit status is 1.
    if (!read.error.empty()) {
        std::fputs((read.error + "\n").c_str(), stderr);
        return 1;
    }
    std::string out;
    std::string err;
    const int code = RunPlayerCommand(game, game.player_args, out, err);
    std::fputs(out.c_str(), stdout);
    // Standard error is not buffered. Without this flush the errors could appear ahead of the
    // results when both go to the same place.
    std::fflush(stdout);
    std::fputs(err.c_str(), stderr);
    return code;
}

void LoadRuleTablesWithProgress(Game& game) {
    // The "done." of a table is written together with the heading of the next one, so a table
    // added here has to continue that chain. last_io_result ends up with the result of the last
    // table.
    DoorWrite(game.door, "||||Reading Alignment Stats...");
    game.last_io_result = LoadAlignments(game.door, game.rules);
    DoorWrite(game.door, "done.||Reading Armor Types...");
    game.last_io_result = LoadArmorTypes(game.door, game.rules);
    DoorWrite(game.door, "done.||Reading Weapon Types...");
    game.last_io_result = LoadWeaponTypes(game.door, game.rules);
    DoorWrite(game.door, "done.||Reading Ailment Stats...");
    game.last_io_result = LoadAilments(game.door, game.rules);
    DoorWrite(game.door, "done.||Reading Experience Stats...");
    game.last_io_result = LoadExperienceLevels(game.door, game.rules);
    DoorWrite(game.door, "done.||Reading Fighting Matrix...");
    game.last_io_result = LoadFightingMatrix(game.door, game.rules);
    DoorWrite(game.door, "done.||");
}

}  // namespace

[[noreturn]] int StartUp(int argc, char** argv) {
    static Game game;  // large; lives for the whole run
    DoorInit(game.door);
    const bool administration = HasPlayersParameter(argc, argv);
    // Clears the screen and homes the cursor, only with a terminal on standard error. The
    // administration is left out, so its listing does not wipe what the SysOp had on the screen.
    if (isatty(STDERR_FILENO) && !administration) LocalWrite(game.door, "\x1b[2J\x1b[H");
    game.menu_redraw = true;
    game.command_port_address = 0;
    game.command_irq = 0;
    game.command_locked_baud = 0;
    game.config_file_name = "GAME.CFG";
    InitRandom(game);

    if (administration) {
        game.door.link.local_fd = -1;  // no echoes of the parameters either
        ParseCommandLine(game, argc, argv);
        // EndProgram does not return, so everything below belongs to a time reset or a caller's
        // session.
        EndProgram(game, RunPlayers(game));
    }
    ParseCommandLine(game, argc, argv);
    game.last_io_result = ReadGameConfig(game.door, game.config_file_name, game.config);
    // Needs the configuration but no caller, hence its place before the drop file is read.
    if (game.reset_times) EndProgram(game, ResetCallerTimes(game));
    game.last_io_result = ReadScenarioControl(game.door, game.scenario);
    // Before the call starts: no caller sees a screen of a game that cannot run.
    for (const std::string& refusal :
         {ListingNameRefusal(game.config, game.config_file_name), PlayerFileSlotsRefusal(game)}) {
        // An empty string means no objection. Both checks have run before the first result is
        // tested, and the listing names are reported first.
        if (!refusal.empty()) FatalSetupError(game.door, kDosOk, refusal);
    }
    ReadDropFile(game, game.config.drop_type, game.config.drop_path);

    // Zero means the parameter was not given. These stand after the drop file so that the command
    // line has the last word, and before DoorStart so that the door opens with them.
    if (game.command_port_address != 0) game.door.port_address = game.command_port_address;
    if (game.command_irq != 0) game.door.port_irq = game.command_irq;
    if (game.command_locked_baud != 0) game.door.locked_baud = game.command_locked_baud;

    if (!DoorStart(game.door)) {
        FatalSetupError(game.door, game.last_io_result,
                        "ERROR: TriDoor was unable to setup your COM port.");
    }
    game.local_mode = game.door.local;
    if (game.local_mode) DoorShowStatusLine(game.door, false);
    // The configured limit can only shorten a call: with a limit of 60, 90 minutes become 60 and
    // 30 stay 30.
    if (game.config.max_time < game.door.minutes_allowed) {
        game.door.minutes_allowed = game.config.max_time;
    }
    // Created only when missing, so existing entries are kept.
    if (!FileExists(game.config.hall_of_fame_file)) CreateHallOfFameFile(game);

    // Checked once the door has started, since the refusal is written through it. It ends with
    // status 0.
    if (!game.door.ansi) {
        DoorWrite(game.door, "Sorry.  You must have ANSI support to play this game.");
        EndProgram(game, 0);
    }

    ShowWelcomeScreens(game);
    LoadRuleTablesWithProgress(game);

    FindCharacter(game);
    // Slot 0 means there is no character to play, so the run ends without EndSession.
    if (game.current_slot == 0) EndProgram(game, 0);
    ApplyLogonTime(game);

    if (game.character.hit_points <= 0) DeadCharacterMenu(game);
    // The dead-character menu may have ended the call, so the exit condition is tested again
    // before the main menu opens.
    if (!DoorMustExit(game.door)) RunMainMenu(game);
    EndSession(game);
    EndProgram(game, 0);
}
