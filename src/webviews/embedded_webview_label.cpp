/*
 * Builds a webview's label from its view id, so " notes " gives "embedded-notes", while "a b" is
 * refused because only the outer blanks are trimmed.
 */
#include "webviews/embedded_webview_label.hpp"
#include "common/utf8.hpp"

#include <algorithm>

std::expected<std::string, std::string> embedded_webview_label(std::string_view view_id) {
    const std::string_view id = trim_white_space(view_id);
    if (id.empty()) return std::unexpected("Embedded webview id is required");
    const bool allowed = std::ranges::all_of(id, [](char c) {
        // Spelled-out ranges do not depend on the locale.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!allowed) return std::unexpected("Embedded webview id must be alphanumeric, dash, or underscore");
    return std::string(EMBEDDED_LABEL_PREFIX) + std::string(id);
}
