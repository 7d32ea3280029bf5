/*
 * Checks how the program reads its command line, by calling the parsing functions directly without
 * starting the program. Parse gives ParseCommandLine a fresh Game whose local screen is a pipe,
 * then returns the values set together with the text echoed, so the tests compare both at once.
 * ProgramInfoRequest is tested apart from this, as it needs nothing but the arguments.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "game/game.h"
#include "main/program_info.h"
#include "main/startup.h"

namespace {

// Holds copies of the results, since the Game they come from ends with Parse.
struct Parsed {
    uint16_t address;
    uint16_t irq;
    uint32_t locked;
    std::string config;
    std::string echo;
};

// Runs ParseCommandLine with the local screen on a pipe.
Parsed Parse(std::vector<std::string> args, uint16_t start_address = 0) {
    Game game;
    // Comes before local_fd is set, so that the initialisation cannot replace the pipe's
    // descriptor.
    DoorInit(game.door);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    game.door.link.local_fd = fds[1];
    game.command_port_address = start_address;
    std::vector<char*> argv{const_cast<char*>("wayfarer")};
    // Taken by reference: argv must point into the strings of args, which live until Parse
    // returns, and not into loop copies.
    for (auto& a : args)
        argv.push_back(a.data());
    ParseCommandLine(game, static_cast<int>(argv.size()), argv.data());
    // The write end must be closed before the loop, or read would wait for more instead of
    // reporting the end. Nothing reads while the parser runs, so the echo has to fit into the
    // pipe's buffer.
    close(fds[1]);
    std::string echo;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        echo.append(buf, n);
    close(fds[0]);
    return {game.command_port_address, game.command_irq, game.command_locked_baud,
            game.config_file_name, echo};
}

TEST(CommandLine, ParametersSetValuesAndEcho) {
    struct Case {
        std::vector<std::string> args;
        // Addresses are given in decimal: 1016 is $3F8 and 760 is $2F8. Without the "$", "3F8" is
        // no decimal number and the address becomes 0.
        uint16_t address, irq;
        uint32_t locked;
        std::string config, echo;
    } cases[] = {
        {{"com2"}, 760, 0, 0, "GAME.CFG", "\r\nCOM ADDR: 760\r\n"},
        {{"COM2"}, 760, 0, 0, "GAME.CFG", "\r\nCOM ADDR: 760\r\n"},
        {{"COM1", "COM9"}, 1016, 0, 0, "GAME.CFG", "\r\nCOM ADDR: 1016\r\nCOM ADDR: 1016\r\n"},
        {{"COM4"}, 744, 0, 0, "GAME.CFG", "\r\nCOM ADDR: 744\r\n"},
        {{"ADDR$3F8"}, 1016, 0, 0, "GAME.CFG", "\r\nCOM ADDR: 1016\r\n"},
        {{"ADDR3F8"}, 0, 0, 0, "GAME.CFG", "\r\nCOM ADDR: 0\r\n"},
        {{"irq5", "Lock38400"}, 0, 5, 38400, "GAME.CFG", "\r\nIRQ: 5\r\nBaud locked at 38400\r\n"},
        {{"CFG:C:\\BBS\\DOOR.CFG"},
         0,
         0,
         0,
         "C:\\BBS\\DOOR.CFG",
         "\r\nConfiguration File: C:\\BBS\\DOOR.CFG\r\n"},
        {{"cfg:node2.cfg", "CFG:node3.cfg"},
         0,
         0,
         0,
         "node3.cfg",
         "\r\nConfiguration File: node2.cfg\r\nConfiguration File: node3.cfg\r\n"},
        {{"hello"}, 0, 0, 0, "GAME.CFG", "\r\n"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(p.address, c.address);
        EXPECT_EQ(p.irq, c.irq);
        EXPECT_EQ(p.locked, c.locked);
        EXPECT_EQ(p.config, c.config);
        EXPECT_EQ(p.echo, c.echo);
    }
}

TEST(CommandLine, NoParametersWriteNothing) {
    EXPECT_EQ(Parse({}).echo, "");
}

TEST(CommandLine, UnknownComNumberKeepsTheEarlierAddress) {
    // 0x2F8 is 760, so the echo shows the address kept from before, not one for COM9.
    Parsed p = Parse({"COM9"}, 0x2F8);
    EXPECT_EQ(p.address, 0x2F8);
    EXPECT_EQ(p.echo, "\r\nCOM ADDR: 760\r\n");
}

TEST(CommandLine, LongParameterIsCutTo81Characters) {
    // "CFG:" and 100 characters make 104; cut to 81, less the 4 of the prefix, 77 are left.
    std::string name(100, 'x');
    Parsed p = Parse({"CFG:" + name});
    EXPECT_EQ(p.config, std::string(77, 'x'));
}

// Only `--version` or `--help` alone is ours; with other parameters, or in
// another spelling, the command line is the BBS's.
TEST(CommandLine, VersionAndHelpOnlyAsTheOneParameter) {
    struct Case {
        std::vector<std::string> args;
        InfoRequest request;
    } cases[] = {
        {{"--version"}, InfoRequest::kVersion},
        {{"--help"}, InfoRequest::kHelp},
        {{"-h"}, InfoRequest::kHelp},
        {{}, InfoRequest::kNone},
        {{"--VERSION"}, InfoRequest::kNone},
        {{"--help", "CFG:NODE1.CFG"}, InfoRequest::kNone},
        {{"CFG:NODE1.CFG", "--version"}, InfoRequest::kNone},
        {{"COM1"}, InfoRequest::kNone},
        {{"PLAYERS"}, InfoRequest::kNone},
    };
    // Not const, because argv needs writable char pointers from data().
    for (Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("wayfarer")};
        for (auto& a : c.args)
            argv.push_back(a.data());
        EXPECT_EQ(ProgramInfoRequest(static_cast<int>(argv.size()), argv.data()), c.request)
            << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

}  // namespace
