// Directories the program makes (TERRAIN<n>\USER for the explored maps):
// inside the game directory only, never through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "support/temp_dir.h"

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(DosMakeDirectory, MakesOneDirectoryInsideTheGameDirectory) {
    TempDir outer;
    const std::string game = JoinPath(outer.path, "game");
    WriteFile(JoinPath(game, "TERRAIN1/.keep"), "");
    WriteFile(JoinPath(game, "terrain2/user/U1.1L1"), "map");
    WriteFile(JoinPath(game, "TERRAIN3/USER"), "a file");
    WriteFile(JoinPath(game, "TERRAIN5/.keep"), "");
    ScopedChdir cwd(game);
    ASSERT_EQ(symlink("../elsewhere", "TERRAIN4"), 0);
    ASSERT_EQ(symlink("../../elsewhere", "TERRAIN5/USER"), 0);

    struct Case {
        std::string name;
        uint16_t code;
    };
    const Case cases[] = {
        {"TERRAIN1\\USER", kDosOk},
        {"TERRAIN1\\USER", kDosOk},            // already there
        {"TERRAIN2\\USER", kDosOk},            // there, spelt otherwise
        {"TERRAIN3\\USER", kDosAccessDenied},  // a file in its place
        {"TERRAIN4\\USER", kDosAccessDenied},  // through a link
        {"TERRAIN5\\USER", kDosAccessDenied},  // a link in its place
        {"TERRAIN9\\USER", kDosPathNotFound},  // no parent
        {"..\\USER", kDosAccessDenied},        // outside
        {outer.path + "/USER", kDosAccessDenied},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosMakeDirectory(c.name), c.code) << c.name;
    EXPECT_TRUE(IsDirectory("TERRAIN1/USER"));
    EXPECT_EQ(ReadFile("terrain2/user/U1.1L1"), "map");
    EXPECT_FALSE(PathExists("TERRAIN2/USER"));
    EXPECT_EQ(ReadFile("TERRAIN3/USER"), "a file");
    EXPECT_FALSE(PathExists(JoinPath(outer.path, "elsewhere")));
    EXPECT_FALSE(PathExists(JoinPath(outer.path, "USER")));
}

}  // namespace
