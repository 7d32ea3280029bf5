// The program as a socket door: a BBS-like listener on 127.0.0.1 hands it the
// accepted TCP socket through DOOR32.SYS (comm type 2), and a telnet client
// plays the caller.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "support/socket_call.h"
#include "support/vt_screen.h"

namespace {

using namespace std::string_literals;

const std::string kWillEcho = "\xff\xfb\x01";
const std::string kWillSga = "\xff\xfb\x03";
const std::string kDoEcho = "\xff\xfd\x01";
const std::string kDoSga = "\xff\xfd\x03";

// A node's configuration: the fixture's settings with `users` slots and the
// node's own DOOR32.SYS directory.
std::string NodeConfig(const std::string& drop_dir, int users = 4) {
    return "BBS Test Board\r\nSYSOP Test Sysop\r\nSCORE SCORES.ANS\r\nHALL HALL.ANS\r\nUSERS " +
           std::to_string(users) + "\r\nMAXTIME 60\r\nDELDAYS 30\r\nWHORES no\r\nDROPTYPE 5\r\n" +
           (drop_dir.empty() ? "" : "DROPFILE " + drop_dir + "\r\n");
}

std::string Crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// Node `n` of game directory `g`: NODE<n>.CFG naming the directory node<n>.
SocketCallOptions Node(const GameDir& g, int n, int users = 4) {
    const std::string dir = "node" + std::to_string(n);
    mkdir(JoinPath(g.path, dir).c_str(), 0755);
    const std::string cfg = "NODE" + std::to_string(n) + ".CFG";
    WriteFile(JoinPath(g.path, cfg), NodeConfig(dir, users));
    SocketCallOptions o;
    o.directory = g.path;
    o.drop_dir = JoinPath(g.path, dir);
    o.args = {"CFG:" + cfg};
    o.drop.node = n;
    return o;
}

// The welcome and credits key waits; the client acknowledges the server's
// offers on the way, the way telnet clients do.
bool SocketToMenu(SocketCall& call) {
    if (!WaitForText(call, "Press any key to continue...", kE2eTimeoutMs)) return false;
    if (!SendRaw(call, kDoEcho + kDoSga + " ")) return false;
    if (!WaitForScreen(
            call,
            [](const VtScreen& s) {
                return VtContains(s, "CREDITS-SCREEN") && VtContains(s, "Press any key");
            },
            kE2eTimeoutMs)) {
        return false;
    }
    if (!SendRaw(call, " ")) return false;
    return WaitForText(call, "Choice:", kE2eTimeoutMs);
}

size_t Count(const std::string& text, const std::string& what, size_t from, size_t to) {
    size_t n = 0;
    for (size_t at = text.find(what, from); at != std::string::npos && at + what.size() <= to;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80         ? 1
                           : (c >> 5) == 6  ? 2
                           : (c >> 4) == 14 ? 3
                           : (c >> 3) == 30 ? 4
                                            : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// Negotiations, CR NUL and CR LF, a 0xFF in a shown file, and a hang-up in
// the middle of a prompt: the record is written and the program ends at once.
TEST(SocketCall, PlaysLikeStdioAndHangUpEndsTheCall) {
    GameDir g;
    WriteFile(JoinPath(g.path, "HISTORY.TXT"), "HISTORY-TEXT\r\nA\xffZ marks the spot\r\n");
    CharacterRecord jane = MakeCharacter("Jane Doe", "Ayla");
    jane.time_reset = 1;  // this call's minutes come from the drop file
    WritePlayerFiles(g.path, {jane, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    SocketCallOptions o = InFull(Node(g, 1));
    o.drop_name = "door32.sys";  // as Unix BBSes spell it, with bare LF line ends
    o.line_end = "\n";
    o.drop.minutes = 37;

    SocketCall call;
    ASSERT_TRUE(StartSocketCall(call, o));
    ASSERT_TRUE(WaitForText(call, "Press any key to continue...", kE2eTimeoutMs))
        << VtDump(call.screen) << call.log;
    EXPECT_EQ(call.negotiations.substr(0, 6), kWillEcho + kWillSga);
    EXPECT_NE(call.raw.find("WELCOME-SCREEN"), std::string::npos);

    // The client answers, offers options of its own, reports its window size
    // and presses a key, all in one go.
    const std::string kWillTtype = "\xff\xfb\x18", kWillNaws = "\xff\xfb\x1f";
    const std::string kNaws = "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;
    ASSERT_TRUE(SendRaw(call, kDoEcho + kDoSga + kWillTtype + kWillNaws + kNaws + " "));
    ASSERT_TRUE(WaitForText(call, "CREDITS-SCREEN", kE2eTimeoutMs)) << VtDump(call.screen);
    // CR NUL is one key: the credits screen goes, and nothing else is taken.
    ASSERT_TRUE(SendRaw(call, "\r\0"s));
    ASSERT_TRUE(WaitForText(call, "Choice:", kE2eTimeoutMs)) << VtDump(call.screen);
    EXPECT_NE(call.negotiations.find("\xff\xfe\x18"), std::string::npos);  // DONT TTYPE
    EXPECT_NE(call.negotiations.find("\xff\xfe\x1f"), std::string::npos);  // DONT NAWS
    EXPECT_EQ(Count(call.negotiations, "\xff\xfe\x18", 0, std::string::npos), 1u);

    // Keys the menu does not know only bring the prompt back. Two Enters, as
    // CR LF and CR NUL with telnet commands in between, are two such keys;
    // a telnet byte taken as a key would add a prompt.
    const size_t before = call.data.size();
    ASSERT_TRUE(
        SendRaw(call, "\r\xff\xf1\n\xff\xfa\x18\x00XTERM\xff\xf0\r\xff\xf9\0"s + kWillTtype + "a"));
    ASSERT_TRUE(WaitForText(call, "HISTORY-TEXT", kE2eTimeoutMs)) << VtDump(call.screen);
    ASSERT_TRUE(WaitForText(call, "Press any key to continue...", kE2eTimeoutMs));
    const size_t history = call.data.find("View History", before);
    ASSERT_NE(history, std::string::npos);
    EXPECT_EQ(Count(call.data, "\x1b[20;3H", before, history), 2u);
    EXPECT_EQ(Count(call.negotiations, "\xff\xfe\x18", 0, std::string::npos), 1u)
        << "an option is refused once";

    // The file's 0xFF went out as IAC IAC and arrives as one 0xFF.
    EXPECT_NE(call.raw.find("A\xff\xffZ marks"), std::string::npos);
    EXPECT_NE(call.data.find("A\xffZ marks"), std::string::npos);
    EXPECT_TRUE(VtContains(call.screen, "A\u00a0Z marks the spot")) << VtDump(call.screen);

    ASSERT_TRUE(SendRaw(call, "x"));
    ASSERT_TRUE(WaitForText(call, "View History", kE2eTimeoutMs));
    ASSERT_TRUE(SendRaw(call, "i"));
    ASSERT_TRUE(WaitForText(call, "Please input your character's name.", kE2eTimeoutMs))
        << VtDump(call.screen);
    const size_t typed = call.data.size();
    ASSERT_TRUE(SendRaw(call, "Ze"));
    ASSERT_TRUE(WaitForData(call, "Ze", kE2eTimeoutMs, typed));

    const auto start = std::chrono::steady_clock::now();
    HangUp(call);
    EXPECT_EQ(WaitForExit(call, 3000), 0) << call.log;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    const CharacterRecord r = ReadSlot(g.path, 1);
    EXPECT_STREQ(r.caller_name.data(), "Jane Doe");
    EXPECT_EQ(r.minutes_left, 37);
    EXPECT_EQ(r.time_reset, 0);
    EXPECT_EQ(r.gold, 1000);
    EXPECT_EQ(r.hit_points, 10);
    // Set-up echoes went to the BBS's log, game screens only to the caller.
    EXPECT_NE(call.log.find("Drop File Type = 5"), std::string::npos) << call.log;
    EXPECT_EQ(call.log.find("Choice"), std::string::npos) << call.log;
    EXPECT_EQ(call.data.find("Drop File Type"), std::string::npos);
}

// Eight nodes at once on one game directory, each with its own drop
// directory and configuration file, each caller with a character of their own.
TEST(SocketCall, EightNodesShareTheGameFiles) {
    constexpr int kNodes = 8;
    GameDir g;
    std::vector<CharacterRecord> slots;
    for (int i = 1; i <= kNodes; ++i) {
        CharacterRecord r =
            MakeCharacter("Caller " + std::to_string(i), "Hero " + std::to_string(i));
        r.time_reset = 1;
        slots.push_back(r);
    }
    WritePlayerFiles(g.path, slots);

    std::array<std::unique_ptr<SocketCall>, kNodes> calls;
    for (int i = 1; i <= kNodes; ++i) {
        SocketCallOptions o = Node(g, i, kNodes);
        o.drop.user_name = "Caller " + std::to_string(i);
        o.drop.minutes = 20 + i;
        static const char* const kNames[] = {"DOOR32.SYS", "door32.sys", "Door32.Sys"};
        o.drop_name = kNames[i % 3];
        o.line_end = i % 2 == 0 ? "\n" : "\r\n";
        calls[i - 1] = std::make_unique<SocketCall>();
        ASSERT_TRUE(StartSocketCall(*calls[i - 1], o));
    }
    for (int i = 0; i < kNodes; ++i) {
        ASSERT_TRUE(SocketToMenu(*calls[i]))
            << "node " << i + 1 << VtDump(calls[i]->screen) << calls[i]->log;
    }
    for (auto& call : calls)
        ASSERT_TRUE(SendRaw(*call, "q"));
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(WaitForExit(*calls[i], kE2eTimeoutMs), 0) << "node " << i + 1 << calls[i]->log;

    EXPECT_EQ(ReadFile(JoinPath(g.path, "USER.STS")).size(), kNodes * kCharacterRecordSize);
    for (int i = 1; i <= kNodes; ++i) {
        const CharacterRecord r = ReadSlot(g.path, i);
        EXPECT_EQ(std::string(r.caller_name.data()), "Caller " + std::to_string(i));
        EXPECT_EQ(std::string(r.character_name.data()), "Hero " + std::to_string(i));
        EXPECT_EQ(r.minutes_left, 20 + i) << "slot " << i;
        EXPECT_EQ(r.time_reset, 0) << "slot " << i;
        EXPECT_EQ(r.gold, 1000) << "slot " << i;
    }
}

// UTF8 on the command line: box lines and the character glyph reach the
// caller as UTF-8; without it the CP437 bytes go out unchanged.
TEST(SocketCall, Utf8ParameterTranslatesForTheCaller) {
    for (bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF8" : "CP437");
        GameDir g;
        for (const char* name : {"TERRAIN1.ASC", "TERRAIN1.MSK", "TERRAIN1.STS", "TRANS1.STS"}) {
            WriteFile(JoinPath(g.path, name),
                      ReadFile(JoinPath(JoinPath(WF_FIXTURE_DIR, "terrain-small"), name)));
        }
        CharacterRecord jane = MakeCharacter("Jane Doe", "Ayla");
        jane.map_x = 2;
        jane.map_y = 3;
        WritePlayerFiles(g.path, {jane, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
        SocketCallOptions o = Node(g, 1);
        if (utf8) o.args.push_back("UTF8");
        o.utf8_screen = utf8;

        SocketCall call;
        ASSERT_TRUE(StartSocketCall(call, o));
        ASSERT_TRUE(SocketToMenu(call)) << VtDump(call.screen) << call.log;
        EXPECT_EQ(VtText(call.screen, 39, 2, 4), "────") << VtDump(call.screen);
        const std::string rule = utf8 ? "\u2500\u2500\u2500\u2500" : "\xc4\xc4\xc4\xc4";
        EXPECT_NE(call.data.find(rule), std::string::npos);
        EXPECT_EQ(call.data.find(utf8 ? "\xc4\xc4" : "\u2500"), std::string::npos);

        ASSERT_TRUE(SendRaw(call, "p"));
        ASSERT_TRUE(WaitForText(call, "[Q]uit, [V]iew Character", kE2eTimeoutMs))
            << VtDump(call.screen);
        EXPECT_EQ(VtText(call.screen, 2, 3, 1), "Ω") << VtDump(call.screen);
        EXPECT_NE(call.data.find(utf8 ? "\u03a9" : "\xea"), std::string::npos);
        ASSERT_TRUE(SendRaw(call, "q"));
        ASSERT_TRUE(WaitForText(call, "View History", kE2eTimeoutMs)) << VtDump(call.screen);
        ASSERT_TRUE(SendRaw(call, "q"));
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0) << call.log;
        if (utf8) {
            EXPECT_TRUE(ValidUtf8(call.data));
            EXPECT_NE(call.log.find("Caller output: UTF-8"), std::string::npos) << call.log;
        }
    }
}

// A handle that names no open descriptor is a set-up error the SysOp can
// act on; a socket is a remote caller even when the drop file's rate is 0.
TEST(SocketCall, SetUpProblems) {
    {
        GameDir g;
        WriteAylaOnly(g.path);
        SocketCallOptions o = Node(g, 1);
        o.handle_text = "77";
        SocketCall call;
        ASSERT_TRUE(StartSocketCall(call, o));
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 1);  // a set-up error
        EXPECT_NE(call.log.find("DOOR32.SYS line 2: descriptor 77 is not open"), std::string::npos)
            << call.log;
        EXPECT_NE(call.log.find("ERROR: TriDoor was unable to setup your COM port."),
                  std::string::npos)
            << call.log;
        EXPECT_NE(call.log.find("Please check your setup."), std::string::npos);
        EXPECT_EQ(call.raw, "");
    }
    {
        GameDir g;  // no player files: only a local caller may create them
        SocketCallOptions o = Node(g, 1);
        o.drop.baud = 0;
        SocketCall call;
        ASSERT_TRUE(StartSocketCall(call, o));
        ASSERT_TRUE(SendRaw(call, kDoEcho + "  "));
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 2);  // file not found
        EXPECT_NE(call.log.find("ERROR: USER.STS not found."), std::string::npos) << call.log;
        EXPECT_FALSE(PathExists(JoinPath(g.path, "USER.STS")));
        EXPECT_EQ(call.data.find("USER.STS"), std::string::npos) << call.data;
    }
}

// A BBS that does telnet itself hands the caller over on standard input and
// output: DOOR32.SYS then has no handle (-1), whatever its comm type says
// (Synchronet writes 0, ENiGMA 2). Nothing is telnet-escaped there.
TEST(SocketCall, Door32WithoutAHandleIsAStdioCall) {
    for (const char* type : {"0", "2"}) {
        SCOPED_TRACE(type);
        GameDir g;
        WriteFile(JoinPath(g.path, "HISTORY.TXT"), "HISTORY-TEXT\r\nA\xffZ\r\n");
        WriteAylaOnly(g.path);
        WriteFile(JoinPath(g.path, "GAME.CFG"), NodeConfig(""));
        WriteFile(JoinPath(g.path, "DOOR32.SYS"),
                  Crlf({type, "-1", "115200", "Some BBS", "3", "Jane Doe", "Jane Doe", "30", "60",
                        "1", "2"}));
        Process p;
        SpawnOptions o;
        o.directory = g.path;
        ASSERT_TRUE(StartToMenu(p, o)) << VtDump(p.screen) << StderrText(p);
        ASSERT_TRUE(Send(p, "a"));
        ASSERT_TRUE(WaitForText(p, "Press any key", kE2eTimeoutMs)) << VtDump(p.screen);
        ASSERT_TRUE(Send(p, " q"));
        EXPECT_EQ(WaitForExit(p, kE2eTimeoutMs), 0) << StderrText(p);
        EXPECT_NE(OutputBytes(p).find("A\xffZ"), std::string::npos);
        EXPECT_EQ(OutputBytes(p).find("\xff\xff"), std::string::npos);
        EXPECT_EQ(OutputBytes(p).find(kWillEcho), std::string::npos);
    }
}

// tools/telnet-node as inetd starts it: the connection on standard input
// and output.
SocketCallOptions TelnetNode(const GameDir& g, std::vector<std::string> args) {
    SocketCallOptions o;
    o.program = std::string(WF_SOURCE_DIR) + "/tools/telnet-node";
    o.directory = g.path;
    o.socket_on_stdio = true;
    o.args = {"-p", WF_PROGRAM};
    o.args.insert(o.args.end(), args.begin(), args.end());
    o.args.push_back(g.path);
    return o;
}

// The SysOp gives a name its password (what `telnet-node -r NAME DIR` does at a terminal).
void SetPassword(const GameDir& g, const std::string& name, const std::string& password) {
    const std::string command = "printf '%s\\n%s\\n' '" + password + "' '" + password + "' | " +
                                WF_SOURCE_DIR + "/tools/telnet-node -r '" + name + "' " + g.path +
                                " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Answers the log-on's questions: the name, then the password of a known
// name or, for a new one, the password chosen and typed once more.
testing::AssertionResult LogOn(SocketCall& call, const std::string& name,
                               const std::string& password, bool new_name) {
    const std::vector<std::pair<std::string, std::string>> steps =
        new_name
            ? std::vector<std::pair<std::string, std::string>>{{"Your name:", name},
                                                               {"Choose a password:", password},
                                                               {"Once more:", password}}
            : std::vector<std::pair<std::string, std::string>>{{"Your name:", name},
                                                               {"Password:", password}};
    for (const auto& [question, answer] : steps) {
        if (!WaitForText(call, question, kE2eTimeoutMs)) {
            return testing::AssertionFailure() << "no \"" << question << "\"\n"
                                               << VtDump(call.screen) << call.log;
        }
        if (!SendRaw(call, answer + "\r\n")) return testing::AssertionFailure() << "cannot send";
    }
    return testing::AssertionSuccess();
}

// The wrapper asks the name and password over telnet, writes the node's
// DOOR32.SYS and configuration, and the game plays on the socket it was given.
TEST(TelnetNode, AsksTheNameAndRunsTheGameOnTheSocket) {
    GameDir g;
    CharacterRecord ann = MakeCharacter("Ann Lee", "Rowan");
    ann.time_reset = 1;
    WritePlayerFiles(g.path, {MakeBlankSlot(), ann, MakeBlankSlot(), MakeBlankSlot()});
    SetPassword(g, "Ann Lee", "lantern");
    struct stat st {};
    ASSERT_EQ(stat(JoinPath(g.path, "nodes/PASSWORDS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(JoinPath(g.path, "nodes/PASSWORDS")).find("lantern"), std::string::npos);
    SocketCall call;
    // Every screen in full, as drawn: the menu's prompts are counted.
    ASSERT_TRUE(StartSocketCall(call, InFull(TelnetNode(g, {"-m", "33"}))));
    ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs)) << VtDump(call.screen) << call.log;
    EXPECT_EQ(call.negotiations.substr(0, 6), kWillEcho + kWillSga);
    // Negotiations, a typing error, a cursor key and doubled blanks; then
    // CR LF, whose LF must not pass the first key wait of the game.
    ASSERT_TRUE(SendRaw(
        call, kDoEcho + kDoSga + "\xff\xfa\x18\x00XTERM\xff\xf0"s + "Anx\x7fn \x1b[A Lee\r\n"));
    ASSERT_TRUE(WaitForText(call, "Password:", kE2eTimeoutMs)) << VtDump(call.screen) << call.log;
    ASSERT_TRUE(SendRaw(call, "lantern\r\n"));
    ASSERT_TRUE(WaitForText(call, "WELCOME-SCREEN", kE2eTimeoutMs)) << VtDump(call.screen);
    EXPECT_EQ(call.data.find("lantern"), std::string::npos) << "the password is echoed as stars";
    ASSERT_TRUE(SocketToMenu(call)) << VtDump(call.screen);
    ASSERT_TRUE(SendRaw(call, "q"));
    EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
    // One menu prompt: no stray key of the name's line reached the game.
    EXPECT_EQ(Count(call.data, "\x1b[20;3H", 0, std::string::npos), 1u);
    EXPECT_NE(call.data.find("Anx\b \bn  Lee"), std::string::npos);  // echoed as typed

    EXPECT_EQ(
        ReadFile(JoinPath(g.path, "nodes/1/DOOR32.SYS")),
        Crlf({"2", "0", "38400", "telnet-node", "1", "Ann Lee", "Ann Lee", "10", "33", "1", "1"}));
    const std::string cfg = ReadFile(JoinPath(g.path, "nodes/1/NODE.CFG"));
    EXPECT_NE(cfg.find("USERS 4\r\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("DROPTYPE 5\r\nDROPFILE nodes/1\r\n"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("DROPTYPE 1"), std::string::npos) << cfg;
    const CharacterRecord r = ReadSlot(g.path, 2);
    EXPECT_STREQ(r.character_name.data(), "Rowan");
    EXPECT_EQ(r.minutes_left, 33);
    const std::string log = ReadFile(JoinPath(g.path, "nodes/1/NODE.LOG"));
    EXPECT_NE(log.find("node 1: Ann Lee"), std::string::npos) << log;
    EXPECT_NE(log.find("Drop File Type = 5"), std::string::npos) << log;
}

// A new name chooses its password; a wrong password, and a character that
// has none yet, are turned away.
TEST(TelnetNode, PasswordsGuardTheCharacters) {
    GameDir g;
    WritePlayerFiles(g.path, {MakeCharacter("Ann Lee", "Rowan"), MakeBlankSlot(), MakeBlankSlot(),
                              MakeBlankSlot()});
    {
        SocketCall call;  // a character made elsewhere, without a password
        ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {})));
        ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs)) << call.log;
        ASSERT_TRUE(SendRaw(call, "ann lee\r\n"));
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
        EXPECT_NE(call.data.find("That character has no password yet."), std::string::npos)
            << call.data;
    }
    {
        SocketCall call;  // a new caller chooses a password
        ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {})));
        ASSERT_TRUE(LogOn(call, "Bo Ray", "tallow", true));
        ASSERT_TRUE(WaitForText(call, "WELCOME-SCREEN", kE2eTimeoutMs)) << VtDump(call.screen);
        HangUp(call);
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
    }
    {
        SocketCall call;  // the same name with a wrong password, three times
        ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {})));
        ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs)) << call.log;
        ASSERT_TRUE(SendRaw(call, "BO RAY\r\n"));
        size_t from = 0;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WaitForData(call, "Password: ", kE2eTimeoutMs, from)) << i << call.data;
            from = call.data.size();
            ASSERT_TRUE(SendRaw(call, "candle\r\n"));
        }
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
        EXPECT_EQ(call.data.find("WELCOME-SCREEN"), std::string::npos);
        EXPECT_NE(call.data.find("Wrong password."), std::string::npos);
    }
    EXPECT_FALSE(PathExists(JoinPath(g.path, "nodes/1/DOOR32.SYS.new")));
}

