// A door session whose caller is the other end of a socket pair.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "door/door.h"

struct DoorPeer {
    explicit DoorPeer(bool ansi = true, int minutes = 60) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            ADD_FAILURE() << "socketpair";
            return;
        }
        door_fd = fds[0];
        peer_fd = fds[1];
        DoorInit(door);
        door.ansi = ansi;
        door.minutes_allowed = static_cast<int16_t>(minutes);
        DoorAttach(door, door_fd, door_fd);
        door.link.local_fd = -1;
    }
    ~DoorPeer() {
        DoorShutdown(door);
        if (door_fd >= 0) close(door_fd);
        if (peer_fd >= 0) close(peer_fd);
    }
    DoorPeer(const DoorPeer&) = delete;
    DoorPeer& operator=(const DoorPeer&) = delete;

    // Types bytes as the caller.
    void Send(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = send(peer_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ADD_FAILURE() << "cannot send to the door";
                return;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Flushes the door and takes everything it sent so far.
    std::string Received() {
        DoorFlush(door);
        std::string out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = recv(peer_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                out.append(buffer, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return out;
            }
        }
    }

    // Starts the call over as DoorStart does for a DOOR32.SYS telnet socket
    // (comm type 2) on the door's end of the pair.
    bool StartTelnet(bool local = false, bool utf8_requested = false) {
        DoorShutdown(door);
        Received();  // the end of the constructor's session is not part of this call
        DoorInit(door);
        door.drop_kind = 5;
        door.comm_type = 2;
        door.comm_handle = door_fd;
        door.ansi = true;
        door.minutes_allowed = 60;
        door.connect_baud = local ? 0 : 38400;
        door.local = local;
        door.utf8_requested = utf8_requested;
        door.link.local_fd = -1;
        return DoorStart(door);
    }

    void HangUp() {
        close(peer_fd);
        peer_fd = -1;
    }

    DoorSession door;
    int door_fd = -1;
    int peer_fd = -1;
};

// Milliseconds spent in `f`.
template <typename F>
long long ElapsedMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}
