/*
 * Answers the information requests that need no game: it recognises them on the command line,
 * builds their text and prints it. main asks ProgramInfoRequest first and returns the result of
 * PrintInfo as the exit status, so a request never reaches StartUp.
 */
#include "main/program_info.h"

#include <cstdio>
#include <string_view>

#ifndef WAYFARER_VERSION
// A value defined by the build takes precedence over this one.
#define WAYFARER_VERSION "unknown"
#endif
#ifndef WAYFARER_DOC_DIR
// Must stay a string literal, because GameHelpText joins it to its neighbours at compile time.
#define WAYFARER_DOC_DIR "/usr/share/doc/wayfarer"
#endif

InfoRequest ProgramInfoRequest(int argc, char** argv) {
    // Two means the program name and one parameter: "--version UTF8" makes three and is left to
    // the start-up.
    if (argc != 2) return InfoRequest::kNone;
    const std::string_view parameter = argv[1];
    if (parameter == "--version") return InfoRequest::kVersion;
    if (parameter == "--help" || parameter == "-h") return InfoRequest::kHelp;
    return InfoRequest::kNone;
}

const char* ProgramVersion() {
    return WAYFARER_VERSION;
}

// A const at namespace scope is private to its source file by default; the extern declaration in
// the included header is what lets main use it.
const char* const kGameSummary =
    "A fantasy role-playing game door for Linux bulletin board systems.";

std::string VersionText(const std::string& program, const std::string& summary) {
    return program + " " + ProgramVersion() + "\n" + summary + "\n";
}

std::string GameHelpText() {
    return "Usage: wayfarer [COM<n>] [IRQ<n>] [LOCK<baud>] [ADDR<n>] [CFG:<file>] [UTF8]\n"
           "       wayfarer [CFG:<file>] RESETTIME\n"
           "       wayfarer [CFG:<file>] PLAYERS [CREATE | SHOW <slot>\n"
           "                                     | FREE <slot> [<caller>]\n"
           "                                     | RENAME <slot> <new caller name>]\n"
           "       wayfarer --version | --help\n"
           "\n"
           "A door of a bulletin board system: the BBS starts it once per caller, in the\n"
           "game directory (the scenario, GAME.CFG and the player files), with the caller\n"
           "on standard input and output or on the socket its DOOR32.SYS names.\n"
           "\n"
           "  CFG:<file>   the configuration file (default GAME.CFG)\n"
           "  UTF8         talk UTF-8 instead of CP437 with the caller's terminal\n"
           "  COM<n> IRQ<n> LOCK<baud> ADDR<n>\n"
           "               serial-port settings of old setups, accepted and echoed\n"
           "  RESETTIME    the daily time reset (from cron): every character gets the\n"
           "               BBS's minutes again at its next call\n"
           "  PLAYERS      list the characters of USER.STS; CREATE the missing player\n"
           "               files, SHOW one slot in full, FREE a slot, RENAME its caller\n"
           "               (safe while nodes play)\n"
           "\n"
           "Environment: WAYFARER_FULL_ANSI=1 sends every colour and cursor move in full;\n"
           "WAYFARER_SEED fixes the random seed.\n"
           "\n"
           "The manual page is wayfarer(6); the SysOp's guide is " WAYFARER_DOC_DIR "/sysop.md.\n";
}

int PrintInfo(const std::string& text) {
    // fwrite may only fill the buffer, so a full disk can show first in fflush. The flush stands
    // first in the condition below so that it runs even after a short write.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : 1;
}
