/*
 * Runs a program under test the way a caller would meet it, on a pseudo-terminal or on three
 * pipes, and writes the drop files and settings it starts from. Spawn prepares all strings before
 * forking and keeps the test's ends of the connection non-blocking in a Process. Send and the
 * WaitFor functions all go through PollOnce, which reads output and stderr and collects the exit
 * status whatever is being waited for, so the program is not left stuck on a full pipe. Output is
 * kept twice, as raw bytes and as a rendered screen. The drop file writers share DropInfo and
 * differ in layout.
 */
#include "process_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "child_process.h"
#include "wait_loop.h"

namespace {

// ReadAvailable loops until read reports EAGAIN, so a blocking descriptor would stall the test
// there. The old flags are read first and kept.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Ignores case and accepts both spellings, so "en_US.UTF-8" and "C.utf8" match. Works on its own
// copy of the string; the unsigned char parameter matters because tolower is undefined for
// negative values.
bool ContainsUtf8Name(std::string lang) {
    std::transform(lang.begin(), lang.end(), lang.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lang.find("utf-8") != std::string::npos || lang.find("utf8") != std::string::npos;
}

// LANG is passed on only when the options name one, and TERM only on a pty. options.env goes in as
// the overrides, so a test can replace or remove these two and the seed as well.
std::vector<std::string> BuildEnvironment(const SpawnOptions& options, const std::string& home) {
    EnvList extra;
    if (!options.lang.empty()) extra.emplace_back("LANG", options.lang);
    if (options.connection == Connection::kLocalPty) extra.emplace_back("TERM", "xterm");
    return ChildEnvironment(home, options.seed, extra, options.env);
}

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* directory, const char* program, char* const* argv,
                            char* const* envp) {
    // Ignored signals and the blocked mask survive execve, so without this the program would start
    // with whatever the test process had set.
    ResetSignalsForExec();
    // Closes every descriptor from 3 up, leaving the child just stdin, stdout and stderr. A pipe
    // end inherited from another Process would otherwise stay open here and hold back that pipe's
    // end of file.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    // An empty directory means staying in the test's current one.
    if (directory[0] != '\0' && chdir(directory) != 0) {
        static const char kMessage[] = "spawn: cannot enter the directory\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
        // would run and flush a second time. A test sees the failure as exit code 127, with the
        // message on the program's stderr or, on a pty, in its output.
        _exit(127);
    }
    // Returns only when it fails, so the lines below need no test of the result.
    execve(program, argv, envp);
    static const char kMessage[] = "spawn: cannot execute the program\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    _exit(127);
}

// The choice made in Spawn affects just the rendering; proc.output keeps the bytes as they came.
void FeedScreen(Process& proc, std::string_view bytes) {
    if (proc.utf8) {
        VtFeedUtf8(proc.screen, bytes);
    } else {
        VtFeed(proc.screen, bytes);
    }
}

// The caller's screen: every byte kept and rendered.
void ReadOutput(Process& proc) {
    ReadAvailable(proc.out_fd, proc.out_eof, [&](std::string_view bytes) {
        proc.output.append(bytes);
        FeedScreen(proc, bytes);
    });
}

// Stderr is only collected, never rendered. On a pty err_fd is not set, because the terminal
// carries stderr along with the output.
void ReadStderr(Process& proc) {
    ReadAvailable(proc.err_fd, proc.err_eof,
                  [&](std::string_view bytes) { proc.stderr_text.append(bytes); });
}

// The descriptor stays open after end of file, so the flag is needed too: polling an ended stream
// returns at once each time, and the wait would spin.
bool OutputOpen(const Process& proc) {
    return proc.out_fd >= 0 && !proc.out_eof;
}
bool StderrOpen(const Process& proc) {
    return proc.err_fd >= 0 && !proc.err_eof;
}

// One round of waiting: polls output, stderr, the process's end and (when
// `want_write`) room on the input, for at most `timeout_ms`. Returns the
// poll revents of the input descriptor.
short PollOnce(Process& proc, int timeout_ms, bool want_write) {
    // The array is filled without gaps and the indices remember where each descriptor went, -1
    // meaning it is not polled. Four slots cover output, stderr, pidfd and a separate input.
    pollfd fds[4];
    int n = 0;
    int out_i = -1, err_i = -1, pid_i = -1, in_i = -1;
    if (OutputOpen(proc)) {
        out_i = n;
        fds[n++] = {proc.out_fd, POLLIN, 0};
    }
    if (StderrOpen(proc)) {
        err_i = n;
        fds[n++] = {proc.err_fd, POLLIN, 0};
    }
    if (!proc.exited && proc.pidfd >= 0) {
        pid_i = n;
        fds[n++] = {proc.pidfd, POLLIN, 0};
    }
    if (want_write && proc.in_fd >= 0) {
        // On a pty, input and output are one descriptor, so POLLOUT joins the entry already there.
        // Once the output has ended there is no such entry and the input gets its own.
        if (proc.in_fd == proc.out_fd && out_i >= 0) {
            fds[out_i].events |= POLLOUT;
            in_i = out_i;
        } else {
            in_i = n;
            fds[n++] = {proc.in_fd, POLLOUT, 0};
        }
    }
    // With 5000 ms asked for, this round lasts at most 20, so a return does not mean that the
    // caller's time is up.
    if (!proc.exited && proc.pidfd < 0 && timeout_ms > 20) timeout_ms = 20;  // no pidfd: re-check
    // An interrupted poll also ends here: nothing is read and the input counts as not ready.
    if (poll(fds, n, timeout_ms) < 0) return 0;
    // A hang-up may come without POLLIN, and only the read that follows sets out_eof. POLLOUT must
    // not count, since on a pty it shares this entry.
    if (out_i >= 0 && (fds[out_i].revents & (POLLIN | POLLHUP | POLLERR))) ReadOutput(proc);
    if (err_i >= 0 && fds[err_i].revents != 0) ReadStderr(proc);
    // A pidfd turns readable when the process ends, so this non-blocking reap finds the status
    // waiting.
    if (pid_i >= 0 && fds[pid_i].revents != 0) ReapChild(proc, false);
    if (proc.pidfd < 0) ReapChild(proc, false);
    // On a pty these revents belong to the shared entry and may hold POLLIN too, so callers must
    // test single bits.
    return in_i >= 0 ? fds[in_i].revents : 0;
}

// Writes with SIGPIPE blocked, so a reader that has gone away gives EPIPE
// instead of ending the test program.
ssize_t WriteNoSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // Changes the mask of the calling thread alone, which is also the thread that a failed write
    // sends SIGPIPE to.
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    const ssize_t n = write(fd, data, size);
    const int saved = errno;
    // The failed write has left a SIGPIPE pending, which would strike as soon as the old mask is
    // back. sigtimedwait with a zero timeout takes it off without waiting.
    if (n < 0 && saved == EPIPE) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    // The calls after write may change errno, and the caller has to see the value write left.
    errno = saved;
    return n;
}

