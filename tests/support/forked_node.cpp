/*
 * Forks a copy of the test process that plays the game on one end of a socket pair while the test
 * types and reads on the other. The string its run returns comes back over a separate pipe, so it
 * never mixes with game output. The test's waits are loops: drain both descriptors, look for the
 * wanted text or the node's end, check the deadline, then poll for up to 20 ms. A descriptor of -1
 * is closed; once `exited` is set, the pid is reaped and must not be signalled again.
 */
#include "forked_node.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "door/door.h"
#include "sent_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

// The test's ends of every node's connection and result pipe: a node
// forked later must not keep them open, or a hang-up would never reach
// the node it was meant for.
std::vector<int>& TestSideFds() {
    static std::vector<int> fds;
    return fds;
}

void CloseTestSide(int& fd) {
    if (fd < 0) return;
    auto& fds = TestSideFds();
    // Off the list before the close: the system may reuse the number, and a later child would then
    // close a descriptor that isn't a node's.
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
    close(fd);
    fd = -1;
}

// Reads what is there on both of the node's descriptors.
void ReadNode(ForkedNode& node) {
    char buffer[65536];
    while (node.caller_fd >= 0) {
        // The socket itself stays blocking, so that SendNodeKeys can wait for room; MSG_DONTWAIT
        // affects this call alone.
        const ssize_t n = recv(node.caller_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            node.output.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // EAGAIN just means nothing more for now. End of stream or any other error closes the
            // descriptor, which is how the wait loops learn that the node is gone.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseTestSide(node.caller_fd);
            break;
        }
    }
    while (node.result_fd >= 0) {
        const ssize_t n = read(node.result_fd, buffer, sizeof buffer);
        if (n > 0) {
            node.result.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) CloseTestSide(node.result_fd);
            break;
        }
    }
}

void Reap(ForkedNode& node, bool block) {
    if (node.exited || node.pid <= 0) return;
    int status = 0;
    if (waitpid(node.pid, &status, block ? 0 : WNOHANG) == node.pid) {
        node.exited = true;
        node.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}

// Waits up to `ms` for output, a result or the node's end.
void PollNode(ForkedNode& node, int ms) {
    pollfd fds[2];
    nfds_t count = 0;
    if (node.caller_fd >= 0) fds[count++] = {node.caller_fd, POLLIN, 0};
    if (node.result_fd >= 0) fds[count++] = {node.result_fd, POLLIN, 0};
    if (count == 0) {
        // With both descriptors closed the process may still be running; the sleep keeps
        // FinishNode from spinning until it can be reaped.
        usleep(static_cast<useconds_t>(ms) * 1000);
        return;
    }
    poll(fds, count, ms);
}

}  // namespace

ForkedNode::~ForkedNode() {
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        Reap(*this, true);
    }
    CloseTestSide(caller_fd);
    CloseTestSide(result_fd);
}

bool StartNode(ForkedNode& node, std::string_view user_name,
               const std::function<std::string(Game&)>& run, int start_fd) {
    int pair[2];
    int result[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ADD_FAILURE() << "socketpair";
        return false;
    }
    if (pipe2(result, O_CLOEXEC) != 0) {
        close(pair[0]);
        close(pair[1]);
        ADD_FAILURE() << "pipe";
        return false;
    }
    const std::string name(user_name);
    node.pid = fork();
    if (node.pid < 0) {
        ADD_FAILURE() << "fork";
        return false;
    }
    if (node.pid == 0) {
        close(pair[1]);
        close(result[0]);
        // This node's own test ends are not on the list yet, hence the two closes above.
        for (const int fd : TestSideFds())
            close(fd);
        // Writing after the caller has hung up then returns an error instead of killing the node
        // by signal.
        signal(SIGPIPE, SIG_IGN);
        if (start_fd >= 0) {
            pollfd pfd{start_fd, POLLIN, 0};
            // Polling does not consume the byte, so one byte releases every node that waits on the
            // same pipe.
            while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
            }
        }
        auto game = std::make_unique<Game>();
        game->rng.seed(1);
        game->fixed_seed = true;
        DoorInit(game->door);
        game->door.user_name = name;
        game->door.minutes_allowed = 60;
        game->door.node = 1;
        DoorAttach(game->door, pair[0], pair[0]);
        game->door.ansi = true;
        game->door.link.local_fd = -1;
        const std::string outcome = run(*game);
        DoorFlush(game->door);
        WriteAllBlocking(result[1], outcome);
        // Unlike exit(), this skips the exit handlers and the unflushed stdio buffers that the
        // fork copied from the test process.
        _exit(0);
    }
    // If the test kept the child's ends open, it would never see end of stream when the node ends.
    close(pair[0]);
    close(result[1]);
    node.caller_fd = pair[1];
    node.result_fd = result[0];
    fcntl(node.result_fd, F_SETFL, O_NONBLOCK);
    TestSideFds().push_back(node.caller_fd);
    TestSideFds().push_back(node.result_fd);
    return true;
}

void SendNodeKeys(ForkedNode& node, std::string_view keys) {
    while (!keys.empty() && node.caller_fd >= 0) {
        // MSG_NOSIGNAL turns a vanished node into an error here, not a SIGPIPE that ends the test
        // process. A send may take part of the keys; the loop sends the rest.
        const ssize_t n = send(node.caller_fd, keys.data(), keys.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ADD_FAILURE() << "cannot type to the node";
            return;
        }
        keys.remove_prefix(static_cast<size_t>(n));
    }
}

bool WaitForNodeOutput(ForkedNode& node, std::string_view text, int timeout_ms, size_t from) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        ReadNode(node);
        if (node.output.size() >= from && node.output.find(text, from) != std::string::npos) {
            return true;
        }
        // Checked after the search, so text sent just before the node closed its end still counts.
        if (node.caller_fd < 0 || Clock::now() >= deadline) return false;
        PollNode(node, 20);
    }
}

void HangUpNode(ForkedNode& node) {
    // Bytes that have already arrived are saved first, as nothing can be read after the close.
    ReadNode(node);
    CloseTestSide(node.caller_fd);
}

void KillNode(ForkedNode& node) {
    if (node.pid <= 0 || node.exited) return;
    kill(node.pid, SIGKILL);
    Reap(node, true);
    // What the node sent before it died is still in the kernel's buffers and can be read after the
    // reap.
    ReadNode(node);
}

std::string FinishNode(ForkedNode& node, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        ReadNode(node);
        Reap(node, false);
        if (node.exited && node.result_fd < 0) break;
        if (node.exited) {
            // The node may have written its result and exited between the read and the reap above;
            // this picks up those last bytes.
            ReadNode(node);
            break;
        }
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "node " << node.pid << " did not end";
            kill(node.pid, SIGKILL);
            Reap(node, true);
            break;
        }
        PollNode(node, 20);
    }
    ReadNode(node);
    return node.result;
}
