/*
 * Gives the offset of the main window's inner position from its outer one: inner (110, 237) and
 * outer (100, 200) yield 10 and 37. A missing window or unreadable position becomes an error text.
 */
#include "shell/insets.hpp"
#include "manifest/config.hpp"

std::expected<MainWindowInsets, std::string> native_get_main_window_insets(fw::App& app) {
    fw::Window* main = app.window(manifest::MAIN_WINDOW);
    if (!main) return std::unexpected("Main window not available");
    auto outer = main->outer_position();
    if (!outer) return std::unexpected("Failed to read outer position: " + outer.error());
    auto inner = main->inner_position();
    if (!inner) return std::unexpected("Failed to read inner position: " + inner.error());
    return MainWindowInsets{static_cast<double>(inner->x - outer->x), static_cast<double>(inner->y - outer->y)};
}
