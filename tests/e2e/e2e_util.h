// Shared set-up for the end-to-end tests: a game directory made from a
// fixture scenario, with player files holding given characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "character/character_record.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

inline constexpr int kE2eTimeoutMs = 10000;

// A living character owned by `caller`, at the fixture's start position.
CharacterRecord MakeCharacter(std::string_view caller, std::string_view name);
// A blank (UNUSED) slot.
CharacterRecord MakeBlankSlot();
// Writes USER.STS (and USER.SAV, all blank) with `slots` records.
void WritePlayerFiles(const std::string& dir, const std::vector<CharacterRecord>& slots);
// The fixture's four slots with Jane Doe's character Ayla in slot 1, the rest blank.
void WriteAylaOnly(const std::string& dir);
// Slot `slot` (from 1) of `dir`/USER.STS.
CharacterRecord ReadSlot(const std::string& dir, int slot);

// A copy of tests/fixtures/e2e in a fresh directory.
struct GameDir {
    GameDir();
    // The program run in this directory, connected as `connection`.
    SpawnOptions Options(Connection connection = Connection::kRemotePipes) const;
    TempDir dir;
    std::string path;
};

// `options` with every colour and cursor move sent in full, each screen as
// drawn (WAYFARER_FULL_ANSI=1): for checks of the bytes the program writes
// rather than of the screen the caller ends up with.
template <typename Options>
Options InFull(Options options) {
    options.env.emplace_back("WAYFARER_FULL_ANSI", "1");
    return options;
}

// Answers the key waits of the welcome and credits screens; the screen after
// them must clear or move the cursor (as the search for the caller's
// character does).
bool PassWelcomeScreens(Process& proc);
// Starts the program and passes the welcome screens up to the main menu's prompt.
bool StartToMenu(Process& proc, const SpawnOptions& options);
// Answers the creation dialogue: the name, the gender key ("m" or "f"), the
// second alignment (the fixture's is Neutral), the statistics and the
// character accepted.
void CreateInDialogue(Process& proc, const std::string& name, std::string_view gender = "m",
                      std::string_view second_alignment = "Neutral");
// Sends `keys` and waits for `text` on the screen.
bool Step(Process& proc, std::string_view keys, std::string_view text);
// The character's glyph (a bright white omega) stands at (column, row).
bool PlayerAt(const VtScreen& screen, int column, int row);
