#include "services/output_text.hpp"

#include "common/utf8.hpp"

#include <array>

namespace {

// The characters with the Unicode White_Space property, as UTF-8.
constexpr std::array<std::string_view, 19> WIDE_SPACES = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Length of the white-space character that ends `text`, or 0.
std::size_t trailing_space_length(std::string_view text) {
    if (text.empty()) return 0;
    const char c = text.back();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const auto w : WIDE_SPACES)
        if (text.ends_with(w)) return w.size();
    return 0;
}

}  // namespace

std::size_t leading_space_length(std::string_view text) {
    if (text.empty()) return 0;
    const char c = text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const auto w : WIDE_SPACES)
        if (text.starts_with(w)) return w.size();
    return 0;
}

std::string_view trim_ws(std::string_view text) {
    while (const std::size_t n = leading_space_length(text)) text.remove_prefix(n);
    while (const std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
    return text;
}

std::string_view first_word(std::string_view text) {
    while (const std::size_t n = leading_space_length(text)) text.remove_prefix(n);
    std::size_t end = 0;
    while (end < text.size() && leading_space_length(text.substr(end)) == 0) ++end;
    return text.substr(0, end);
}

std::vector<std::string> output_lines(std::string_view bytes) {
    const std::string text = lossy_utf8(bytes);
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) {
            lines.emplace_back(rest);
            break;
        }
        std::string_view line = rest.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        rest.remove_prefix(nl + 1);
    }
    return lines;
}
