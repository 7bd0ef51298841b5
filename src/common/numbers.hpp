#pragma once
// Number text without the locale: a decimal comma never sneaks in or out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<double> parse_f64(std::string_view text);
// Shortest text that reads back as the same double ("60", "59.94").
std::string format_f64(double value);