// Each caller holds a node until the game ends; when all are taken the
// caller is told so.
TEST(TelnetNode, CallersGetFreeNodesUntilAllAreBusy) {
    GameDir g;
    WritePlayerFiles(g.path, {MakeCharacter("Ann Lee", "Rowan"), MakeCharacter("Bo Ray", "Sable"),
                              MakeBlankSlot(), MakeBlankSlot()});
    SocketCall ann, bo, third;
    ASSERT_TRUE(StartSocketCall(ann, TelnetNode(g, {"-n", "2", "-u", "Ann Lee"})));
    ASSERT_TRUE(WaitForText(ann, "Press any key", kE2eTimeoutMs)) << VtDump(ann.screen) << ann.log;
    ASSERT_TRUE(StartSocketCall(bo, TelnetNode(g, {"-n", "2", "-u", " Bo \x01 Ray "})));
    ASSERT_TRUE(WaitForText(bo, "Press any key", kE2eTimeoutMs)) << VtDump(bo.screen) << bo.log;
    ASSERT_TRUE(StartSocketCall(third, TelnetNode(g, {"-n", "2", "-u", "Cy"})));
    EXPECT_EQ(WaitForExit(third, kE2eTimeoutMs), 0);
    EXPECT_NE(third.data.find("All 2 nodes are busy."), std::string::npos) << third.data;

    EXPECT_NE(ReadFile(JoinPath(g.path, "nodes/1/DOOR32.SYS")).find("\r\nAnn Lee\r\n"),
              std::string::npos);
    EXPECT_NE(ReadFile(JoinPath(g.path, "nodes/2/DOOR32.SYS")).find("\r\nBo Ray\r\n"),
              std::string::npos);
    ASSERT_TRUE(SocketToMenu(bo)) << VtDump(bo.screen);
    EXPECT_STREQ(ReadSlot(g.path, 2).character_name.data(), "Sable");
    HangUp(ann);
    HangUp(bo);

    // Node 1 is free again once its game has ended.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        SocketCall probe;
        ASSERT_TRUE(StartSocketCall(probe, TelnetNode(g, {"-n", "1", "-u", "Ann Lee"})));
        if (WaitForText(probe, "Press any key", kE2eTimeoutMs)) break;
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << probe.data;
    }
}

