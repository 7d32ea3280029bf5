// The number rules of the scenario's text files: whole numbers (decimal or
// "$" hexadecimal), reals, and the keys of settings.
// Parts: the text.
#include <cstdio>
#include <string>

#include "door/text_file.h"
#include "fuzz_support.h"

namespace {

void Seeds(SeedWriter& seeds) {
    for (const char* text : {"0", "  -32768", "$FFFFFFFF", "+7", "2147483648", "$", "-", "1.5e3",
                             " 12.", "1e", "0x10", "$7fffFFFF", "-2147483648", "3 "}) {
        AddSeed(seeds, {text});
    }
}

void CheckWholeNumber(std::string_view text) {
    int32_t value = 0;
    const bool converts = ParseWholeNumber(text, value);
    FUZZ_CHECK(WholeNumber(text) == (converts ? value : 0));
    if (!converts) {
        FUZZ_CHECK(value == 0);
        return;
    }
    // Blanks before the number change nothing; anything after it spoils it.
    int32_t again = 0;
    FUZZ_CHECK(ParseWholeNumber(" " + std::string(text), again) && again == value);
    FUZZ_CHECK(!ParseWholeNumber(std::string(text) + "x", again));
    // The decimal form reads back as the same number.
    FUZZ_CHECK(ParseWholeNumber(std::to_string(value), again) && again == value);
    // A decimal whole number is also a real of the same value.
    const size_t first = text.find_first_not_of(' ');
    if (first != std::string_view::npos && text[first] != '$') {
        double real = 0;
        FUZZ_CHECK(ParseRealNumber(text, real) && real == static_cast<double>(value));
    }
}

void CheckRealNumber(std::string_view text) {
    double value = 0;
    if (!ParseRealNumber(text, value)) {
        FUZZ_CHECK(value == 0);
        return;
    }
    FUZZ_CHECK(value == value && value - value == 0);  // finite
    double again = 0;
    FUZZ_CHECK(ParseRealNumber(" " + std::string(text), again) && again == value);
    FUZZ_CHECK(!ParseRealNumber(std::string(text) + "x", again));
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.17g", value);
    FUZZ_CHECK(ParseRealNumber(printed, again) && again == value);
}

void CheckKey(std::string_view text) {
    for (std::string_view key : {"USERS", "GCOLOR", "CFG:", "A"}) {
        bool expected = text.size() >= key.size();
        for (size_t i = 0; expected && i < key.size(); ++i) {
            char c = text[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            expected = c == key[i];
        }
        FUZZ_CHECK(StartsWithKey(text, key) == expected);
    }
}

void Run(const FuzzInput& input) {
    const std::string_view text = input.Part(0).substr(0, 300);
    CheckWholeNumber(text);
    CheckRealNumber(text);
    CheckKey(text);
}

}  // namespace

WAYFARER_FUZZ_TARGET(Backdrop::kEmpty, Seeds, Run)