// The last line gets its line end too, and an empty string becomes a blank line, which keeps the
// later lines at their places in formats read by line number.
std::string Crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// Splits at the first space: "Jane van Doe" gives "Jane" and "van Doe", and a single name gives an
// empty second part.
std::pair<std::string, std::string> SplitName(const std::string& name) {
    const size_t space = name.find(' ');
    if (space == std::string::npos) return {name, ""};
    return {name.substr(0, space), name.substr(space + 1)};
}

std::string Num(int value) {
    return std::to_string(value);
}

}  // namespace

// The child is killed and reaped first, unless it has already ended. On a pty in_fd and out_fd are
// the same number, which must be closed only once: a second close could hit a descriptor opened
// since.
Process::~Process() {
    KillChild(*this);
    if (in_fd != out_fd) CloseFd(in_fd);
    in_fd = -1;
    CloseFd(out_fd);
    CloseFd(err_fd);
    CloseFd(pidfd);
}

bool Spawn(Process& proc, const SpawnOptions& options) {
    // The pid stays set after the program ends, so a Process serves for one successful Spawn.
    if (proc.pid > 0) {
        ADD_FAILURE() << "Spawn: this Process is already in use";
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute before the fork, because the child changes directory before execve and a
    // relative path would then point elsewhere. PATH is not searched.
    const std::string program = fs::absolute(options.program, ec).string();
    const std::string directory =
        options.directory.empty() ? "" : fs::absolute(options.directory, ec).string();
    // HOME becomes the directory the program runs in, so its value follows the test rather than
    // the user's own home.
    const std::string home = directory.empty() ? fs::current_path(ec).string() : directory;

    std::vector<std::string> arg_strings = {program};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings = BuildEnvironment(options, home);
    // Built before the fork, since the child must not allocate memory. The pointers lead into
    // arg_strings and env_strings, which must stay unchanged until the child has called execve.
    std::vector<char*> argv = ArgvPointers(arg_strings);
    std::vector<char*> envp = ArgvPointers(env_strings);

    proc.pty = options.connection == Connection::kLocalPty;
    // An explicit utf8_output wins. Otherwise LANG "en_US.UTF-8" gives true on a pty and false on
    // pipes.
    proc.utf8 = options.utf8_output.value_or(proc.pty && ContainsUtf8Name(options.lang));

    pid_t pid = -1;
    if (proc.pty) {
        // Set before the program starts, so the size it asks the terminal for is that of the
        // screen its output is rendered on.
        winsize size{};
        size.ws_row = kVtRows;
        size.ws_col = kVtColumns;
        int master = -1;
        // forkpty makes the child a session leader with the terminal as its stdin, stdout and
        // stderr. It therefore leads its own process group, as KillChild needs.
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) ExecChild(directory.c_str(), program.c_str(), argv.data(), envp.data());
        if (pid < 0) {
            ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
            return false;
        }
        // Keeps the master out of programs started later; a copy held there would keep the
        // terminal alive after HangUp closes this one.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        SetNonBlocking(master);
        proc.in_fd = proc.out_fd = master;
    } else {
        // The -1 entries let the failure path close all six with CloseFd, which passes over the
        // pipes not yet made.
        int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
        for (auto& p : pipes) {
            if (pipe2(p, O_CLOEXEC) != 0) {
                ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
                for (auto& q : pipes) {
                    for (int& fd : q)
                        CloseFd(fd);
                }
                return false;
            }
        }
        int* in_pipe = pipes[0];
        int* out_pipe = pipes[1];
        int* err_pipe = pipes[2];
        pid = fork();
        if (pid == 0) {
            setsid();  // no controlling terminal, its own process group
            // The copies made by dup2 do not carry close-on-exec, so they outlive execve while the
            // original pipe ends close.
            dup2(in_pipe[0], 0);
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            ExecChild(directory.c_str(), program.c_str(), argv.data(), envp.data());
        }
        // The test must drop the child's ends. While it held out_pipe[1] or err_pipe[1] itself,
        // reading would never reach end of file, and while it held in_pipe[0], writing to an ended
        // program would not give EPIPE.
        close(in_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        if (pid < 0) {
            close(in_pipe[1]);
            close(out_pipe[0]);
            close(err_pipe[0]);
            ADD_FAILURE() << "fork failed: " << std::strerror(errno);
            return false;
        }
        proc.in_fd = in_pipe[1];
        proc.out_fd = out_pipe[0];
        proc.err_fd = err_pipe[0];
        // Only the test's ends change; the program's ends of the pipes still block as usual. A
        // full input pipe gives EAGAIN, so Send can go on to read output instead of hanging.
        SetNonBlocking(proc.in_fd);
        SetNonBlocking(proc.out_fd);
        SetNonBlocking(proc.err_fd);
    }
    proc.pid = pid;
    // Lets poll wake when the process ends. If the call fails the value is -1 and PollOnce checks
    // with waitpid instead.
    proc.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (proc.pidfd >= 0) fcntl(proc.pidfd, F_SETFD, FD_CLOEXEC);
    // True says only that the fork worked; a program that could not be executed shows up later as
    // exit code 127.
    return true;
}

// Waiting for room also reads the output. A program blocked on its own full output would not get
// round to its input, and both sides would wait until the time-out.
bool Send(Process& proc, std::string_view bytes, int timeout_ms) {
    return WriteAll(
        bytes, timeout_ms, [&] { return proc.in_fd >= 0; },
        [&](const char* data, size_t size) { return WriteNoSigpipe(proc.in_fd, data, size); },
        [&](int left) {
            const short revents = PollOnce(proc, left, true);
            if (revents & (POLLERR | POLLNVAL)) return false;
            // Once the process has ended nobody will empty a full input, so trying again makes
            // sense only if this round showed room.
            return !proc.exited || (revents & POLLOUT) != 0;
        });
}

bool WaitForScreen(Process& proc, const std::function<bool(const VtScreen&)>& done,
                   int timeout_ms) {
    return WaitUntil(
        timeout_ms, [&] { return done(proc.screen); }, [&] { return OutputOpen(proc); },
        [&](int left) { PollOnce(proc, left, false); });
}

// Looks at the screen as rendered so far, where text can be overwritten by later output.
// WaitForBytes searches everything received instead, escape sequences included.
bool WaitForText(Process& proc, std::string_view text, int timeout_ms) {
    return WaitForScreen(
        proc, [&](const VtScreen& screen) { return VtContains(screen, text); }, timeout_ms);
}

// To wait for a repeat of the same bytes, note proc.output.size() before sending the keys and pass
// it as `from`.
bool WaitForBytes(Process& proc, std::string_view bytes, int timeout_ms, size_t from) {
    return WaitUntil(
        timeout_ms, [&] { return FoundFrom(proc.output, bytes, from); },
        [&] { return OutputOpen(proc); }, [&](int left) { PollOnce(proc, left, false); });
}

// Gives -1 for a process never started and for one killed here at the time-out. A program that
// died by a signal gives 128 plus its number, so 139 for SIGSEGV (11).
int WaitForExit(Process& proc, int timeout_ms) {
    if (proc.pid <= 0) return -1;
    // Waits for the process itself, not for its output to close, since a program may close its
    // output and run on. PollOnce keeps reading meanwhile.
    if (!WaitUntil(
            timeout_ms, [&] { return proc.exited; }, [] { return true; },
            [&](int left) { PollOnce(proc, left, false); })) {
        KillChild(proc);
        return -1;
    }
    // What the process wrote just before it ended.
    if (OutputOpen(proc)) ReadOutput(proc);
    // These last reads stop when nothing is available, so a grandchild that merely holds a pipe
    // open does not delay the return.
    if (StderrOpen(proc)) ReadStderr(proc);
    return proc.exit_code;
}

// Closing the pty master hangs up the terminal. On pipes the program gets end of file on its input
// and an error or SIGPIPE on its next output. Stderr stays open, so messages about the lost caller
// are still collected.
void HangUp(Process& proc) {
    if (proc.pty) {
        CloseFd(proc.out_fd);
        // Held the number just closed; kept, it could later name some other descriptor.
        proc.in_fd = -1;
    } else {
        CloseFd(proc.in_fd);
        CloseFd(proc.out_fd);
    }
    proc.out_eof = true;
}

// A pty has one descriptor for both directions, so its input cannot be closed alone and the output
// is given up as well. On pipes the output can still be read to its end.
void CloseInput(Process& proc) {
    if (proc.pty) {
        HangUp(proc);
    } else {
        CloseFd(proc.in_fd);
    }
}

const std::string& OutputBytes(const Process& proc) {
    return proc.output;
}
const std::string& StderrText(const Process& proc) {
    return proc.stderr_text;
}

// Drop files.

void WriteDorinfo(const std::string& dir, const DropInfo& info) {
    const auto [first, last] = SplitName(info.user_name);
    // A remote caller at 2400 gets "COM1" and "2400 BAUD,N,8,1", a local one "COM0" and "0
    // BAUD,N,8,1". A user name of one word leaves the last-name line blank.
    WriteFile(JoinPath(dir, "DORINFO1.DEF"),
              Crlf({"Test BBS", "Sam", "Porter", info.local ? "COM0" : "COM1",
                    (info.local ? "0" : Num(info.baud)) + " BAUD,N,8,1", "0", first, last,
                    "Testville", info.ansi ? "1" : "0", "30", Num(info.minutes), "-1"}));
}

// A binary record of fixed size, unlike the other drop files, so values go to byte offsets rather
// than lines.
void WritePcboardSys(const std::string& dir, const DropInfo& info) {
    // 14.x layout: a caller record with the values below patched in.
    static const uint8_t kTemplate[128] = {
        0x2d, 0x31, 0x20, 0x30, 0x20, 0x30, 0x20, 0x30, 0x20, 0x2d, 0x31, 0x59, 0x41, 0x35, 0x37,
        0x36, 0x30, 0x30, 0x33, 0x38, 0x34, 0x30, 0x30, 0x11, 0x00, 0x4a, 0x61, 0x6e, 0x65, 0x20,
        0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x53, 0x45, 0x43, 0x52, 0x45,
        0x54, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xfb, 0x04, 0xe2, 0xff, 0x32, 0x31, 0x3a, 0x31,
        0x35, 0x5a, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x4a, 0x61, 0x6e, 0x65, 0x20, 0x44,
        0x6f, 0x65, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
        0x20, 0x20, 0x20, 0x20, 0x3c, 0x00, 0x01, 0x30, 0x30, 0x3a, 0x30, 0x30, 0x20, 0x30, 0x20,
        0x30, 0x00, 0x00, 0x00, 0x00, 0x31, 0x20, 0x00,
    };
    // The length is passed explicitly because the record holds zero bytes, at which a plain C
    // string would end.
    std::string bytes(reinterpret_cast<const char*>(kTemplate), sizeof kTemplate);
    // Cuts or pads with spaces to exactly `width` bytes, so the record keeps its length and later
    // offsets hold. "Jane" in a field of 15 gets 11 spaces, which also wipe the template's old
    // text.
    auto put = [&](size_t offset, size_t width, const std::string& text) {
        std::string field = text.substr(0, width);
        field.resize(width, ' ');
        bytes.replace(offset, width, field);
    };
    put(9, 2, info.local ? " 0" : "-1");
    put(11, 1, info.ansi ? "Y" : "N");
    put(18, 5, info.local ? "Local" : Num(info.baud));
    put(25, 15, SplitName(info.user_name).first);
    put(84, 25, info.user_name);
    // Stored as 16 bits, low byte first: 300 minutes is 0x012C and becomes 0x2C, 0x01.
    const int16_t minutes = static_cast<int16_t>(info.minutes);
    bytes[109] = static_cast<char>(minutes & 0xFF);
    bytes[110] = static_cast<char>((minutes >> 8) & 0xFF);
    // The node has a single byte here, so it is held to 0 .. 254: 300 becomes 254 and -1 becomes
    // 0.
    bytes[111] = static_cast<char>(std::clamp(info.node, 0, 254));
    put(125, 1, info.local ? "0" : "1");
    WriteFile(JoinPath(dir, "PCBOARD.SYS"), bytes);
}

// Readers find values by line number, so the filler lines must all stay in place. The time left
// appears in seconds and then in minutes: 60 minutes gives "3600" and "60".
void WriteDoorSys(const std::string& dir, const DropInfo& info) {
    WriteFile(JoinPath(dir, "DOOR.SYS"), Crlf({info.local ? "COM0:" : "COM1:",
                                               info.local ? "0" : Num(info.baud),
                                               "8",
                                               Num(info.node),
                                               "57600",
                                               "Y",
                                               "N",
                                               "Y",
                                               "Y",
                                               info.user_name,
                                               "Testville",
                                               "555 555-0142",
                                               "555 555-0199",
                                               "SECRET",
                                               "30",
                                               "42",
                                               "05/13/24",
                                               Num(info.minutes * 60),
                                               Num(info.minutes),
                                               info.ansi ? "GR" : "NG",
                                               "24",
                                               "N",
                                               "1,2,3",
                                               "1",
                                               "12/31/25",
                                               "17",
                                               "Z",
                                               "3",
                                               "11",
                                               "0",
                                               "9999",
                                               "07/04/80",
                                               "C:\\BBS\\MAIN\\",
                                               "C:\\BBS\\GEN\\",
                                               "Sam Porter",
                                               info.user_name,
                                               "00:00",
                                               info.local ? "N" : "Y",
                                               "N",
                                               "Y",
                                               "7",
                                               "0",
                                               "05/13/24",
                                               "21:15",
                                               "19:02",
                                               "99",
                                               "0",
                                               "512",
                                               "2048",
                                               "Regular caller",
                                               "12",
                                               "85"}));
}

void WriteChainTxt(const std::string& dir, const DropInfo& info) {
    char seconds[32];
    // Seconds with two decimals, right-aligned in 11 columns: 60 minutes gives "3600.00" with four
    // spaces before it.
    std::snprintf(seconds, sizeof seconds, "%11.2f", info.minutes * 60.0);
    // A local session has "KB" where a remote one has its speed. The empty fourth entry is a line
    // of its own and must not be dropped.
    WriteFile(JoinPath(dir, "CHAIN.TXT"), Crlf({"17",
                                                info.user_name,
                                                info.user_name,
                                                "",
                                                "44",
                                                "F",
                                                "      0.00",
                                                "05/13/24",
                                                "80",
                                                "24",
                                                "30",
                                                "0",
                                                "0",
                                                info.ansi ? "1" : "0",
                                                info.local ? "0" : "1",
                                                seconds,
                                                "C:\\WWIV\\GFILES\\",
                                                "C:\\WWIV\\DATA\\",
                                                "240514.LOG",
                                                info.local ? "KB" : Num(info.baud),
                                                info.local ? "0" : "1",
                                                "Test BBS",
                                                "Sam Porter",
                                                "76500",
                                                "120",
                                                "512",
                                                "3",
                                                "2048",
                                                "11",
                                                "8N1",
                                                "57600",
                                                "0"}));
}

// The second and third lines tell the sessions apart: "0" and "0" when local, "-1" and the speed
// when remote. Time is in whole minutes.
void WriteDoor32Sys(const std::string& dir, const DropInfo& info) {
    WriteFile(JoinPath(dir, "DOOR32.SYS"),
              Crlf({"0", info.local ? "0" : "-1", info.local ? "0" : Num(info.baud), "TestBBS 1.0",
                    "17", info.user_name, info.user_name, "30", Num(info.minutes),
                    info.ansi ? "1" : "0", Num(info.node)}));
}

// An unknown kind writes nothing and marks the test as failed, but does not stop it.
void WriteDropFile(const std::string& dir, int kind, const DropInfo& info) {
    switch (kind) {
        case 1:
            WriteDorinfo(dir, info);
            break;
        case 2:
            WritePcboardSys(dir, info);
            break;
        case 3:
            WriteDoorSys(dir, info);
            break;
        case 4:
            WriteChainTxt(dir, info);
            break;
        case 5:
            WriteDoor32Sys(dir, info);
            break;
        default:
            ADD_FAILURE() << "no drop file of kind " << kind;
    }
}

// Changes one "KEY value" line of GAME.CFG and leaves the others as they are; a key not found is
// appended.
void SetConfigValue(const std::string& dir, const std::string& key, const std::string& value) {
    const std::string file = JoinPath(dir, "GAME.CFG");
    std::string text = ReadFile(file);
    const std::string line = key + " " + value + "\r\n";
    // The newline before and the space after make the whole key match: looking for "B" passes over
    // "AB 1" and "BC 1". Of several such lines the last is changed.
    const size_t at = text.rfind("\n" + key + " ");
    if (at == std::string::npos) {
        text += line;
    } else {
        // Starts past the newline that begins the match, which would otherwise be taken for the
        // line's end.
        const size_t end = text.find('\n', at + 1);
        // The old line goes together with its newline, as `line` brings its own. In "A 1\r\nB
        // 2\r\n" key B gives at = 4 and end = 9, so the 5 characters from 5 on are replaced.
        // Without a closing newline the rest of the text is.
        text.replace(at + 1, end == std::string::npos ? std::string::npos : end - at, line);
    }
    WriteFile(file, text);
}
