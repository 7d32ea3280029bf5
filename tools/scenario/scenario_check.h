// The scenario checker: every file of a scenario read with the game's own
// readers, and what they would drop, read as 0 or never reach reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScenarioProblem {
    std::string file;  // relative to the scenario directory, as it is spelt there
    int32_t line = 0;  // from 1; 0 for the file as a whole
    std::string message;
    bool operator==(const ScenarioProblem&) const = default;
};

// Checks the scenario in `directory` (the game directory of a BBS: its
// GAME.CFG, SCENARIO.CTL, rule tables, terrains, monster sets, towns and
// screens). The current directory is the scenario's while it runs and is
// restored afterwards.
std::vector<ScenarioProblem> CheckScenario(const std::string& directory);

// "TERRAIN1/TOWN1.TXT:5: message", or "FILE: message" for a whole file.
std::string FormatProblem(const ScenarioProblem& problem);
