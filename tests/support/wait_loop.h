// The waiting loops of the harnesses that talk to a child program: wait for a
// condition, or write all bytes, one poll step at a time until a deadline.
// The poll step blocks in poll() for at most the milliseconds it is given, so
// waiting costs no CPU.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

using WaitClock = std::chrono::steady_clock;

inline WaitClock::time_point DeadlineAfter(int timeout_ms) {
    return WaitClock::now() + std::chrono::milliseconds(timeout_ms);
}

// Whole milliseconds until `deadline`, 0 once it has passed.
inline int MillisecondsLeft(WaitClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaitClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Whether `bytes` stand in `text` at or after offset `from`.
inline bool FoundFrom(const std::string& text, std::string_view bytes, size_t from) {
    return from <= text.size() && text.find(bytes, from) != std::string::npos;
}

// True as soon as `done()` holds (checked first, so no wait when it already
// does). False when `still_open()` stops holding before it, or at time-out.
// In between, `poll_step(ms_left)` waits for and takes in what comes.
template <typename Done, typename StillOpen, typename PollStep>
bool WaitUntil(int timeout_ms, Done&& done, StillOpen&& still_open, PollStep&& poll_step) {
    const auto deadline = DeadlineAfter(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (!still_open()) return false;
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return false;
        poll_step(left);
    }
}

// Writes all of `bytes`: `write_some(data, size)` is one non-blocking write
// (bytes written, or -1 with errno). While the descriptor is full,
// `wait_writable(ms_left)` polls (taking in output meanwhile) and returns false
// to give up. False when `still_open()` fails before a write, on a write error
// or at time-out.
template <typename StillOpen, typename WriteSome, typename WaitWritable>
bool WriteAll(std::string_view bytes, int timeout_ms, StillOpen&& still_open,
              WriteSome&& write_some, WaitWritable&& wait_writable) {
    const auto deadline = DeadlineAfter(timeout_ms);
    while (!bytes.empty()) {
        if (!still_open()) return false;
        const ssize_t n = write_some(bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return false;
        if (!wait_writable(left)) return false;
    }
    return true;
}
