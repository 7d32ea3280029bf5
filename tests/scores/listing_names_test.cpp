// SCORE and HALL never name a file the game keeps or reads: the score file is
// rewritten whole on every view, the hall of fame grows at its end.
#include "scores/listing_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "config/config.h"
#include "support/temp_dir.h"

namespace {

// Leaves all other settings of the config at their defaults, so the answer depends on the two
// names and on the configuration file in use. An empty result means both names are accepted.
std::string Refusal(const std::string& score, const std::string& hall,
                    const std::string& config_file = "GAME.CFG") {
    GameConfig config;
    config.score_file = score;
    config.hall_of_fame_file = hall;
    return ListingNameRefusal(config, config_file);
}

// The directory is given no files, so these refusals come from the names alone: USER.STS is
// refused though nothing by that name was put there. Letter case is ignored and a backslash counts
// as a slash, so NODES\NODE1.CFG matches nodes/node1.cfg. When the two lists share one name, the
// message is about SCORE.
TEST(ListingNames, TheGamesOwnFilesAndTheScenarioAreRefused) {
    TempCwd dir;
    struct Case {
        const char* score;
        const char* hall;
        const char* config_file;
        const char* message;  // "" when both names may be used
    } cases[] = {
        {"SCORES.ANS", "HALL.ANS", "GAME.CFG", ""},
        {"LISTS\\SCORES.ANS", "lists/hall.ans", "NODE1.CFG", ""},
        {"", "", "GAME.CFG", ""},
        {"USER.STS", "HALL.ANS", "GAME.CFG",
         "ERROR: SCORE USER.STS is the player file: the game would overwrite it.  Choose "
         "another name for the score file."},
        {"SCORES.ANS", "user.sav", "GAME.CFG",
         "ERROR: HALL user.sav is the player save file: the game would overwrite it.  Choose "
         "another name for the hall of fame."},
        {"./User.Lck", "HALL.ANS", "GAME.CFG", "SCORE ./User.Lck is the lock file:"},
        {"game.cfg", "HALL.ANS", "NODE1.CFG", "SCORE game.cfg is the configuration file:"},
        {"SCORES.ANS", "NODES\\NODE1.CFG", "nodes/node1.cfg",
         "HALL NODES\\NODE1.CFG is the configuration file in use:"},
        {"SCORES.ANS", "scores.ans", "GAME.CFG",
         "ERROR: SCORE SCORES.ANS is the hall of fame (HALL) too: the game would overwrite it.  "
         "Choose another name for the score file."},
        {"SCENARIO.CTL", "HALL.ANS", "GAME.CFG", "SCORE SCENARIO.CTL is a file of the scenario:"},
        {"WEAPON.STS", "HALL.ANS", "GAME.CFG", "SCORE WEAPON.STS is a file of the scenario:"},
        {"SCORES.ANS", "end.ans", "GAME.CFG", "HALL end.ans is a file of the scenario:"},
        {"terrain1.msk", "HALL.ANS", "GAME.CFG", "SCORE terrain1.msk is a file of the scenario:"},
        {"TRANS2.STS", "HALL.ANS", "GAME.CFG", "SCORE TRANS2.STS is a file of the scenario:"},
        {"T1M5.HDR", "HALL.ANS", "GAME.CFG", "SCORE T1M5.HDR is a file of the scenario:"},
        {"SCORES.ANS", "TERRAIN1\\TOWN1.TXT", "GAME.CFG", "HALL TERRAIN1\\TOWN1.TXT is a file"},
        {"Terrain1/USER/U1.1L1", "HALL.ANS", "GAME.CFG", "SCORE Terrain1/USER/U1.1L1 is a file"},
        {"ANSIS\\WOLF.ANS", "HALL.ANS", "GAME.CFG", "SCORE ANSIS\\WOLF.ANS is a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.score) + " / " + c.hall + " / " + c.config_file);
        const std::string refusal = Refusal(c.score, c.hall, c.config_file);
        // An accepted pair needs the exact comparison: find("") succeeds on every string, so the
        // search below would pass even with a refusal.
        if (*c.message == '\0') {
            EXPECT_EQ(refusal, "");
        } else {
            // A search lets a row give just the start of the message, up to the part that tells
            // which file was hit.
            EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
        }
    }
}

// Another name of the same file: a hard link, or the configuration named by
// an absolute path.
TEST(ListingNames, AnotherNameOfTheSameFileIsRefused) {
    TempCwd dir({{"USER.STS", "slots"}, {"NODE1.CFG", "USERS 4\r\n"}});
    // A hard link shares the file but not its name, so comparing names can't find this clash.
    // USER.STS must exist before it can be linked.
    ASSERT_EQ(link("USER.STS", "PLAYERS.ANS"), 0);
    EXPECT_NE(Refusal("PLAYERS.ANS", "HALL.ANS").find("SCORE PLAYERS.ANS is the player file:"),
              std::string::npos);
    // The setting below is relative and in lower case while the configuration in use is absolute
    // and in upper case, yet both stand for one file.
    const std::string absolute = JoinPath(dir.dir.path, "NODE1.CFG");
    EXPECT_NE(Refusal("SCORES.ANS", "node1.cfg", absolute)
                  .find("HALL node1.cfg is the configuration file in use:"),
              std::string::npos);
    // The counterpart: an absolute configuration path by itself doesn't make ordinary names
    // refused.
    EXPECT_EQ(Refusal("SCORES.ANS", "HALL.ANS", absolute), "");
}

}  // namespace
