#include "door/telnet.h"

namespace {

std::string Command(uint8_t command, uint8_t option) {
    return {static_cast<char>(kTelnetIac), static_cast<char>(command), static_cast<char>(option)};
}

}  // namespace

bool TelnetKitPerforms(uint8_t option) {
    return option == kTelnetBinary || option == kTelnetEcho || option == kTelnetSuppressGoAhead;
}

bool TelnetClientMayPerform(uint8_t option) {
    return option == kTelnetBinary || option == kTelnetSuppressGoAhead;
}

std::string TelnetRequest(TelnetOptions& options, uint8_t command, uint8_t option) {
    TelnetSide& side = command == kTelnetWill ? options.kit[option] : options.client[option];
    if (side.state != TelnetState::kNo) return {};
    side.state = TelnetState::kWantYes;
    return Command(command, option);
}

std::string TelnetAnswer(TelnetOptions& options, uint8_t command, uint8_t option) {
    // WILL and WONT are about the client's side and are answered DO or
    // DONT; DO and DONT about the kit's, answered WILL or WONT.
    const bool client_side = command == kTelnetWill || command == kTelnetWont;
    const bool enable = command == kTelnetWill || command == kTelnetDo;
    TelnetSide& side = client_side ? options.client[option] : options.kit[option];
    const bool used = client_side ? TelnetClientMayPerform(option) : TelnetKitPerforms(option);
    const uint8_t yes = client_side ? kTelnetDo : kTelnetWill;
    const uint8_t no = client_side ? kTelnetDont : kTelnetWont;

    bool answer = false;
    if (enable) {
        if (side.state == TelnetState::kNo) {
            // An offer or a request: agreed to when the option is used.
            if (used) side.state = TelnetState::kYes;
            answer = true;
        } else {
            side.state = TelnetState::kYes;  // on already, or the kit's request agreed to
        }
    } else {
        // The option goes off whatever the kit thinks of it; only one that
        // was on is answered (a refusal of the kit's request is not).
        answer = side.state == TelnetState::kYes;
        side.state = TelnetState::kNo;
    }
    if (!answer || side.answers >= (used ? kTelnetMaxAnswers : 1)) return {};
    ++side.answers;
    return Command(side.state == TelnetState::kYes ? yes : no, option);
}
