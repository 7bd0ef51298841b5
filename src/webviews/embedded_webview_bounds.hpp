#pragma once
// The rectangle the frontend asks for, in physical pixels of the main page,
// and how it becomes whole pixels.
#include "common/command.hpp"

#include <cstdint>

struct EmbeddedWebviewBounds {
    double x = 0, y = 0, width = 0, height = 0;
};
// An object {x, y, width, height} (other keys ignored) or an array of the four.
cmd::Decoded decode_value(const Json& v, EmbeddedWebviewBounds& out);

bool bounds_are_positive(const EmbeddedWebviewBounds& bounds);

// Nearest integer (halves away from zero), saturated; not a number gives 0.
std::int32_t round_position(double value);
std::uint32_t round_size(double value);
// Towards zero, saturated; not a number gives 0.
std::int32_t truncate_position(double value);

// Where the view is laid over the page: truncated, and 16 pixels shorter than
// the size the view is given (never below 0).
struct OverlayRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OverlayRect&) const = default;
};
OverlayRect overlay_rect(const EmbeddedWebviewBounds& bounds);
