/*
 * Draws the tray picture, registers the tray with its two-entry menu and answers the events that
 * come from it. setup_tray must succeed before the shared handle records anything. Menu ids tie
 * the entries to their handlers: "quit_app" exits with code 0 and "open_main" focuses the main
 * window, while other ids are ignored.
 */
#include "shell/tray.hpp"
#include "manifest/config.hpp"

tray_icon_state::Handle& tray_icon_state_handle() {
    static tray_icon_state::Handle TRAY_ICON;
    return TRAY_ICON;
}

fw::RgbaImage tray_icon_image() {
    constexpr int N = 32;
    fw::RgbaImage image{N, N, std::vector<std::uint8_t>(N * N * 4, 0)};
    // Both ends of each range are inclusive, so columns 3 to 28 are 26 pixels wide. A pixel takes
    // four bytes, row by row: row 3, column 3 starts at byte (3 * 32 + 3) * 4 = 396.
    auto fill = [&](int col0, int col1, int row0, int row1, std::array<std::uint8_t, 4> rgba) {
        for (int r = row0; r <= row1; ++r)
            for (int c = col0; c <= col1; ++c)
                std::copy(rgba.begin(), rgba.end(), image.pixels.begin() + (r * N + c) * 4);
    };
    const std::array<std::uint8_t, 4> blue{62, 130, 247, 255}, white{255, 255, 255, 255};
    // Frame, three pixels wide.
    fill(3, 28, 3, 5, blue);
    fill(3, 28, 26, 28, blue);
    // The sides need only rows 6 to 25, since the bars above and below already fill the corners.
    fill(3, 5, 6, 25, blue);
    fill(26, 28, 6, 25, blue);
    // "O"
    fill(8, 15, 8, 10, white);
    fill(8, 15, 18, 20, white);
    fill(8, 10, 11, 17, white);
    fill(13, 15, 11, 17, white);
    // "W"
    fill(18, 19, 8, 20, white);
    fill(24, 25, 8, 20, white);
    fill(22, 23, 14, 20, white);
    fill(20, 21, 16, 20, white);
    return image;
}

namespace {
void focus_main(fw::App& app) {
    if (fw::Window* main = app.window(manifest::MAIN_WINDOW)) fw::focus_window(*main);
}
}  // namespace

std::expected<void, std::string> setup_tray(fw::App& app) {
    fw::TrayConfig config;
    config.tooltip = "Orlinde Razadozaz";
    config.menu = {{"open_main", "Open Razadozaz", true}, {"quit_app", "Quit", true}};
    config.menu_on_left_click = true;
    config.icon = tray_icon_image();
    // A refused tray returns here, before the handle is touched.
    if (auto r = app.set_tray(config); !r) return r;
    auto& state = tray_icon_state_handle();
    std::lock_guard lock(state.mutex);
    state.icon = config.tooltip;
    return {};
}

void on_tray_menu_event(fw::App& app, const std::string& id) {
    if (id == "quit_app") app.exit(0);
    else if (id == "open_main") focus_main(app);
}

void on_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event) {
    // Acting on the release alone keeps one click, a press and a release, from focusing the window
    // twice.
    if (event.kind == fw::TrayIconEvent::Kind::Click && event.button == fw::MouseButton::Left &&
        event.state == fw::ButtonState::Up)
        focus_main(app);
}

void on_app_menu_event(fw::App& app, const std::string& id) {
    if (id == "open_main") focus_main(app);
}
