// ./play, the newcomer's way in: the demo scenario copied into a game
// directory, a local call in this terminal, UTF-8 unless the locale says
// otherwise, no SysOp's question and no daily limit, and the terminal left
// plain on a new line.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e_util.h"
#include "support/process_harness.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// Valid UTF-8 holding at least one character outside ASCII.
bool IsUtf8WithNonAscii(std::string_view bytes) {
    bool non_ascii = false;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        non_ascii = non_ascii || length > 1;
        i += length;
    }
    return non_ascii;
}

SpawnOptions PlayOptions(const TempDir& game) {
    SpawnOptions o;
    o.program = JoinPath(WF_SOURCE_DIR, "play");
    o.connection = Connection::kLocalPty;
    o.utf8_output = true;  // no locale: UTF-8
    o.env = {{"WAYFARER_PROGRAM", WF_PROGRAM},
             {"WAYFARER_GAME_DIR", game.path},
             {"WAYFARER_USER", "Jane Doe"}};
    return o;
}

TEST(PlayScript, DemoGameInALocalTerminal) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> locale;
        bool utf8;
    } cases[] = {
        {"no locale at all", {}, true},
        {"C locale", {{"LANG", "C"}}, true},
        {"a UTF-8 locale", {{"LANG", "de_DE.UTF-8"}}, true},
        {"a Latin-1 locale", {{"LANG", "C.UTF-8"}, {"LC_ALL", "en_US.ISO-8859-1"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir game;
        // What an earlier ./play copied by mistake is taken away again.
        WriteFile(JoinPath(game.path, ".gitattributes"),
                  ReadFile(JoinPath(WF_SOURCE_DIR, "scenario/demo/.gitattributes")));
        SpawnOptions o = PlayOptions(game);
        o.utf8_output = c.utf8;
        o.env.insert(o.env.end(), c.locale.begin(), c.locale.end());
        Process p;
        ASSERT_TRUE(Spawn(p, o));
        ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs))
            << VtDump(p.screen) << OutputBytes(p);
        const std::string welcome = OutputBytes(p);
        EXPECT_EQ(IsUtf8WithNonAscii(welcome), c.utf8);
        if (!c.utf8) {
            EXPECT_NE(welcome.find_first_of("\xb0\xb1\xb2\xdb"), std::string::npos);  // CP437 art
        }

        // First start: the player files are made without a question; no character.
        ASSERT_TRUE(Send(p, " "));
        ASSERT_TRUE(WaitForBytes(p, "0.8", kE2eTimeoutMs, welcome.size())) << VtDump(p.screen);
        ASSERT_TRUE(WaitForText(p, "Press any key to continue...", kE2eTimeoutMs));
        ASSERT_TRUE(Send(p, " "));
        ASSERT_TRUE(WaitForText(p, "Create new character? ([Y]/N)", kE2eTimeoutMs))
            << VtDump(p.screen);
        EXPECT_EQ(OutputBytes(p).find("User File"), std::string::npos);
        ASSERT_TRUE(Send(p, "n"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
        // Plain colours and column 1 for the shell prompt that follows.
        const std::string& out = OutputBytes(p);
        ASSERT_GE(out.size(), 6u);
        EXPECT_EQ(out.substr(out.size() - 6), "\x1b[0m\r\n");
        EXPECT_EQ(VtCursor(p.screen).column, 1);

        // The scenario's files are there, the repository's dot files are not.
        for (const char* file : {"WELCOME.ANS", "GAME.CFG", "TERRAIN1.ASC", "TERRAIN1/I.A",
                                 "DORINFO1.DEF", "USER.STS", "USER.SAV"}) {
            EXPECT_TRUE(PathExists(JoinPath(game.path, file))) << file;
        }
        EXPECT_TRUE(PathExists(JoinPath(game.path, "TERRAIN1/USER")));
        EXPECT_FALSE(PathExists(JoinPath(game.path, ".gitattributes")));
        EXPECT_FALSE(PathExists(JoinPath(game.path, "TERRAIN1/USER/.keep")));
    }
}

// A newcomer answers every question with Enter and reaches the creation of
// a character; once its minutes are used up, the next ./play still plays,
// and a call lasts a day, not the BBS's hour. The person's own GAME.CFG stays.
TEST(PlayScript, NoSysOpQuestionAndNoDailyLimit) {
    TempDir game;
    {
        Process p;
        ASSERT_TRUE(Spawn(p, PlayOptions(game)));
        size_t from = 0;
        for (const char* wait : {"Press any key to continue...", "Press any key to continue...",
                                 "Create new character? ([Y]/N)", "More"}) {
            ASSERT_TRUE(WaitForBytes(p, wait, kE2eTimeoutMs, from)) << wait << "\n"
                                                                    << VtDump(p.screen);
            from = OutputBytes(p).size();
            ASSERT_TRUE(Send(p, "\r"));
        }
        CreateInDialogue(p, "Zed", "m", "Bellkeeper");
        ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, "q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    }
    const std::string config = ReadFile(JoinPath(game.path, "GAME.CFG"));
    EXPECT_NE(config.find("\nMAXTIME 1440\r\n"), std::string::npos) << config;

    // No minutes left, and no reset since.
    const std::string users_file = JoinPath(game.path, "USER.STS");
    std::string users = ReadFile(users_file);
    CharacterRecord zed = ReadSlot(game.path, 1);
    ASSERT_EQ(FieldText(zed.character_name), "Zed");
    zed.minutes_left = 0;
    zed.time_reset = 0;
    const CharacterBytes bytes = EncodeCharacter(zed);
    users.replace(0, bytes.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    WriteFile(users_file, users);
    // The person's own setting stays as it is.
    const std::string own = config + "; my own note\r\n";
    WriteFile(JoinPath(game.path, "GAME.CFG"), own);

    Process p;
    ASSERT_TRUE(Spawn(p, PlayOptions(game)));
    ASSERT_TRUE(PassWelcomeScreens(p)) << VtDump(p.screen);
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "P"));
    ASSERT_TRUE(WaitForScreen(
        p, [](const VtScreen& s) { return PlayerAt(s, 30, 13); }, kE2eTimeoutMs))
        << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "Q"));
    ASSERT_TRUE(WaitForText(p, "Choice:", kE2eTimeoutMs)) << VtDump(p.screen);
    ASSERT_TRUE(Send(p, "q"));
    EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0);
    EXPECT_EQ(OutputBytes(p).find("time for today"), std::string::npos);
    EXPECT_GE(ReadSlot(game.path, 1).minutes_left, 1430);
    EXPECT_EQ(ReadFile(JoinPath(game.path, "GAME.CFG")), own);
}

}  // namespace
