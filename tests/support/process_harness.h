// End-to-end runs: the built program (or any program) in a game directory,
// under a pseudo-terminal (a local call in the SysOp's terminal) or on pipes
// (a remote call, the way a BBS runs a stdio door), with its screen rendered
// through libvterm.
//
//   TempDir dir;
//   CopyTree(JoinPath(WF_FIXTURE_DIR, "small"), dir.path);
//   WriteDropFile(dir.path, 1, DropInfo{});
//   Process game;
//   ASSERT_TRUE(Spawn(game, {.directory = dir.path, .connection = Connection::kRemotePipes}));
//   ASSERT_TRUE(WaitForText(game, "Choice: ", 5000)) << VtDump(game.screen);
//   Send(game, "Q");
//   EXPECT_EQ(WaitForExit(game, 5000), 0) << StderrText(game);
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "vt_screen.h"

enum class Connection {
    kLocalPty,     // stdin, stdout and stderr on a pty, 80 x 25, TERM=xterm
    kRemotePipes,  // stdin and stdout pipes, stderr its own pipe; no terminal
};

struct SpawnOptions {
    std::string program = WF_PROGRAM;
    std::vector<std::string> args;  // argv[1..]
    std::string directory;          // working directory; "" = the test's own
    Connection connection = Connection::kRemotePipes;
    // The environment is built from scratch: PATH, HOME (= directory), the
    // sanitizer options of the test run, WAYFARER_SEED, LANG (if not empty),
    // TERM=xterm on a pty, then `env` (which may override any of them; an
    // empty value removes the variable).
    std::string seed = "1";
    std::string lang;
    std::vector<std::pair<std::string, std::string>> env;
    // How to decode the output for the screen: UTF-8 or CP437. Unset: UTF-8
    // on a pty whose LANG names UTF-8, CP437 otherwise.
    std::optional<bool> utf8_output;
};

struct Process {
    Process() = default;
    ~Process();  // kills the process group if still running, closes everything
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid = -1;
    int pidfd = -1;   // readable when the process has ended
    int in_fd = -1;   // the caller's keys (pty master, or stdin pipe)
    int out_fd = -1;  // the caller's screen (pty master, or stdout pipe)
    int err_fd = -1;  // stderr pipe (pipes only)
    bool pty = false;
    bool utf8 = false;
    bool out_eof = false;
    bool err_eof = false;
    bool exited = false;
    int exit_code = -1;

    VtScreen screen;
    std::string output;  // every byte received on the caller's screen
    std::string stderr_text;
};

// Starts the program; false (and a test failure) when it cannot be started.
bool Spawn(Process& proc, const SpawnOptions& options);
// Types `bytes` as the caller, reading output meanwhile; false when they
// could not all be written within `timeout_ms` (e.g. the process ended).
bool Send(Process& proc, std::string_view bytes, int timeout_ms = 5000);
// Reads output until `text` (UTF-8) is on the rendered screen. False on
// time-out or when the output ended without it.
bool WaitForText(Process& proc, std::string_view text, int timeout_ms);
// Reads output until `done(screen)` holds; false on time-out or end of output.
bool WaitForScreen(Process& proc, const std::function<bool(const VtScreen&)>& done, int timeout_ms);
// Reads output until the raw bytes `bytes` arrive at or after offset `from`
// of `proc.output` (take `proc.output.size()` before a step to see only new output).
bool WaitForBytes(Process& proc, std::string_view bytes, int timeout_ms, size_t from = 0);
// Waits for the process to end, collecting its output: the exit code (128 +
// signal number when killed by a signal), or -1 on time-out, after which the
// process group is killed.
int WaitForExit(Process& proc, int timeout_ms);
// Carrier loss: closes the caller's side (pty master, or stdin and stdout
// pipes). Stderr is still collected. The screen stays as last rendered.
void HangUp(Process& proc);
// End of input only (pipes: stdin closed; pty: an end-of-file is not
// possible in raw mode, so this is HangUp).
void CloseInput(Process& proc);
const std::string& OutputBytes(const Process& proc);
const std::string& StderrText(const Process& proc);

// Drop files for a caller, written with CR LF line ends into `dir`.
struct DropInfo {
    std::string user_name = "Jane Doe";  // first word = first name, rest = last name
    int minutes = 60;
    bool ansi = true;
    bool local = false;
    int node = 1;
    int baud = 38400;  // remote connect rate; local calls write 0 / "Local" / "KB"
};

void WriteDorinfo(const std::string& dir, const DropInfo& info);     // DORINFO1.DEF
void WritePcboardSys(const std::string& dir, const DropInfo& info);  // PCBOARD.SYS, 128 bytes
void WriteDoorSys(const std::string& dir, const DropInfo& info);     // DOOR.SYS, 52 lines
void WriteChainTxt(const std::string& dir, const DropInfo& info);    // CHAIN.TXT
void WriteDoor32Sys(const std::string& dir, const DropInfo& info);   // DOOR32.SYS, type 0
// Sets `key` in dir/GAME.CFG to `value` (the line replaced, or added).
void SetConfigValue(const std::string& dir, const std::string& key, const std::string& value);

// Kind 1 DORINFO1.DEF, 2 PCBOARD.SYS, 3 DOOR.SYS, 4 CHAIN.TXT, 5 DOOR32.SYS.
void WriteDropFile(const std::string& dir, int kind, const DropInfo& info);
