#include "shell/kiosk.hpp"
#include "common/utf8.hpp"

#include <cstdlib>
#include <string>

bool kiosk_value_on(std::string_view value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && blank(value.back())) value.remove_suffix(1);
    std::string lower(value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "1" || lower == "true" || lower == "yes" || lower == "on";
}

bool kiosk_mode() {
    const char* value = std::getenv("OW_KIOSK");
    return value && is_valid_utf8(value) && kiosk_value_on(value);
}
