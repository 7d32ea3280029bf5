// Telnet option negotiation. Each option has a state in each direction (the
// kit's side, asked for with DO/DONT, and the client's side, asked for with
// WILL/WONT), kept in the manner of RFC 1143: a request that would change a
// state gets its answer once, in its own direction; an answer to one of the
// kit's own requests gets none, so no option is negotiated in a loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr uint8_t kTelnetIac = 255;
inline constexpr uint8_t kTelnetDont = 254;
inline constexpr uint8_t kTelnetDo = 253;
inline constexpr uint8_t kTelnetWont = 252;
inline constexpr uint8_t kTelnetWill = 251;

inline constexpr uint8_t kTelnetBinary = 0;
inline constexpr uint8_t kTelnetEcho = 1;
inline constexpr uint8_t kTelnetSuppressGoAhead = 3;

enum class TelnetState : uint8_t {
    kNo,
    kYes,
    kWantYes,  // the kit asked for it and awaits the answer
};

// One direction of one option.
struct TelnetSide {
    TelnetState state = TelnetState::kNo;
    uint8_t answers = 0;  // answers sent for it so far
};

struct TelnetOptions {
    std::array<TelnetSide, 256> kit;     // the kit performs the option (WILL from the kit)
    std::array<TelnetSide, 256> client;  // the client performs it (WILL from the client)
};

// The most answers sent for one direction of an option the kit uses; an
// option it does not use is refused once in each direction.
inline constexpr int kTelnetMaxAnswers = 8;

// The kit echoes, suppresses go-ahead and sends 8-bit data; the client may
// send 8-bit data and suppress go-ahead.
bool TelnetKitPerforms(uint8_t option);
bool TelnetClientMayPerform(uint8_t option);

// The kit asks for `option`: WILL (on its side) or DO (on the client's). The
// bytes to send; none when it is on or asked for already.
std::string TelnetRequest(TelnetOptions& options, uint8_t command, uint8_t option);
// The client's WILL, WONT, DO or DONT for `option`: the answer to send, if any.
std::string TelnetAnswer(TelnetOptions& options, uint8_t command, uint8_t option);