// The log-on answers the client's options as the game does, once in each
// direction (BINARY is left to the game, which offers it when it starts);
// the game's own offers, agreed to, are not answered again.
TEST(TelnetNode, AnswersEachOptionOnceInEachDirection) {
    GameDir g;
    WritePlayerFiles(g.path, {MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    const std::string will = "\xff\xfb", wont = "\xff\xfc", do_ = "\xff\xfd", dont = "\xff\xfe";
    const std::string binary = "\x00"s, echo = "\x01", sga = "\x03", ttype = "\x18", naws = "\x1f";
    SocketCall call;
    ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {})));
    ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs)) << call.log;
    ASSERT_TRUE(SendRaw(call, will + naws + do_ + ttype + will + sga + do_ + binary + will +
                                  binary + do_ + echo + do_ + sga + will + naws + do_ + ttype +
                                  will + sga + "Bo Ray\r\n"));
    ASSERT_TRUE(WaitForText(call, "Choose a password:", kE2eTimeoutMs)) << VtDump(call.screen);
    EXPECT_EQ(call.negotiations, will + echo + will + sga + dont + naws + wont + ttype + do_ + sga +
                                     wont + binary + dont + binary);
    ASSERT_TRUE(SendRaw(call, "tallow\r\n"));
    ASSERT_TRUE(WaitForText(call, "Once more:", kE2eTimeoutMs)) << VtDump(call.screen);
    const size_t logon = call.negotiations.size();
    ASSERT_TRUE(SendRaw(call, "tallow\r\n"));
    ASSERT_TRUE(WaitForText(call, "WELCOME-SCREEN", kE2eTimeoutMs)) << VtDump(call.screen);
    EXPECT_EQ(call.negotiations.substr(logon),
              will + echo + will + sga + will + binary + do_ + binary);
    ASSERT_TRUE(SendRaw(call, do_ + binary + will + binary + will + naws + " "));
    ASSERT_TRUE(WaitForText(call, "CREDITS-SCREEN", kE2eTimeoutMs)) << VtDump(call.screen);
    EXPECT_EQ(call.negotiations.substr(logon + 12), dont + naws);
    HangUp(call);
    EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
}

