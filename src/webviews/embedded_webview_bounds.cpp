/*
 * Decodes the requested rectangle and turns its doubles into whole pixels. Rounding serves the
 * view's own position and size, truncation the overlay rectangle, so 2.5 becomes 3 in one and 2 in
 * the other. Both go through one saturating cast.
 */
#include "webviews/embedded_webview_bounds.hpp"

#include <cmath>
#include <limits>

namespace {

template <typename T>
T saturate(double value) {
    // Not a number fails both comparisons below, and casting it, or a value out of range, is
    // undefined behaviour. For an unsigned target -5 gives 0.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

constexpr std::int32_t OVERLAY_HEIGHT_TRIM = 16;

}  // namespace

cmd::Decoded decode_value(const Json& v, EmbeddedWebviewBounds& out) {
    cmd::RecordReader reader(v, "struct EmbeddedWebviewBounds", 4);
    reader.field("x", out.x).field("y", out.y).field("width", out.width).field("height", out.height);
    return reader.result();
}

// Not a number compares false, so it is refused too.
bool bounds_are_positive(const EmbeddedWebviewBounds& b) { return b.width > 0 && b.height > 0; }

std::int32_t round_position(double value) { return saturate<std::int32_t>(std::round(value)); }
std::uint32_t round_size(double value) { return saturate<std::uint32_t>(std::round(value)); }
std::int32_t truncate_position(double value) { return saturate<std::int32_t>(std::trunc(value)); }

OverlayRect overlay_rect(const EmbeddedWebviewBounds& b) {
    const std::int32_t height = truncate_position(b.height);
    // The guard keeps the subtraction from overflowing near the smallest integer. A height of
    // 600.9 becomes 600, then 584; a height of 10 becomes -6 and ends as 0.
    const std::int32_t trimmed =
        height <= std::numeric_limits<std::int32_t>::min() + OVERLAY_HEIGHT_TRIM ? 0 : height - OVERLAY_HEIGHT_TRIM;
    return {truncate_position(b.x), truncate_position(b.y), truncate_position(b.width), trimmed > 0 ? trimmed : 0};
}
