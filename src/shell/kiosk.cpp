/*
 * Reads an on/off switch from the environment by trimming the value, lowering its ASCII letters
 * and comparing it with four accepted words, so "Yes" counts while "2" or an unset variable does
 * not.
 */
#include "shell/kiosk.hpp"
#include "common/utf8.hpp"

#include <cstdlib>
#include <string>

bool kiosk_value_on(std::string_view value) {
    std::string lower(trim_white_space(value));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "1" || lower == "true" || lower == "yes" || lower == "on";
}

bool kiosk_mode() {
    const char* value = std::getenv("OW_KIOSK");
    return value && is_valid_utf8(value) && kiosk_value_on(value);
}
