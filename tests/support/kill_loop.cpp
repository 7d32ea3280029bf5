/*
 * Kills a writing node again and again at random moments and runs a check after each kill. Each
 * round forks a node that calls `write` in a loop, waits for its ready byte, sleeps a random time,
 * stops it, inspects its open files through /proc, then kills it. Nodes count their calls in
 * memory shared across the fork, which outlives them, so the test can tell whether a kill fell
 * inside a write. An optional neighbour node writes beside all the rounds until a flag stops it.
 * The first failure ends the rounds.
 */
#include "kill_loop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "door/door.h"
#include "sent_bytes.h"

namespace {

// Counters the nodes share with the test: mapped before the fork.
struct Shared {
    // `started` and `finished` belong to the current round and are zeroed before each fork;
    // `neighbour_finished` runs on over all rounds.
    std::atomic<long> started{0};
    std::atomic<long> finished{0};
    std::atomic<long> neighbour_finished{0};
    std::atomic<bool> stop{false};
};

// The body of a forked node; never returns.
[[noreturn]] void RunNode(const std::string& dir, std::string_view user_name, std::string_view keys,
                          const std::function<void(Game&)>& start,
                          const std::function<void(Game&, long)>& write, long first,
                          std::atomic<long>* started, std::atomic<long>* finished,
                          std::atomic<bool>* stop, int ready_fd) {
    if (chdir(dir.c_str()) != 0) _exit(2);
    signal(SIGPIPE, SIG_IGN);
    auto game = std::make_unique<Game>();
    ConnectNodeGame(*game, user_name, keys);
    if (start) start(*game);
    bool told = false;
    for (long i = first;; ++i) {
        if (stop != nullptr && stop->load()) break;
        // Stored before the write, and `finished` after it, so the two differ just while a write
        // is under way. With `first` 700, the third call has i = 702: `started` becomes 3 while
        // `finished` is still 2.
        if (started != nullptr) started->store(i - first + 1);
        if (!told && ready_fd >= 0) {
            // Sent once setup is over and the first write is counted, so the random delay falls
            // among writes and not in the start-up.
            WriteAllBlocking(ready_fd, "r");
            told = true;
        }
        write(*game, i);
        finished->store(i - first + 1);
    }
    DoorFlush(game->door);
    _exit(0);
}

void WaitReadable(int fd, int timeout_ms) {
    pollfd pfd{fd, POLLIN, 0};
    while (poll(&pfd, 1, timeout_ms) < 0 && errno == EINTR) {
    }
}

// True when the stopped process `pid` holds a file named `names` (or a
// temporary file of one) open for writing.
bool HoldsOpenForWriting(pid_t pid, const std::vector<std::string>& names) {
    const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fd_dir.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        const ssize_t n =
            readlink((fd_dir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<size_t>(n));
        // A target without a slash, such as "pipe:[123]", gives npos, and npos + 1 is 0: the whole
        // string is kept.
        const std::string leaf = path.substr(path.rfind('/') + 1);
        bool named = false;
        // For the name "a.dat" this accepts "a.dat" and any leaf that begins with ".a.dat.", such
        // as ".a.dat.x1".
        for (const std::string& name : names)
            named = named || leaf == name || leaf.rfind("." + name + ".", 0) == 0;
        if (!named) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        std::string key;
        while (info >> key) {
            if (key != "flags:") continue;
            std::string octal;
            info >> octal;
            // The low two bits are the access mode: 0 is read-only, 1 write-only, 2 read-write. So
            // 0100002 gives 2 and counts, 0100000 gives 0 and does not.
            if ((std::stoul(octal, nullptr, 8) & 3) != 0) found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

void ConnectNodeGame(Game& game, std::string_view user_name, std::string_view keys) {
    game.rng.seed(1);
    game.fixed_seed = true;
    DoorInit(game.door);
    game.door.user_name = std::string(user_name);
    game.door.minutes_allowed = 60;
    game.door.node = 1;
    game.door.drop_kind = 1;
    int fds[2];
    // A failure here ends the calling process with code 3.
    if (pipe2(fds, O_CLOEXEC) != 0) _exit(3);
    // The keys are in the pipe before the first is read: at most what it holds.
    std::string typed;
    // Whole repeats only: 7 keys are typed 8571 times, 59997 bytes. More than 60000 keys at once
    // would type nothing.
    while (!keys.empty() && typed.size() + keys.size() <= 60000)
        typed += keys;
    WriteAllBlocking(fds[1], typed);
    // With the write end closed, the game reads end of stream once the keys are used up.
    close(fds[1]);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    DoorAttach(game.door, fds[0], out);
    game.door.ansi = true;
    game.door.link.local_fd = -1;
}

void DisconnectNodeGame(Game& game) {
    DoorFlush(game.door);
    for (int* fd : {&game.door.link.in_fd, &game.door.link.out_fd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    game.door.link.started = false;
}

KillLoopResult RunKillLoop(const std::string& dir, const KillLoop& loop) {
    KillLoopResult result;
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        result.failure = "mmap failed";
        return result;
    }
    // Built in place in the mapping, so it is destroyed by hand before munmap.
    Shared* shared = new (memory) Shared();
    // The seed repeats the same first indices and delays; where in a write the kill lands still
    // depends on scheduling.
    std::mt19937 rng(loop.seed);

    pid_t neighbour = -1;
    if (loop.neighbour) {
        neighbour = fork();
        if (neighbour == 0) {
            RunNode(dir, loop.neighbour_name, "", loop.neighbour_start, loop.neighbour, 0, nullptr,
                    &shared->neighbour_finished, &shared->stop, -1);
        }
    }

    for (int round = 0; round < loop.kills && result.failure.empty(); ++round) {
        if (loop.before_round) loop.before_round();
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            result.failure = "pipe failed";
            break;
        }
        shared->started.store(0);
        shared->finished.store(0);
        const long first = std::uniform_int_distribution<long>(0, 1000)(rng);
        const pid_t node = fork();
        if (node == 0) {
            close(ready[0]);
            RunNode(dir, loop.user_name, loop.keys, loop.start, loop.write, first, &shared->started,
                    &shared->finished, nullptr, ready[1]);
        }
        // With this end closed, a node that dies during start-up hangs up the pipe and ends the
        // wait below early.
        close(ready[1]);
        WaitReadable(ready[0], 10000);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<int>(0, loop.max_delay_us)(rng)));
        // Stopped first, so that what it holds open is what it is killed with.
        kill(node, SIGSTOP);
        siginfo_t stopped{};
        // WNOWAIT leaves the status in place for ExitStatus to collect. WEXITED ends the wait if
        // the node exited before the stop reached it.
        while (waitid(P_PID, static_cast<id_t>(node), &stopped, WSTOPPED | WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        if (stopped.si_code == CLD_STOPPED && HoldsOpenForWriting(node, loop.written))
            ++result.file_open;
        kill(node, SIGKILL);
        const int status = ExitStatus(node);
        if (!WIFSIGNALED(status)) {
            // This is the raw wait status: a node that left with _exit(2) shows as 512.
            result.failure =
                "the node ended by itself before the kill (status " + std::to_string(status) + ")";
            break;
        }
        ++result.kills;
        if (shared->started.load() > shared->finished.load()) ++result.inside_write;
        result.writes += shared->finished.load();
        const std::string problem = loop.check();
        if (!problem.empty())
            result.failure = "after kill " + std::to_string(result.kills) + ": " + problem;
    }

    if (neighbour > 0) {
        // The neighbour reads the flag between writes, so it finishes the write it is in and
        // flushes before it exits.
        shared->stop.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(neighbour, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (done != neighbour) {
            kill(neighbour, SIGKILL);
            ExitStatus(neighbour);
            // An earlier failure from the rounds is kept, as it came first.
            if (result.failure.empty()) result.failure = "the neighbour node did not stop";
        }
        // Read after the neighbour has been reaped, so the count is final.
        result.neighbour_writes = shared->neighbour_finished.load();
    }
    shared->~Shared();
    munmap(memory, sizeof(Shared));
    return result;
}
