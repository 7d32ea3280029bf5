#include <csignal>

#include "main/program_info.h"
#include "main/startup.h"

int main(int argc, char** argv) {
    // Answered before anything else: no terminal, file or signal is touched.
    switch (ProgramInfoRequest(argc, argv)) {
        case InfoRequest::kVersion:
            return PrintInfo(VersionText("wayfarer", kGameSummary));
        case InfoRequest::kHelp:
            return PrintInfo(GameHelpText());
        case InfoRequest::kNone:
            break;
    }
    // Past the file-size limit a write then fails with an error the game
    // reports; the signal's default action would end the door without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    return StartUp(argc, argv);
}
