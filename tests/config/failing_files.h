// System files for the error paths: one that cannot be opened, one whose
// reads fail, whoever runs the tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

// True when reading /proc/self/mem from offset 0 fails: a readable regular
// file whose reads fail, for the read-error paths.
inline bool ProcMemReadFails() {
    int fd = open("/proc/self/mem", O_RDONLY);
    if (fd < 0) return false;
    char byte;
    bool fails = read(fd, &byte, 1) < 0;
    close(fd);
    return fails;
}

// A path whose find-first succeeds but whose open fails, even for root; or
// "" when the system has none.
inline std::string UnopenableFile() {
    const char* path = "/proc/sys/vm/drop_caches";  // write-only
    if (access(path, F_OK) != 0) return "";
    int fd = open(path, O_RDONLY);
    if (fd >= 0) {
        close(fd);
        return "";
    }
    return path;
}
