/*
 * Converts through from_chars and to_chars, which ignore the locale; the three parsers share one
 * template, so they refuse text by the same rules.
 */
#include "common/numbers.hpp"

#include <charconv>

namespace {
template <typename T>
std::optional<T> parse_whole(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Text left over after the number fails too: "12px" stops at 'p', so ptr is not end.
    if (ec != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}
}  // namespace

std::optional<std::int64_t> parse_i64(std::string_view text) { return parse_whole<std::int64_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_whole<std::uint64_t>(text); }
std::optional<double> parse_f64(std::string_view text) { return parse_whole<double>(text); }

std::string format_f64(double value) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc{} ? std::string(buf, ptr) : std::string("NaN");
}
