/*
 * Runs operations on a Game inside the test process, with the caller played at the other end of a
 * socket pair. A reader thread keeps emptying that end into `pending`, so an operation with much
 * output does not block on a full socket. RunOperation works in the test's own thread under a
 * watchdog; Render and SentBytes then move `pending` into `sent`. `mutex` guards `pending`, which
 * both threads fill.
 */
#include "screen_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>

namespace {

// Reads what is available on `fd` into `out` without blocking; false at end
// of stream or on an error.
bool DrainAvailable(int fd, std::string& out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // True means the socket is empty for now; a recv of 0, the end of the stream, gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void ReaderLoop(ScreenSession* session) {
    pollfd fds[2] = {{session->test_fd, POLLIN, 0}, {session->wake_pipe[0], POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents != 0) {
            // Locked only after poll has returned, because holding the mutex while waiting would
            // shut Collect out. Receiving and appending under one lock also keeps the bytes in
            // order.
            std::lock_guard<std::mutex> lock(session->mutex);
            if (!DrainAvailable(session->test_fd, session->pending)) return;
        }
    }
}

void Collect(ScreenSession& session) {
    DoorFlush(session.game.door);
    std::lock_guard<std::mutex> lock(session.mutex);
    // The operation has returned and the door is flushed, so whatever is not
    // yet read is already in the socket.
    DrainAvailable(session.test_fd, session.pending);
    session.sent += session.pending;
    session.pending.clear();
}

}  // namespace

ScreenSession::ScreenSession() {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0 ||
        pipe2(wake_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot create the caller's connection";
        return;
    }
    game_fd = fds[0];
    test_fd = fds[1];

    game.rng.seed(1);
    game.fixed_seed = true;
    game.door.user_name = "Test Caller";
    game.door.minutes_allowed = 60;
    game.door.node = 1;
    game.door.local = false;
    DoorAttach(game.door, game_fd, game_fd);
    game.door.ansi = true;
    game.door.link.local_fd = -1;

    // Started last, since the thread reads test_fd and wake_pipe at once.
    reader = std::thread(ReaderLoop, this);
}

ScreenSession::~ScreenSession() {
    if (reader.joinable()) {
        const char byte = 0;
        if (write(wake_pipe[1], &byte, 1) != 1) ADD_FAILURE() << "cannot stop the reader";
        // The reader must be gone before the descriptors it polls are closed.
        reader.join();
    }
    for (int fd : {game_fd, test_fd, wake_pipe[0], wake_pipe[1]}) {
        if (fd >= 0) close(fd);
    }
}

void SendKeys(ScreenSession& session, std::string_view keys) {
    while (!keys.empty()) {
        const ssize_t n =
            send(session.test_fd, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            keys.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{session.test_fd, POLLOUT, 0};
            if (poll(&pfd, 1, 5000) > 0) continue;
        }
        ADD_FAILURE() << "cannot send keys (the door does not read them)";
        return;
    }
}

void HangUp(ScreenSession& session) {
    // Closes one direction only: the door finds end of input after the keys already sent, while
    // its output can still be read.
    shutdown(session.test_fd, SHUT_WR);
}

bool RunOperation(ScreenSession& session, const std::function<void(Game&)>& operation,
                  int timeout_ms) {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool timed_out = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Testing `done` covers an operation that finishes before this wait begins, and spurious
        // wake-ups.
        if (!done_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return done; })) {
            timed_out = true;
            // The operation is not interrupted; it must return by itself once it finds the caller
            // gone.
            HangUp(session);
        }
    });
    operation(session.game);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    done_cv.notify_one();
    watchdog.join();
    return !timed_out;
}

const VtScreen& Render(ScreenSession& session) {
    Collect(session);
    // Feeds only what is new: with 500 of 800 bytes rendered, the last 300.
    VtFeed(session.screen, std::string_view(session.sent).substr(session.rendered));
    session.rendered = session.sent.size();
    return session.screen;
}

const std::string& SentBytes(ScreenSession& session) {
    Collect(session);
    return session.sent;
}
