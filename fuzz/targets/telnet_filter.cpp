// The telnet filter between the caller's socket and the game: negotiations
// taken out and answered a bounded number of times in each direction (an
// option the kit does not use once), IAC IAC as one 0xFF, the same however
// the bytes are split into reads, and so is a UTF-8 caller's typing turned
// into CP437; and the output side, 0xFF doubled on telnet and UTF-8 that is
// always valid.
// Parts: the bytes from the caller; the sizes of the reads they come in.
#include <string>

#include "door/cp437.h"
#include "door/door_link.h"
#include "door/telnet.h"
#include "fuzz_support.h"

namespace {

void Seeds(SeedWriter& seeds) {
    AddSeed(seeds,
            {"\xff\xfb\x01\xff\xfd\x01\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0x\xff\xffy", "\x03"});
    AddSeed(seeds, {"\xff\xfb\x03\xff\xfd\x03\xff\xfe\x01\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01"
                    "\xff\xfc\x03\xff\xfb\x03\xff\xfb\x1f\xff\xfb\x1f",
                    "\x02"});
    AddSeed(seeds, {"Zo\xc3\xab \xe2\x94\x80\xf0\x9f\x98\x80\xed\xa0\x80\xc3", "\x01"});
    AddSeed(seeds,
            {"ab\xff\xf1\xff\xfe\x05\xff\xfa" + std::string(1100, 'z') + "\xff\xf0q", "\x07"});
}

bool ValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

void Run(const FuzzInput& input) {
    const std::string_view data = input.Part(0);
    const std::string_view splits = input.Part(1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

    DoorLink whole;
    whole.telnet = true;
    DoorTakeInput(whole, bytes, data.size());
    FUZZ_CHECK(whole.input.size() <= data.size());
    size_t answers = 0;
    for (int option = 0; option < 256; ++option) {
        const auto o = static_cast<uint8_t>(option);
        const TelnetSide& kit = whole.telnet_options.kit[o];
        const TelnetSide& client = whole.telnet_options.client[o];
        FUZZ_CHECK(kit.answers <= (TelnetKitPerforms(o) ? kTelnetMaxAnswers : 1));
        FUZZ_CHECK(client.answers <= (TelnetClientMayPerform(o) ? kTelnetMaxAnswers : 1));
        answers += kit.answers + client.answers;
    }
    FUZZ_CHECK(whole.output.size() == 3 * answers);

    DoorLink pieces;
    pieces.telnet = true;
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        const size_t step =
            splits.empty() ? 1 : 1 + static_cast<unsigned char>(splits[i % splits.size()]) % 16;
        const size_t n = std::min(step, data.size() - at);
        DoorTakeInput(pieces, bytes + at, n);
        at += n;
    }
    FUZZ_CHECK(pieces.input == whole.input);
    FUZZ_CHECK(pieces.output == whole.output);
    FUZZ_CHECK(pieces.telnet_state == whole.telnet_state);
    for (int option = 0; option < 256; ++option) {
        FUZZ_CHECK(pieces.telnet_options.kit[option].state ==
                   whole.telnet_options.kit[option].state);
        FUZZ_CHECK(pieces.telnet_options.client[option].state ==
                   whole.telnet_options.client[option].state);
    }

    DoorLink plain;
    DoorTakeInput(plain, bytes, data.size());
    FUZZ_CHECK(plain.input == data);

    // A UTF-8 caller's typing: the same CP437 however it is split, never
    // more bytes than came, and ASCII exactly where no byte is above 0x7F.
    DoorLink typed_whole;
    typed_whole.utf8 = true;
    DoorTakeInput(typed_whole, bytes, data.size());
    DoorLink typed_pieces;
    typed_pieces.utf8 = true;
    at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        const size_t n = std::min<size_t>(
            splits.empty() ? 1 : 1 + static_cast<unsigned char>(splits[i % splits.size()]) % 4,
            data.size() - at);
        DoorTakeInput(typed_pieces, bytes + at, n);
        at += n;
    }
    FUZZ_CHECK(typed_pieces.input == typed_whole.input);
    FUZZ_CHECK(typed_whole.input.size() <= data.size());
    std::string ascii;
    for (char c : data) {
        if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    }
    if (ascii.size() == data.size()) FUZZ_CHECK(typed_whole.input == data);

    DoorLink sent;
    sent.telnet = true;
    DoorAppendOutput(sent, data);
    std::string undoubled;
    for (size_t i = 0; i < sent.output.size(); ++i) {
        undoubled += sent.output[i];
        if (sent.output[i] == '\xff') {
            FUZZ_CHECK(i + 1 < sent.output.size() && sent.output[i + 1] == '\xff');
            ++i;
        }
    }
    FUZZ_CHECK(undoubled == data);

    DoorLink utf8;
    utf8.utf8 = true;
    DoorAppendOutput(utf8, data);
    FUZZ_CHECK(ValidUtf8(utf8.output));
    FUZZ_CHECK(utf8.output == Cp437ToUtf8(data));
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
