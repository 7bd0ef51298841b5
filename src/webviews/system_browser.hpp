#pragma once
#include <expected>
#include <string>

// Hands a web or mail address to the desktop's opener, `xdg-open`.
std::expected<void, std::string> open_url_in_system_browser(const std::string& url);
std::expected<void, std::string> native_open_external_url(const std::string& url);
