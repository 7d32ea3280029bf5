/*
 * Builds the environment and argv of a program to exec, resets signal state in the forked child,
 * and folds a wait status into one number.
 */
#include "child_process.h"

#include <cstdlib>

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

int ChildExitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by SIGKILL (9) gives 137, the number a shell would show.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::vector<std::string> ChildEnvironment(const std::string& home, const std::string& seed,
                                          const EnvList& extra, const EnvList& overrides) {
    EnvList vars = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},
        {"HOME", home},
    };
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) vars.emplace_back(name, value);
    }
    if (!seed.empty()) vars.emplace_back("WAYFARER_SEED", seed);
    vars.insert(vars.end(), extra.begin(), extra.end());
    for (const auto& [name, value] : overrides) {
        // Every earlier entry of that name goes, repeats from `extra` included, so one override
        // leaves at most one value.
        std::erase_if(vars, [&](const auto& var) { return var.first == name; });
        if (!value.empty()) vars.emplace_back(name, value);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> ArgvPointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    // By reference: a pointer into a copy would dangle. `strings` must stay unchanged while the
    // pointers are used.
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void ResetSignalsForExec() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP refuse a new action; the ignored result lets the loop pass over them.
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
