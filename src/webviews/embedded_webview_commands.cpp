/*
 * Opens, moves, hides, closes and steers webviews laid over the main window. Each command turns
 * the view id into a label and looks the view up by it, so the label is the single key for both
 * the framework and the shared URL table. Showing either reuses the open view or creates one, and
 * the table records which URL each label was last asked to show. The table is locked only around
 * its own reads and writes, not while the framework is called to load or show a view. The
 * Collabora commands are the same ones with a fixed view id.
 */
#include "webviews/embedded_webview_commands.hpp"
#include "webviews/embedded_webview_label.hpp"
#include "webviews/embedded_webview_urls.hpp"
#include "webviews/overlay_placement.hpp"
#include "webviews/page_bridge.hpp"
#include "common/utf8.hpp"
#include "webviews/web_url.hpp"
#include "manifest/config.hpp"

namespace {

// A plain view id, not a label: the general commands add the prefix themselves.
constexpr std::string_view COLLABORA_VIEW = "collabora";

// Reuses an open view: moves it, loads the URL if it differs from the recorded one, and then shows
// it. Each step returns at its first failure, so a view that cannot be placed is neither navigated
// nor shown.
std::expected<void, std::string> show_existing(fw::ChildWebview& view, const std::string& label, const std::string& url,
                                               const EmbeddedWebviewBounds& bounds) {
    if (auto r = apply_embedded_collabora_bounds(view, bounds); !r) return r;
    bool navigate = false;
    {
        // The inner block releases the mutex before navigate runs; only the decision is carried
        // out of it.
        auto& urls = embedded_webview_urls::URLS;
        std::lock_guard lock(urls.mutex);
        // try_emplace leaves an existing entry alone, so the old URL can still be compared. A
        // label with no entry counts as changed; an equal URL skips the navigation, and showing a
        // hidden view again then keeps its page.
        auto [it, inserted] = urls.by_label.try_emplace(label, url);
        navigate = inserted || it->second != url;
        it->second = url;
    }
    if (navigate)
        if (auto r = view.navigate(url); !r) return std::unexpected("Failed to navigate embedded webview: " + r.error());
    if (auto r = view.show(); !r) return std::unexpected("Failed to show embedded webview: " + r.error());
    return {};
}

// Creates the view as a child of the main window, records its URL and shows it. The caller has
// already checked the id, URL and bounds and found no view under this label.
std::expected<void, std::string> create_view(fw::App& app, const std::string& view_id, const std::string& label,
                                             const std::string& url, const EmbeddedWebviewBounds& bounds) {
    fw::Window* main = app.window(manifest::MAIN_WINDOW);
    if (!main) return std::unexpected("Main window not available");
    fw::ChildWebviewConfig config;
    config.label = label;
    config.url = url;
    // Position and size are rounded here, whereas overlay_rect truncates: x = 10.6 gives 11 here
    // and 10 there.
    config.position = {round_position(bounds.x), round_position(bounds.y)};
    config.size = {round_size(bounds.width), round_size(bounds.height)};
    config.init_script = BRIDGE_SCRIPT;
    config.on_page_load = bridge_page_load_handler(view_id);
    config.placement = overlay_child_placement;
    // Decided here, by the desktop that names the view, once: nothing the
    // view's pages do changes it.
    if (names_web_app_view(label.substr(EMBEDDED_LABEL_PREFIX.size()))) config.role = WEB_APP_VIEW_ROLE;
    // The config has to be complete by now, the script, load handler, placement and role included,
    // since it is passed on in this call.
    auto view = app.add_child_webview(*main, config);
    if (!view) return std::unexpected("Failed to create embedded Collabora webview: " + view.error());
    {
        auto& urls = embedded_webview_urls::URLS;
        std::lock_guard lock(urls.mutex);
        // Assignment, not try_emplace, so that an entry already under this label is replaced by
        // the URL just loaded.
        urls.by_label[label] = url;
    }
    if (auto r = (*view)->show(); !r) return std::unexpected("Failed to show embedded Collabora webview: " + r.error());
    // Focus goes to the main window that holds the view.
    fw::focus_window(*main);
    return {};
}

}  // namespace

