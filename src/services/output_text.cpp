/*
 * Cuts text by shrinking a string_view from the front. What first_word returns points into the
 * caller's buffer, which must outlive it, while output_lines returns copies.
 */
#include "services/output_text.hpp"

#include "common/utf8.hpp"

std::string_view first_word(std::string_view text) {
    while (const std::size_t n = leading_white_space(text)) text.remove_prefix(n);
    std::size_t end = 0;
    while (end < text.size() && leading_white_space(text.substr(end)) == 0) ++end;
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
        // For "a\r\nb\n" the loop stores "a" and "b"; rest is then empty, so the final newline
        // adds no empty line.
        rest.remove_prefix(nl + 1);
    }
    return lines;
}
