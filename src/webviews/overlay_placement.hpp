#pragma once
// Laying an embedded view over the main page at the frontend's rectangle.
#include "webviews/embedded_webview_bounds.hpp"
#include "framework/app.hpp"

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace overlay_child_rects {
// The overlay rectangle of each embedded view, by its native widget. An entry
// goes with its widget, so a new view never inherits an old one's place.
struct Rects {
    std::mutex mutex;
    std::map<const void*, OverlayRect> by_widget;
};
extern Rects& RECTS;
}  // namespace overlay_child_rects

// Where the framework lays a view over the page: its registered rectangle, or
// nothing before the first bounds update.
std::optional<fw::Rect> overlay_child_placement(WebKitWebView* view);

// Moves and sizes the view (rounded) and lays it over the page (truncated,
// 16 pixels shorter).
std::expected<void, std::string> apply_embedded_collabora_bounds(fw::ChildWebview& view,
                                                                 const EmbeddedWebviewBounds& bounds);