// The log-on has one deadline, however slowly the caller types, and an
// answer takes a bounded number of bytes: neither holds the node.
TEST(TelnetNode, TheLogOnHasOneDeadlineAndAnswersOfBoundedSize) {
    GameDir g;
    WritePlayerFiles(g.path, {MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    {
        SocketCall call;  // the name at once, then the password a byte a second
        ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {"-w", "3"})));
        ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs)) << call.log;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SendRaw(call, "Bo Ray\r\n"));
        ASSERT_TRUE(WaitForText(call, "Choose a password:", kE2eTimeoutMs)) << VtDump(call.screen);
        const std::string kTimeUp = "The time for logging on is up.";
        for (int i = 0; i < 20 && !WaitForData(call, kTimeUp, 1000); ++i) {
            if (!SendRaw(call, i % 2 == 0 ? "\0"s : "w")) break;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        EXPECT_NE(call.data.find(kTimeUp), std::string::npos) << call.data;
        EXPECT_GE(ms, 2000);
        EXPECT_LT(ms, 6000);
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
        EXPECT_EQ(call.data.find("Once more:"), std::string::npos);
    }
    {
        SocketCall call;  // a flood at the name question
        ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {})));
        ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs)) << call.log;
        SendRaw(call, std::string(64 * 1024, 'a'));
        EXPECT_TRUE(WaitForData(call, "That answer is too long.", kE2eTimeoutMs)) << call.data;
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
    }
    const std::string log = ReadFile(JoinPath(g.path, "nodes/1/NODE.LOG"));
    EXPECT_NE(log.find("log-on cut off after 3 seconds"), std::string::npos) << log;
    EXPECT_NE(log.find("log-on cut off: more than"), std::string::npos) << log;
}

