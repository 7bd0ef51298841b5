#pragma once
#include "framework/app.hpp"

#include <expected>
#include <string>

// Opens the office-document window `collabora` at an editor URL, or sends the
// open one there, and brings it to the front.
std::expected<void, std::string> native_open_collabora_window(fw::App& app, const std::string& url);
