// Makes a scenario directory current for a tool's run of the game's readers,
// and the old one current again afterwards.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

struct ScopedDirectory {
    explicit ScopedDirectory(const std::string& directory) {
        char* here = getcwd(nullptr, 0);
        if (here != nullptr) {
            old = here;
            free(here);
        }
        entered = chdir(directory.c_str()) == 0;
        if (!entered) error = std::strerror(errno);
    }
    ~ScopedDirectory() {
        if (entered && !old.empty() && chdir(old.c_str()) != 0) {
            // The old directory is gone: nothing to return to.
        }
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

    std::string old;
    bool entered = false;
    std::string error;  // why the directory could not be entered
};
