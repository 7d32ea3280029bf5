// The game with its pauses counted instead of waited out, for scripted
// players that measure play time: each pause counts against the call's time
// as it would in a call, and its length is appended to the file named by
// WAYFARER_PAUSE_LOG (one line of milliseconds per pause). Linked with
// -Wl,--wrap on DoorSleep.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "door/door.h"

extern "C" void __wrap__Z9DoorSleepR11DoorSessioni(DoorSession& door, int ms) {
    if (!door.link.started) return;
    ms = std::max(ms, 0);
    DoorFlush(door);
    door.link.start_time -= std::chrono::milliseconds(ms);
    static const int log = [] {
        const char* name = std::getenv("WAYFARER_PAUSE_LOG");
        if (name == nullptr || *name == '\0') return -1;
        return open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }();
    if (log < 0) return;
    const std::string line = std::to_string(ms) + "\n";
    [[maybe_unused]] const ssize_t n = write(log, line.data(), line.size());
}
