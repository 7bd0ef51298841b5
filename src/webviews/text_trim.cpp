/*
 * Trims white space by whole characters: the front is walked by the length each lead byte gives,
 * the back by stepping over continuation bytes to the lead byte.
 */
#include "webviews/text_trim.hpp"

#include <cstdint>

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

char32_t decode(std::string_view s, std::size_t at, std::size_t len) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (len == 1) return lead;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three. C2 A0 gives
    // 2, then (2 << 6) | 0x20 = 0xA0, a no-break space.
    char32_t c = lead & (0x7F >> len);
    for (std::size_t i = 1; i < len && at + i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return c;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t len = sequence_length(static_cast<unsigned char>(s[begin]));
        if (!is_white_space(decode(s, begin, len))) break;
        begin += len;
    }
    std::size_t end = s.size();
    // Stopping at `begin` makes text of blanks alone come out empty.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode(s, start, end - start))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}
