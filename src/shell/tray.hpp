#pragma once
#include "framework/app.hpp"

#include <expected>
#include <mutex>
#include <optional>
#include <string>

namespace tray_icon_state {
struct Handle {
    std::mutex mutex;
    std::optional<std::string> icon;  // the framework keeps the icon itself
};
}  // namespace tray_icon_state
tray_icon_state::Handle& tray_icon_state_handle();

// The 32x32 tray picture: a blue frame with the white initials "OW".
fw::RgbaImage tray_icon_image();

std::expected<void, std::string> setup_tray(fw::App& app);
void on_tray_menu_event(fw::App& app, const std::string& id);
void on_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event);
void on_app_menu_event(fw::App& app, const std::string& id);
