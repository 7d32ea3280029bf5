#include <csignal>

#include "main/startup.h"

int main(int argc, char** argv) {
    // Past the file-size limit a write then fails with an error the game
    // reports; the signal's default action would end the door without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    return StartUp(argc, argv);
}
