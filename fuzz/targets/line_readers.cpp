// The line readers of the scenario's text files, in any order over any
// bytes: lines stop at 255 characters and never hold a line end, number
// lines at 128, and every read takes at least one byte until the end.
// Parts: the file; which reader takes each next line (a byte each, modulo 5).
#include <unistd.h>

#include <string>

#include "door/text_file.h"
#include "fuzz_support.h"
#include "platform/dos_file.h"

namespace {

void Seeds(SeedWriter& seeds) {
    for (const std::string& path : RepoFiles("scenario/demo/*.STS"))
        AddSeed(seeds, {RepoFile(path), "\x05\x01\x02\x03\x04"});
    AddSeed(seeds, {RepoFile("scenario/demo/FIGHTER.MTX"), "\x03"});
    AddSeed(seeds, {"a\rb\r\nc\n\r\r\n" + std::string(300, 'x') + "\r", "\x05\x01\x02"});
}

// Where the next byte would be read.
int64_t Position(DosFile& file) {
    return lseek(file.fd, 0, SEEK_CUR) - static_cast<int64_t>(file.buffer_len - file.buffer_pos);
}

void Run(const FuzzInput& input) {
    const std::string_view bytes = input.Part(0);
    const std::string_view ops = input.Part(1);
    PutFile("LINES.TXT", bytes);
    DosFile file;
    FUZZ_CHECK(DosOpen(file, "LINES.TXT", DosShare::kReadDenyNone) == kDosOk);
    const auto size = static_cast<int64_t>(bytes.size());
    for (size_t step = 0; Position(file) < size; ++step) {
        FUZZ_CHECK(step <= bytes.size());
        const int64_t before = Position(file);
        uint16_t result = 0;
        std::string line;
        switch (ops.empty() ? step % 5 : static_cast<uint8_t>(ops[step % ops.size()]) % 5) {
            case 0:
                line = ReadTextLine(file, result);
                FUZZ_CHECK(line.size() <= 255);
                FUZZ_CHECK(line.find('\n') == std::string::npos);
                FUZZ_CHECK(line.find('\r') == std::string::npos);
                break;
            case 1:
                ReadCharLine(file, result);
                break;
            case 2:
                ReadIntLine(file, result, &line);
                FUZZ_CHECK(line.size() <= 128);
                break;
            case 3:
                ReadLongLine(file, result, &line);
                FUZZ_CHECK(line.size() <= 128);
                break;
            default:
                ReadRealLine(file, result, &line);
                FUZZ_CHECK(line.size() <= 128);
                break;
        }
        FUZZ_CHECK(result == kDosOk);
        FUZZ_CHECK(Position(file) > before);
    }
    DosClose(file);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
