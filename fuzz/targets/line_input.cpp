// What a caller types: keys, lines and yes/no answers, with escape
// sequences, control bytes and telnet commands among them. A line holds
// printable characters only (printable ASCII, and on a UTF-8 link the CP437
// codes above 0x7F that typed characters became), never more than asked for.
// Parts: the keys; what is asked for each (a byte each); a byte of options (telnet,
// UTF-8).
#include <string>

#include "door/door.h"
#include "fuzz_support.h"

namespace {

void Seeds(SeedWriter& seeds) {
    AddSeed(seeds, {"Ayla\r\nY\x1b[A\x1b[5~n\x7f\x08x||y\r", "\x00\x01\x02\x10", "\x01"});
    AddSeed(seeds, {"\xff\xfb\x01\xff\xfd\x03name\xff\xff\r\x00y", "\x00\x02\x01", "\x02"});
    AddSeed(seeds, {"\x1bOA\x1b[[A\x1b[1;5C\r\x1b", "\x01\x01\x00", ""});
    AddSeed(seeds, {"Zo\xc3\xab \xce\xa9\xc3\r\xe2\x82\xac\xe2\x94\r", "\x00\x00", "\x02"});
}

void Run(const FuzzInput& input) {
    const std::string_view ops = input.Part(1);
    const std::string_view options = input.Part(2);
    const uint8_t flags = options.empty() ? 0 : static_cast<uint8_t>(options[0]);
    GameHandle game = NewGame();
    Game& g = *game;
    const bool utf8 = (flags & 2) != 0;
    StartCall(g, input.Part(0), {.telnet = (flags & 1) != 0, .utf8 = utf8});
    for (size_t step = 0; !DoorMustExit(g.door); ++step) {
        FUZZ_CHECK(step <= input.Part(0).size());
        const uint8_t op = ops.empty() ? static_cast<uint8_t>(step) : ops[step % ops.size()];
        switch (op % 3) {
            case 0: {
                const int max = op / 3 % 60;
                const bool upper = (op & 0x40) != 0;
                const bool mask = (op & 0x80) != 0;
                const std::string line = DoorReadLine(g.door, max, upper, mask);
                FUZZ_CHECK(line.size() <= static_cast<size_t>(max <= 0 ? 255 : max));
                for (char c : line) {
                    const auto code = static_cast<unsigned char>(c);
                    FUZZ_CHECK((code >= 0x20 && code <= 0x7E) || (utf8 && code >= 0x80));
                    if (upper) FUZZ_CHECK(c < 'a' || c > 'z');
                }
                if (!mask) FUZZ_CHECK(line.find("||") == std::string::npos);
                break;
            }
            case 1:
                DoorReadKey(g.door);
                break;
            default:
                DoorAskYesNo(g.door, "Sure", (op & 4) != 0 ? 'Y' : 'N');
                break;
        }
    }
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
