// `--version` and `--help`: what a SysOp asks of a program before installing it.
#pragma once

#include <string>

enum class InfoRequest { kNone, kVersion, kHelp };

// `--version` or `--help` (`-h`) as the only parameter; every other command
// line is the BBS's and is left to the start-up.
InfoRequest ProgramInfoRequest(int argc, char** argv);
// The release, e.g. "1.0.0".
const char* ProgramVersion();
// "wayfarer 1.0.0" and a line saying what it is.
std::string VersionText(const std::string& program, const std::string& summary);
// The program's own summary line.
extern const char* const kGameSummary;
std::string GameHelpText();
// Prints `text` on standard output: 0, or 1 when it could not be written.
int PrintInfo(const std::string& text);
