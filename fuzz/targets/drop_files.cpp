// The five drop files, each reader given the same bytes.
// Parts: the file.
#include <string>

#include "door/door.h"
#include "fuzz_support.h"

namespace {

constexpr const char* kNames[] = {"DORINFO1.DEF", "PCBOARD.SYS", "DOOR.SYS", "CHAIN.TXT",
                                  "DOOR32.SYS"};

void Seeds(SeedWriter& seeds) {
    for (const std::string& path : RepoFiles("tests/fixtures/dropfiles/*/*"))
        AddSeed(seeds, {RepoFile(path)});
}

void Run(const FuzzInput& input) {
    // All five names exist before the first reader runs, so the loop below needs no mapping from a
    // kind to its file name.
    for (const char* name : kNames)
        PutFile(name, input.Part(0));
    for (int kind = 1; kind <= 5; ++kind) {
        // A fresh session for each kind keeps values read by an earlier reader from satisfying
        // these checks.
        DoorSession door;
        door.link.local_fd = -1;
        if (!DoorReadDropFile(door, kind)) continue;
        const std::string& name = door.user_name;
        FUZZ_CHECK(!name.empty() && name.size() <= 50);
        FUZZ_CHECK(name.front() != ' ' && name.back() != ' ');
        // Plain char may be signed: without the cast, byte 0xE9 would be -23 and fail, while as
        // 233 it passes.
        for (char c : name)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        FUZZ_CHECK(door.minutes_allowed >= 0);
        FUZZ_CHECK(door.drop_kind == kind);
        FUZZ_CHECK(door.comm_handle >= -1);
    }
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
