#pragma once
#include "common/url.hpp"

#include <expected>
#include <string>
#include <string_view>

// An editor or web page address: trimmed, parsed, and http or https.
// Failures: "URL is required", "Invalid Collabora URL: <cause>",
// "Collabora URL must use http or https".
std::expected<url::Url, std::string> parse_web_page_url(std::string_view text);
