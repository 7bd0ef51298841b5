#pragma once
#include <expected>
#include <string>

// Always fails: the Screenshots app recognises "not supported" and captures
// through the page instead.
std::expected<void, std::string> native_capture_screen();
