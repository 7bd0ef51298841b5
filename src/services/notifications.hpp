#pragma once
// Desktop notifications through notify-send.
#include <expected>
#include <string>
#include <string_view>

// The body as notification servers read it: their markup subset would
// otherwise swallow "<" and "&" from plain text.
std::string notification_markup_escape(std::string_view text);

std::expected<void, std::string> native_show_notification(const std::string& title, const std::string& body);
