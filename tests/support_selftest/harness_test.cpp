// Checks the test harness itself: rendering, colours, and driving processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/process_harness.h"
#include "support/temp_dir.h"
#include "support/vt_screen.h"

namespace {

// One escape sequence with the cell it must produce. Colour numbers are in PC order, which differs
// from the order of the SGR codes: 34 (blue) gives 1 and 31 (red) gives 4.
struct ColourCase {
    const char* sgr;
    int fg;
    bool bright;
    int bg;
    bool blink;
};

TEST(VtScreenTest, ColoursMapToPcNumbers) {
    // Two ways to brightness are covered: the bold code 1 before a colour, and the 90-97 range,
    // where 96 is 90 + 6, cyan, and so gives PC colour 3 with bright set.
    const ColourCase cases[] = {
        {"\x1b[0;1;37;44m", 7, true, 1, false},   // bright white on blue
        {"\x1b[0;0;34;40m", 1, false, 0, false},  // blue, not bright
        {"\x1b[0;33m", 6, false, 0, false},       // brown
        {"\x1b[0;1;33m", 6, true, 0, false},      // yellow
        {"\x1b[0;1;31;42m", 4, true, 2, false},   // bright red on green
        {"\x1b[0;96m", 3, true, 0, false},        // high-intensity cyan
        {"\x1b[0;5;35;46m", 5, false, 3, true},   // blinking magenta on cyan
        {"\x1b[0;1;36;47m", 3, true, 7, false},
        {"\x1b[0m", 7, false, 0, false},  // default colours read as grey on black
    };
    for (const ColourCase& c : cases) {
        // A fresh screen for each case keeps attributes of the previous one from leaking in.
        VtScreen screen;
        // The escape sequence names the row first and VtCellAt the column first, so "2;3H" puts
        // the X at column 3, row 2.
        VtFeed(screen, std::string("\x1b[2;3H") + c.sgr + "X");
        const VtCell cell = VtCellAt(screen, 3, 2);
        // Adding 1 skips the escape byte, so a failure prints readable text such as "[0;33m"
        // instead of recolouring the terminal.
        EXPECT_EQ(cell.ch, U'X') << c.sgr + 1;
        EXPECT_EQ(cell.fg, c.fg) << c.sgr + 1;
        EXPECT_EQ(cell.bright, c.bright) << c.sgr + 1;
        EXPECT_EQ(cell.bg, c.bg) << c.sgr + 1;
        EXPECT_EQ(cell.blink, c.blink) << c.sgr + 1;
    }
}

TEST(VtScreenTest, Cp437BoxAndPositions) {
    VtScreen screen;
    // Clear, then a box corner run at column 5 row 3, a glyph at the last cell of row 25.
    VtFeed(screen, "\x1b[2J\x1b[H\x1b[3;5H\xC9\xCD\xBB\x1b[25;80H\xEA");
    EXPECT_EQ(VtText(screen, 5, 3, 3), "╔═╗");
    EXPECT_EQ(VtCellAt(screen, 5, 3).ch, U'\u2554');
    EXPECT_EQ(VtRowText(screen, 3), "    ╔═╗");
    EXPECT_EQ(VtCellAt(screen, 80, 25).ch, U'\u03A9');
    // Positions count cells, not bytes: the box starts at column 5 and its second glyph is at 6,
    // though the first takes three bytes in UTF-8.
    EXPECT_EQ(VtFind(screen, "═╗"), (VtPos{6, 3}));
    EXPECT_EQ(VtFind(screen, "absent"), (VtPos{0, 0}));
    // Filling the last cell must not scroll yet; the glyph is still on row 25 until the line feed
    // below.
    EXPECT_EQ(VtCursor(screen).row, 25);
    // Outside the grid: blanks, never a read past it.
    EXPECT_EQ(VtCellAt(screen, 0, 1).ch, U' ');
    EXPECT_EQ(VtCellAt(screen, 81, 25).ch, U' ');
    EXPECT_EQ(VtRowText(screen, 26), "");
    // Ten cells are asked for but only columns 79 and 80 are left, so the result is clipped to a
    // blank and the glyph. The leading blank shows that unwritten cells count as spaces.
    EXPECT_EQ(VtText(screen, 79, 25, 10), " Ω");

    VtFeed(screen, "\r\n");  // scrolls: row 25 moves up
    EXPECT_EQ(VtCellAt(screen, 80, 24).ch, U'\u03A9');
    VtFeedUtf8(screen, "\x1b[1;1Hé─");
    EXPECT_EQ(VtRowText(screen, 1), "é─");
    // Five bytes were fed for two characters, so the cursor stands at column 3.
    EXPECT_EQ(VtCursor(screen), (VtPos{3, 1}));
}

TEST(ProcessHarnessTest, PtyRunsAsALocalTerminal) {
    TempDir dir;
    Process proc;
    SpawnOptions options;
    options.program = "/bin/sh";
    // The script reports what only the child can see: terminal size, environment and working
    // directory. Its exit code 3 differs from the usual 0 and 1, so it can't be mistaken for a
    // plain success or a general failure.
    options.args = {"-c",
                    "printf '%s %s %s %s\\r\\n' \"$(stty size)\" \"$TERM\" \"$WAYFARER_SEED\" "
                    "\"$(basename \"$PWD\")\"; printf 'Name: '; read x; "
                    "printf 'Hello %s \\342\\224\\200\\n' \"$x\"; exit 3"};
    options.directory = dir.path;
    options.connection = Connection::kLocalPty;
    options.lang = "C.UTF-8";
    ASSERT_TRUE(Spawn(proc, options));
    ASSERT_TRUE(WaitForText(proc, "Name: ", 5000)) << VtDump(proc.screen);
    // stty prints rows before columns. The options above set neither TERM nor the seed, so "xterm"
    // and "1" come from the harness. Only the last path component is compared, as the script
    // prints just that.
    EXPECT_EQ(VtRowText(proc.screen, 1),
              "25 80 xterm 1 " + dir.path.substr(dir.path.rfind('/') + 1));
    // A carriage return is enough here because the terminal turns it into the newline that ends
    // the shell's read. The pipe test below has to send "\n" itself.
    ASSERT_TRUE(Send(proc, "Bob\r"));
    ASSERT_TRUE(WaitForText(proc, "Hello Bob ─", 5000)) << VtDump(proc.screen);
    EXPECT_EQ(WaitForExit(proc, 5000), 3);
}

TEST(ProcessHarnessTest, PipesRunAsARemoteCall) {
    Process proc;
    SpawnOptions options;
    options.program = "/bin/sh";
    // No connection is set, so this also checks that the default is pipes: "no terminal" is
    // printed only if standard input is not a terminal. The octal bytes are C9 CD BB, a box top in
    // code page 437.
    options.args = {"-c",
                    "[ -t 0 ] || printf 'no terminal\\r\\n'; printf '\\311\\315\\273 Choice: '; "
                    "read x; echo \"got $x\"; echo oops >&2; exit 5"};
    ASSERT_TRUE(Spawn(proc, options));
    ASSERT_TRUE(WaitForText(proc, "Choice: ", 5000)) << VtDump(proc.screen);
    EXPECT_EQ(VtRowText(proc.screen, 1), "no terminal");
    EXPECT_EQ(VtRowText(proc.screen, 2), "╔═╗ Choice:");  // CP437 decoded
    ASSERT_TRUE(Send(proc, "Q\n"));
    EXPECT_TRUE(WaitForBytes(proc, "got Q", 5000));
    // The exit is awaited before the late Send, so that no reader is left on the pipe when it is
    // tried.
    EXPECT_EQ(WaitForExit(proc, 5000), 5);
    EXPECT_EQ(StderrText(proc), "oops\n");
    EXPECT_FALSE(Send(proc, "late"));  // nobody reads any more: no SIGPIPE, just false
}

TEST(ProcessHarnessTest, HangUpEndsTheCall) {
    for (Connection connection : {Connection::kLocalPty, Connection::kRemotePipes}) {
        Process proc;
        SpawnOptions options;
        options.program = "/bin/sh";
        // The script tells the two endings apart: if read merely meets end of input, it writes
        // "eof" and exits with 7; if a signal kills the shell, neither happens.
        options.args = {"-c", "printf ready; read x || echo eof >&2; exit 7"};
        options.connection = connection;
        ASSERT_TRUE(Spawn(proc, options));
        // Waiting for the prompt makes sure the shell is running its script before the line is
        // cut.
        ASSERT_TRUE(WaitForText(proc, "ready", 5000)) << VtDump(proc.screen);
        HangUp(proc);
        const int code = WaitForExit(proc, 5000);
        if (connection == Connection::kLocalPty) {
            EXPECT_EQ(code, 128 + 1);  // SIGHUP from the terminal going away
        } else {
            EXPECT_EQ(code, 7);
            EXPECT_EQ(StderrText(proc), "eof\n");
        }
    }
}

TEST(ProcessHarnessTest, WaitsEndOnTimeOutOrEndOfOutput) {
    using Clock = std::chrono::steady_clock;
    {
        Process proc;
        SpawnOptions options;
        options.program = "/bin/sh";
        options.args = {"-c", "echo bye"};
        ASSERT_TRUE(Spawn(proc, options));
        const auto start = Clock::now();
        EXPECT_FALSE(WaitForText(proc, "never shown", 10000));  // output ended: no full wait
        // The wait was allowed ten seconds, so returning within five proves that the end of output
        // cut it short.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(WaitForExit(proc, 5000), 0);
        // Pipes pass the newline through unchanged; a terminal would have added a carriage return.
        EXPECT_EQ(OutputBytes(proc), "bye\n");
    }
    {
        Process proc;
        SpawnOptions options;
        options.program = "/bin/sleep";
        options.args = {"30"};
        ASSERT_TRUE(Spawn(proc, options));
        const auto start = Clock::now();
        EXPECT_FALSE(WaitForText(proc, "x", 100));
        // The child would sleep for 30 seconds, so -1 marks the time-out, and the checks below
        // show that it was ended rather than waited for.
        EXPECT_EQ(WaitForExit(proc, 100), -1);  // killed after the time-out
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(proc.exited);
    }
}

TEST(DropFileTest, WritersPutTheCallerWhereReadersLook) {
    TempDir dir;
    DropInfo info;
    info.user_name = "Ann Smith";
    info.minutes = 45;
    info.node = 3;
    for (int kind = 1; kind <= 5; ++kind)
        WriteDropFile(dir.path, kind, info);

    const std::string dorinfo = ReadFile(JoinPath(dir.path, "DORINFO1.DEF"));
    // The user name is split at the blank into two lines. The line breaks around the searched text
    // make it match whole lines only.
    EXPECT_NE(dorinfo.find("\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nAnn\r\nSmith\r\n"),
              std::string::npos);
    EXPECT_TRUE(dorinfo.ends_with("\r\n1\r\n30\r\n45\r\n-1\r\n"));

    const std::string pcboard = ReadFile(JoinPath(dir.path, "PCBOARD.SYS"));
    // Fatal on a wrong size, because the fixed offsets below would otherwise read past the end.
    ASSERT_EQ(pcboard.size(), 128u);
    // The name field is 25 wide: 9 characters of name and 16 blanks.
    EXPECT_EQ(pcboard.substr(84, 25), "Ann Smith                ");
    EXPECT_EQ(pcboard.substr(18, 5), "38400");
    // Minutes and node are stored as raw byte values here, not as digits.
    EXPECT_EQ(pcboard[109], 45);
    EXPECT_EQ(pcboard[111], 3);

    const std::string door_sys = ReadFile(JoinPath(dir.path, "DOOR.SYS"));
    EXPECT_TRUE(door_sys.starts_with("COM1:\r\n38400\r\n8\r\n3\r\n"));
    EXPECT_NE(door_sys.find("\r\nAnn Smith\r\n"), std::string::npos);
    // The time left appears in seconds and in minutes: 45 * 60 = 2700.
    EXPECT_NE(door_sys.find("\r\n2700\r\n45\r\nGR\r\n"), std::string::npos);

    EXPECT_NE(ReadFile(JoinPath(dir.path, "CHAIN.TXT")).find("\r\n1\r\n1\r\n    2700.00\r\n"),
              std::string::npos);
    EXPECT_TRUE(ReadFile(JoinPath(dir.path, "DOOR32.SYS")).ends_with("\r\n45\r\n1\r\n3\r\n"));

    // The same two files are written again, so the writers must replace them: appended text would
    // leave "38400" at offset 18 of PCBOARD.SYS.
    info.local = true;
    WriteDorinfo(dir.path, info);
    WritePcboardSys(dir.path, info);
    EXPECT_NE(ReadFile(JoinPath(dir.path, "DORINFO1.DEF")).find("\r\nCOM0\r\n0 BAUD,N,8,1\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(JoinPath(dir.path, "PCBOARD.SYS")).substr(18, 5), "Local");
}

TEST(TempCwdTest, MakesFilesAndRestoresTheDirectory) {
    const std::string before = std::filesystem::current_path().string();
    // Kept outside the block because the path is checked again after the guard has gone.
    std::string inside;
    {
        // The second file lies two directories deep, so missing parents have to be created as
        // well.
        TempCwd cwd({{"GAME.CFG", "BBSNAME Test\r\n"}, {"TERRAIN1/USER/U1.2L1", "x"}});
        inside = cwd.dir.path;
        EXPECT_EQ(std::filesystem::current_path().string(), inside);
        EXPECT_EQ(ReadFile("GAME.CFG"), "BBSNAME Test\r\n");
        EXPECT_EQ(ReadFile("TERRAIN1/USER/U1.2L1"), "x");
    }
    // Leaving the block must both change back and delete the directory with its files.
    EXPECT_EQ(std::filesystem::current_path().string(), before);
    EXPECT_FALSE(PathExists(inside));
}

}  // namespace
