// What the harnesses that start a child program share: its environment and
// argv, the signal state it execs with, reading its output without blocking,
// and collecting or killing it. `Child` is any struct with `pid`, `exited` and
// `exit_code` (Process, SocketCall).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Closes `fd` if open and marks it closed (-1).
void CloseFd(int& fd);
// The exit code of a wait status: 128 + signal number when killed by one.
int ChildExitCode(int status);
// PATH, HOME, the sanitizer options of the test run, WAYFARER_SEED (unless
// `seed` is empty), `extra`, then `overrides` (replacing a variable of the
// same name; an empty value removes it), as "NAME=value" strings.
std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& seed,
                                          const EnvList& extra, const EnvList& overrides);
// argv / envp for execve: pointers into `strings`, ended by a null pointer.
std::vector<char*> ArgvPointers(std::vector<std::string>& strings);
// In a forked child before exec (async-signal-safe): every signal to its
// default action, none blocked.
void ResetSignalsForExec();

// Reads what is available on the non-blocking `fd`, handing each chunk to
// `take(std::string_view)`; sets `eof` at end of stream or on an error (a pty
// master reports EIO once the terminal's last user is gone).
template <typename Take>
void ReadAvailable(int fd, bool& eof, Take&& take) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            take(std::string_view(buffer, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        eof = true;
        return;
    }
}

// Collects the child's exit status if it has ended (waits for it with `block`).
template <typename Child>
void ReapChild(Child& child, bool block) {
    if (child.exited || child.pid <= 0) return;
    int status = 0;
    const pid_t r = waitpid(child.pid, &status, block ? 0 : WNOHANG);
    if (r == child.pid) {
        child.exited = true;
        child.exit_code = ChildExitCode(status);
    } else if (r < 0 && errno == ECHILD) {
        child.exited = true;
    }
}

// Kills the child's process group (it leads its own) and reaps it; the exit
// code is then -1.
template <typename Child>
void KillChild(Child& child) {
    if (child.pid <= 0 || child.exited) return;
    kill(-child.pid, SIGKILL);
    kill(child.pid, SIGKILL);
    ReapChild(child, true);
    child.exit_code = -1;
}
