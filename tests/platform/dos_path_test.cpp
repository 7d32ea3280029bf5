#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "support/temp_dir.h"

namespace {

// A game directory with mixed-case names, two spellings of one name, a
// directory and a dot file among the explored-map files.
struct GameDir {
    GameDir()
        : cwd({{"Game.Cfg", "cfg"},
               {"readme.txt", "lower"},
               {"README.TXT", "upper"},
               {"TERRAIN1/USER/U3.2L1", "a"},
               {"TERRAIN1/USER/U3.1L1", "b"},
               {"TERRAIN1/USER/U3", "c"},
               {"TERRAIN1/USER/U31.2L1", "d"},
               {"TERRAIN1/USER/U13.2L1", "e"},
               {"TERRAIN1/USER/.U3.9L9", "hidden"},
               {"TERRAIN1/USER/U3.DIR/X", "in a directory"},
               {"Hidden/.only", "x"}}) {}
    TempCwd cwd;
};

TEST(ResolveDosPath, MatchesEachComponentWithoutCase) {
    GameDir game;
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"game.cfg", "Game.Cfg"},
        {"GAME.CFG", "Game.Cfg"},
        {"terrain1\\user\\u3.2l1", "TERRAIN1/USER/U3.2L1"},
        {"terrain1/User/u3.2L1", "TERRAIN1/USER/U3.2L1"},
        // An exact spelling wins; otherwise the first in byte order.
        {"readme.txt", "readme.txt"},
        {"README.TXT", "README.TXT"},
        {"ReadMe.Txt", "README.TXT"},
        // From the first missing component on, the program's spelling.
        {"terrain1\\user\\U5.1L1", "TERRAIN1/USER/U5.1L1"},
        {"terrain1\\New\\game.cfg", "TERRAIN1/New/game.cfg"},
        {"Missing\\Terrain1\\User", "Missing/Terrain1/User"},
        // Empty components and "." vanish, ".." is kept.
        {".\\game.cfg", "Game.Cfg"},
        {"terrain1\\\\user\\", "TERRAIN1/USER"},
        {"terrain1\\.\\user\\..\\user\\u3", "TERRAIN1/USER/../USER/U3"},
        {".", "."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDosPath(c.name), c.expected) << c.name;

    const std::string& root = game.cwd.dir.path;
    EXPECT_EQ(ResolveDosPath(root + "/terrain1\\user/u3.2l1"), root + "/TERRAIN1/USER/U3.2L1");
    EXPECT_EQ(ResolveDosPath(root + "/terrain1/NEW.DAT"), root + "/TERRAIN1/NEW.DAT");
}

TEST(DosWildcardMatch, FollowsEightThreeRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"U3.*", "U3.2L1", true},
        {"U3.*", "u3.2l1", true},
        {"u3.*", "U3.2L1", true},
        {"U3.*", "U3", true},
        {"U3.*", "U3.", true},
        {"U3.*", "U31.2L1", false},
        {"U3.*", "U13.2L1", false},
        {"U3.*", "XU3.2L1", false},
        {"U?.*", "U3.2L1", true},
        {"U?.*", "U31.2L1", false},
        {"U??.*", "U3.2L1", true},  // '?' past the end of the part matches nothing
        {"U3.2L?", "U3.2L1", true},
        {"U3.2?1", "U3.2L1", true},
        {"U3.2?1", "U3.21", false},  // but inside the part it needs a character
        {"*.*", "U3.2L1", true},
        {"*.*", "NOEXT", true},
        {"*", "NOEXT", true},
        {"*", "U3.2L1", false},  // no extension in the pattern: none in the name
        {"*.HDR", "T1M1.HDR", true},
        {"*.HDR", "T1M1.TXT", false},
        {"T*X.HDR", "T1M1.HDR", true},  // what follows '*' in a part is ignored
        {"*.C", "A.B.C", true},         // the last '.' separates the extension
        {"GAME.CFG", "game.cfg", true},
        {"GAME.CFG", "GAME.CFGX", false},
        {"GAME.CFG", "GAME.CF", false},
        {"U3", "U3.", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(DosFindFiles, OrdinaryFilesOnlySorted) {
    GameDir game;
    EXPECT_EQ(DosFindFiles("terrain1\\user\\u3.*"),
              (std::vector<std::string>{"TERRAIN1/USER/U3", "TERRAIN1/USER/U3.1L1",
                                        "TERRAIN1/USER/U3.2L1"}));
    EXPECT_EQ(DosFindFiles("TERRAIN1\\USER\\*.2L1"),
              (std::vector<std::string>{"TERRAIN1/USER/U13.2L1", "TERRAIN1/USER/U3.2L1",
                                        "TERRAIN1/USER/U31.2L1"}));
    // A plain name finds the one file that would be opened.
    EXPECT_EQ(DosFindFiles("ReadMe.Txt"), std::vector<std::string>{"README.TXT"});
    EXPECT_EQ(DosFindFiles("readme.txt"), std::vector<std::string>{"readme.txt"});

    EXPECT_TRUE(DosFileExists("game.cfg"));
    EXPECT_TRUE(DosFileExists("TERRAIN1\\USER\\U3.1L?"));
    EXPECT_FALSE(DosFileExists("terrain1\\user\\u3.dir"));  // a directory
    EXPECT_FALSE(DosFileExists("terrain1\\user\\u3.9l9"));  // only the dot file
    EXPECT_FALSE(DosFileExists("terrain1"));
    EXPECT_FALSE(DosFileExists("hidden\\*.*"));
    EXPECT_FALSE(DosFileExists("missing\\*.*"));
    EXPECT_FALSE(DosFileExists(""));
    EXPECT_TRUE(DosFileExists(game.cwd.dir.path + "/GAME.CFG"));

    EXPECT_TRUE(DosDirectoryExists("terrain1\\USER"));
    EXPECT_FALSE(DosDirectoryExists("game.cfg"));
    EXPECT_FALSE(DosDirectoryExists("terrain2"));
}

TEST(DosDeleteFile, DeletesOneFileAndReportsWhy) {
    GameDir game;
    EXPECT_EQ(DosDeleteFile("terrain1\\user\\u3.2l1"), kDosOk);
    EXPECT_FALSE(PathExists("TERRAIN1/USER/U3.2L1"));
    EXPECT_TRUE(PathExists("TERRAIN1/USER/U3.1L1"));
    EXPECT_EQ(DosDeleteFile("terrain1\\user\\u3.2l1"), kDosFileNotFound);
    EXPECT_EQ(DosDeleteFile("terrain9\\user\\u3.2l1"), kDosPathNotFound);
    EXPECT_EQ(DosDeleteFile("terrain1\\user\\u3.dir"), kDosAccessDenied);
    EXPECT_TRUE(PathExists("TERRAIN1/USER/U3.DIR/X"));
}

}  // namespace