// Checks everything before touching a view, so bad input leaves the open one as it was. The order
// decides which error is reported: blank URL, view id, URL syntax, then bounds.
std::expected<void, std::string> native_show_embedded_webview(fw::App& app, const std::string& view_id,
                                                              const std::string& url,
                                                              const EmbeddedWebviewBounds& bounds) {
    if (trim_white_space(url).empty()) return std::unexpected("URL is required");
    auto label = embedded_webview_label(view_id);
    if (!label) return std::unexpected(label.error());
    auto parsed = parse_web_page_url(url);
    if (!parsed) return std::unexpected(parsed.error());
    if (!bounds_are_positive(bounds)) return std::unexpected("Embedded Collabora bounds must be positive");
    // The normalised form is both loaded and recorded, so two spellings that normalise alike count
    // as the same page.
    const std::string normalised = parsed->href();
    if (fw::ChildWebview* view = app.child_webview(*label)) return show_existing(*view, *label, normalised, bounds);
    return create_view(app, view_id, *label, normalised, bounds);
}

std::expected<void, std::string> native_update_embedded_webview_bounds(fw::App& app, const std::string& view_id,
                                                                       const EmbeddedWebviewBounds& bounds) {
    // Checked before the lookup, so bad bounds are reported even when no view is open.
    if (!bounds_are_positive(bounds)) return std::unexpected("Embedded Collabora bounds must be positive");
    auto label = embedded_webview_label(view_id);
    if (!label) return std::unexpected(label.error());
    fw::ChildWebview* view = app.child_webview(*label);
    if (!view) return std::unexpected("Embedded Collabora webview not active");
    return apply_embedded_collabora_bounds(*view, bounds);
}

std::expected<void, std::string> native_hide_embedded_webview(fw::App& app, const std::string& view_id) {
    auto label = embedded_webview_label(view_id);
    if (!label) return std::unexpected(label.error());
    fw::ChildWebview* view = app.child_webview(*label);
    // Hiding a view that is not open already has the wanted result, so it succeeds; updating
    // bounds or navigating reports an error instead.
    if (!view) return {};
    if (auto r = view->hide(); !r) return std::unexpected("Failed to hide embedded webview: " + r.error());
    return {};
}

// Closes the view if there is one and then drops its URL entry. A failed close returns early and
// keeps the entry, as the view may still be there.
std::expected<void, std::string> native_close_embedded_webview(fw::App& app, const std::string& view_id) {
    auto label = embedded_webview_label(view_id);
    if (!label) return std::unexpected(label.error());
    if (fw::ChildWebview* view = app.child_webview(*label))
        if (auto r = view->close(); !r) return std::unexpected("Failed to close embedded webview: " + r.error());
    auto& urls = embedded_webview_urls::URLS;
    std::lock_guard lock(urls.mutex);
    // Runs without an open view too; erasing a missing key does nothing.
    urls.by_label.erase(*label);
    return {};
}

std::expected<void, std::string> native_embedded_webview_nav(fw::App& app, const std::string& view_id,
                                                             const std::string& action) {
    auto label = embedded_webview_label(view_id);
    if (!label) return std::unexpected(label.error());
    fw::ChildWebview* view = app.child_webview(*label);
    if (!view) return std::unexpected("embedded webview not active");
    std::string script;
    // The action only selects one of three fixed scripts and is never placed in the script text
    // itself.
    if (action == "back") script = "history.back()";
    else if (action == "forward") script = "history.forward()";
    else if (action == "reload") script = "location.reload()";
    else return std::unexpected("unknown embedded webview nav action: " + action);
    if (auto r = view->evaluate_script(script); !r) return std::unexpected("Failed to run embedded webview nav: " + r.error());
    return {};
}

std::expected<void, std::string> native_show_embedded_collabora(fw::App& app, const std::string& url,
                                                                const EmbeddedWebviewBounds& bounds) {
    // The id "collabora" becomes the label "embedded-collabora", distinct from the separate window
    // labelled "collabora".
    return native_show_embedded_webview(app, std::string(COLLABORA_VIEW), url, bounds);
}

std::expected<void, std::string> native_update_embedded_collabora_bounds(fw::App& app,
                                                                         const EmbeddedWebviewBounds& bounds) {
    return native_update_embedded_webview_bounds(app, std::string(COLLABORA_VIEW), bounds);
}

std::expected<void, std::string> native_hide_embedded_collabora(fw::App& app) {
    return native_hide_embedded_webview(app, std::string(COLLABORA_VIEW));
}
