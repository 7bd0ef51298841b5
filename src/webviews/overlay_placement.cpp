/*
 * Keeps a rectangle for each embedded view and has GTK lay the view out there. A bounds update
 * moves and sizes the view, stores its rectangle under the registry's mutex and queues a resize;
 * the placement lookup then reads the stored value under the same mutex.
 */
#include "webviews/overlay_placement.hpp"

#include <gtk/gtk.h>

namespace overlay_child_rects {
// Never destroyed: widgets may still go while the process exits.
Rects& RECTS = *new Rects;
}  // namespace overlay_child_rects

namespace {

void forget_rect(GtkWidget* widget, gpointer) {
    auto& rects = overlay_child_rects::RECTS;
    std::lock_guard lock(rects.mutex);
    rects.by_widget.erase(widget);
}

// Runs on the GUI thread with the view's widget.
void place_over_page(WebKitWebView* view, const OverlayRect& rect) {
    bool first = false;
    {
        auto& rects = overlay_child_rects::RECTS;
        std::lock_guard lock(rects.mutex);
        // `second` is true only for a new entry, so the destroy handler is connected once per
        // widget however many updates follow. The lock ends before the GTK calls, so a callback
        // that takes it cannot deadlock.
        first = rects.by_widget.insert_or_assign(view, rect).second;
    }
    if (first) g_signal_connect(view, "destroy", G_CALLBACK(forget_rect), nullptr);
    gtk_widget_queue_resize(GTK_WIDGET(view));
}

}  // namespace

std::optional<fw::Rect> overlay_child_placement(WebKitWebView* view) {
    auto& rects = overlay_child_rects::RECTS;
    std::lock_guard lock(rects.mutex);
    const auto it = rects.by_widget.find(view);
    if (it == rects.by_widget.end()) return std::nullopt;
    const OverlayRect& r = it->second;
    // Negative sizes become 0 first: cast directly, a height of -6 would turn into 4294967290.
    return fw::Rect{r.x, r.y, static_cast<std::uint32_t>(std::max(r.width, 0)),
                    static_cast<std::uint32_t>(std::max(r.height, 0))};
}

std::expected<void, std::string> apply_embedded_collabora_bounds(fw::ChildWebview& view,
                                                                 const EmbeddedWebviewBounds& bounds) {
    // A failure here returns before the size or the stored rectangle is touched.
    if (auto r = view.set_position({round_position(bounds.x), round_position(bounds.y)}); !r)
        return std::unexpected("Failed to position embedded Collabora webview: " + r.error());
    if (auto r = view.set_size({round_size(bounds.width), round_size(bounds.height)}); !r)
        return std::unexpected("Failed to size embedded Collabora webview: " + r.error());
    const OverlayRect rect = overlay_rect(bounds);
    // Placing is best effort: the view already has its position and size.
    (void)view.with_webview([&rect](WebKitWebView* widget) { place_over_page(widget, rect); });
    return {};
}
