#pragma once
#include <expected>
#include <string>
#include <string_view>

// Every embedded webview's label is this prefix followed by its view id.
inline constexpr std::string_view EMBEDDED_LABEL_PREFIX = "embedded-";

// "embedded-" + the trimmed view id, which must be non-empty and hold only
// ASCII letters, digits, "-" and "_".
std::expected<std::string, std::string> embedded_webview_label(std::string_view view_id);
