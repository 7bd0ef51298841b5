/*
 * Shows an editor page in a separate top-level window, of which there is at most one per label.
 * The URL is parsed first, so a bad one changes no window, and its normalised form is what gets
 * loaded.
 */
#include "webviews/collabora_window.hpp"
#include "webviews/web_url.hpp"

namespace {

fw::WindowConfig collabora_window_config() {
    fw::WindowConfig config;
    config.label = "collabora";
    config.title = "Collabora";
    config.width = 1280;
    config.height = 860;
    config.min_width = 960;
    config.min_height = 640;
    return config;
}

}  // namespace

std::expected<void, std::string> native_open_collabora_window(fw::App& app, const std::string& url) {
    auto parsed = parse_web_page_url(url);
    if (!parsed) return std::unexpected(parsed.error());
    const fw::WindowConfig config = collabora_window_config();
    // An open window is found by its label and reused; its size and title are left as they are.
    if (fw::Window* window = app.window(config.label)) {
        if (auto r = window->navigate(parsed->href()); !r)
            return std::unexpected("Failed to navigate Collabora window: " + r.error());
        fw::focus_window(*window);
        return {};
    }
    // Reached only when no window has the label.
    auto window = app.create_external_window(config, parsed->href());
    if (!window) return std::unexpected("Failed to create Collabora window: " + window.error());
    fw::focus_window(**window);
    return {};
}