// A caller whose password cannot be stored is told so, not just cut off.
TEST(TelnetNode, APasswordThatCannotBeStoredIsToldToTheCaller) {
    GameDir g;
    WritePlayerFiles(g.path, {MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    ASSERT_EQ(mkdir(JoinPath(g.path, "nodes").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(JoinPath(g.path, "nodes/PASSWORDS.lock").c_str(), 0755), 0);  // not a file
    SocketCall call;
    ASSERT_TRUE(StartSocketCall(call, TelnetNode(g, {})));
    ASSERT_TRUE(LogOn(call, "Bo Ray", "tallow", true));
    EXPECT_NE(WaitForExit(call, kE2eTimeoutMs), -1);
    EXPECT_NE(call.data.find("Your password cannot be stored just now."), std::string::npos)
        << call.data;
    EXPECT_EQ(call.data.find("WELCOME-SCREEN"), std::string::npos);
}

// A user and group id that no account has: a throwaway user.
uid_t UnusedId() {
    for (uid_t id = 61000; id < 65000; ++id) {
        if (getpwuid(id) == nullptr && getgrgid(id) == nullptr) return id;
    }
    return 0;
}

// As root, `-r` in a game directory owned by another user stores the
// password as that user: the listener, running as that user, reads it and
// stores a new caller's beside it. Anybody else is refused.
TEST(TelnetNode, PasswordSetByRootBelongsToTheGameDirectorysOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const uid_t bbs = UnusedId();
    ASSERT_NE(bbs, 0u);
    GameDir g;
    WritePlayerFiles(g.path, {MakeCharacter("Ann Lee", "Rowan"), MakeBlankSlot(), MakeBlankSlot(),
                              MakeBlankSlot()});
    const std::string id = std::to_string(bbs);
    const std::string as_bbs =
        "/usr/bin/setpriv --reuid=" + id + " --regid=" + id + " --clear-groups -- ";
    ASSERT_EQ(std::system(("chown -R " + id + ":" + id + " " + g.path).c_str()), 0);
    ASSERT_EQ(chmod(g.path.c_str(), 0755), 0);

    SetPassword(g, "Ann Lee", "lantern");
    for (const char* name : {"nodes", "nodes/PASSWORDS", "nodes/PASSWORDS.lock"}) {
        struct stat st {};
        ASSERT_EQ(stat(JoinPath(g.path, name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, bbs) << name;
        EXPECT_EQ(st.st_gid, bbs) << name;
    }
    struct stat st {};
    ASSERT_EQ(stat(JoinPath(g.path, "nodes/PASSWORDS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SocketCallOptions o = TelnetNode(g, {});
    o.args.insert(o.args.begin(),
                  {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", o.program});
    o.program = "/usr/bin/setpriv";
    const struct {
        const char* name;
        const char* password;
        bool new_name;
    } callers[] = {{"Ann Lee", "lantern", false}, {"Bo Ray", "tallow", true}};
    for (const auto& c : callers) {
        SCOPED_TRACE(c.name);
        SocketCall call;
        ASSERT_TRUE(StartSocketCall(call, o));
        ASSERT_TRUE(LogOn(call, c.name, c.password, c.new_name));
        ASSERT_TRUE(WaitForText(call, "WELCOME-SCREEN", kE2eTimeoutMs)) << VtDump(call.screen);
        HangUp(call);
        EXPECT_EQ(WaitForExit(call, kE2eTimeoutMs), 0);
    }
    const std::string passwords = ReadFile(JoinPath(g.path, "nodes/PASSWORDS"));
    EXPECT_NE(passwords.find("ANN LEE\t$6$"), std::string::npos) << passwords;
    EXPECT_NE(passwords.find("BO RAY\t$6$"), std::string::npos) << passwords;

    // Another user is refused, with the reason, and changes nothing.
    const std::string other = "/usr/bin/setpriv --reuid=" + std::to_string(bbs + 1) +
                              " --regid=" + std::to_string(bbs + 1) + " --clear-groups -- ";
    const std::string refused = JoinPath(g.path, "refused.txt");
    const std::string command = "printf 'x\\nx\\n' | " + other + WF_SOURCE_DIR +
                                "/tools/telnet-node -r Cy " + g.path + " 2>" + refused;
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(ReadFile(refused).find("run -r as"), std::string::npos) << ReadFile(refused);
    EXPECT_EQ(ReadFile(JoinPath(g.path, "nodes/PASSWORDS")), passwords);
}

// The socat recipe of the SysOp's guide, where socat is installed.
TEST(TelnetNode, UnderASocatListener) {
    if (access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat is not installed";
    GameDir g;
    CharacterRecord ann = MakeCharacter("Ann", "Rowan");
    ann.time_reset = 1;
    WritePlayerFiles(g.path, {ann, MakeBlankSlot(), MakeBlankSlot(), MakeBlankSlot()});
    SetPassword(g, "Ann", "ember");
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    Process socat;
    SpawnOptions so;
    so.program = "/usr/bin/socat";
    so.args = {"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
               "EXEC:" + std::string(WF_SOURCE_DIR) +
                   "/tools/telnet-node -p " WF_PROGRAM " -m 25 " + g.path + ",nofork"};
    ASSERT_TRUE(Spawn(socat, so));

    SocketCall call;
    ASSERT_TRUE(ConnectToListener(call, port, 5000)) << StderrText(socat);
    ASSERT_TRUE(WaitForText(call, "Your name:", kE2eTimeoutMs))
        << VtDump(call.screen) << StderrText(socat);
    ASSERT_TRUE(SendRaw(call, kDoEcho + kDoSga + "Ann\r\0"s));
    ASSERT_TRUE(WaitForText(call, "Password:", kE2eTimeoutMs)) << VtDump(call.screen);
    ASSERT_TRUE(SendRaw(call, "ember\r\0"s));
    ASSERT_TRUE(SocketToMenu(call)) << VtDump(call.screen);
    ASSERT_TRUE(SendRaw(call, "q"));
    EXPECT_FALSE(WaitForData(call, "never sent", kE2eTimeoutMs));
    EXPECT_TRUE(call.client_eof) << "the game ended the connection";
    EXPECT_EQ(ReadSlot(g.path, 1).minutes_left, 25);
}

}  // namespace
