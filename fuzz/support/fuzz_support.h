// What every fuzz target shares: the input split into parts, a scratch game
// directory that starts each run as it was, a call whose caller types the
// keys of the input and then hangs up, checks that report a finding, and the
// seeds each target makes from the repository's own files.
//
// A target is one file in fuzz/targets:
//
//   void Seeds(SeedWriter& seeds) { AddSeed(seeds, {RepoFile("scenario/demo/GAME.CFG")}); }
//   void Run(const FuzzInput& input) {
//       PutFile("GAME.CFG", input.Part(0));
//       DoorSession door;
//       QuietDoor(door);
//       GameConfig config;
//       RunSetup([&] { ReadGameConfig(door, "GAME.CFG", config); });
//   }
//   WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/rule_tables.h"
#include "game/game.h"

// ---- Input ----

// The parts of one input follow each other with this line between them; a
// plain file is an input of one part, so every scenario file is a seed.
inline constexpr std::string_view kPartSeparator = "\n--8<--\n";

struct FuzzInput {
    std::vector<std::string_view> parts;
    // Part `i`, or "" when the input has fewer parts.
    std::string_view Part(size_t i) const { return i < parts.size() ? parts[i] : ""; }
    bool Has(size_t i) const { return i < parts.size(); }
};

FuzzInput SplitInput(const uint8_t* data, size_t size);
// Parts joined into one input (seeds, and the tests of the targets).
std::string JoinParts(std::initializer_list<std::string_view> parts);

// ---- Scratch game directory ----

// What the scratch directory holds at the start of every run: nothing, or
// a copy of the demo scenario (its player files left out).
enum class Backdrop { kEmpty, kDemo };

// Writes a file (a relative name with '/' between directories, which are
// made as needed). A backdrop file it replaces comes back before the next run.
void PutFile(std::string_view name, std::string_view bytes);
// Removes a file (a backdrop file comes back before the next run).
void RemoveFile(std::string_view name);
// The file's bytes, or "" when it is missing.
std::string ScratchFile(std::string_view name);
bool ScratchFileExists(std::string_view name);

// ---- The game and its caller ----

using GameHandle = std::unique_ptr<Game>;

// A door as the set-up readers have it before a call: no caller, no local
// screen.
void QuietDoor(DoorSession& door);

// A game as a node has it before the call: a remote ANSI caller "Fuzz
// Caller", 60 minutes, fixed random seed 1, no local screen. With the demo
// backdrop, its configuration, scenario settings and rule tables are loaded.
GameHandle NewGame();

struct CallOptions {
    bool telnet = false;  // the caller's bytes go through the telnet filter
    bool utf8 = false;    // output translated to UTF-8
    bool ansi = true;
};

// Connects the game's door to a caller who types `keys` (at most 60000
// bytes are taken) and then hangs up; everything sent goes nowhere. The
// call ends when the game wants a key after the last one.
void StartCall(Game& game, std::string_view keys, const CallOptions& options = {});
// Closes the caller's side; done by the target's run at the end anyway.
void EndCall(Game& game);

// Runs `body`. A set-up error, which ends the program, comes back here
// instead: false.
bool RunSetup(const std::function<void()>& body);

// A record of 227 bytes from `bytes` (zero-filled when shorter).
CharacterRecord RecordFromBytes(std::string_view bytes);
// A living character of the demo owned by "Fuzz Caller".
CharacterRecord DemoCharacter();
// USER.STS and USER.SAV holding `records` (USER.SAV blank slots).
void PutPlayerFiles(const std::vector<CharacterRecord>& records);

// ---- Findings ----

// Stops the run with a report (the fuzzer keeps the input as a crash).
[[noreturn]] void FuzzFail(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition)                                       \
    do {                                                            \
        if (!(condition)) FuzzFail(#condition, __FILE__, __LINE__); \
    } while (0)

// ---- Seeds ----

// Seeds are written by the target itself (WAYFARER_FUZZ_SEEDS=<dir>) from
// the demo scenario and the test fixtures, so they follow the repository.
struct SeedWriter {
    std::string dir;
    int count = 0;
};
void AddSeed(SeedWriter& seeds, std::initializer_list<std::string_view> parts);
void AddSeedBytes(SeedWriter& seeds, std::string_view bytes);
// A file of the repository by its path from the top ("" when missing).
std::string RepoFile(std::string_view path);
// Paths from the top of the repository matching a shell pattern, sorted.
std::vector<std::string> RepoFiles(std::string_view pattern);

// ---- The target ----

struct FuzzTarget {
    Backdrop backdrop;
    void (*seeds)(SeedWriter&);
    void (*run)(const FuzzInput&);
};

int FuzzInitialize(const FuzzTarget& target, int* argc, char*** argv);
int FuzzRunOne(const FuzzTarget& target, const uint8_t* data, size_t size);

#define WAYFARER_FUZZ_TARGET(backdrop, seeds, run)                            \
    namespace {                                                               \
    const FuzzTarget kFuzzTarget{backdrop, seeds, run};                       \
    }                                                                         \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {            \
        return FuzzInitialize(kFuzzTarget, argc, argv);                       \
    }                                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return FuzzRunOne(kFuzzTarget, data, size);                           \
    }
