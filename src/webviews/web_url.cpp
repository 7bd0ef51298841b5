/*
 * Turns user or frontend text into a web address that callers can load, checking for blank text
 * first so that it gets its own message, not a parse error.
 */
#include "webviews/web_url.hpp"
#include "common/utf8.hpp"

std::expected<url::Url, std::string> parse_web_page_url(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return std::unexpected("URL is required");
    auto parsed = url::parse(trimmed);
    if (!parsed) return std::unexpected("Invalid Collabora URL: " + parsed.error());
    if (parsed->scheme() != "http" && parsed->scheme() != "https")
        return std::unexpected("Collabora URL must use http or https");
    return parsed;
}
