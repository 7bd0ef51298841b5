#pragma once
#include "framework/app.hpp"
#include "common/json.hpp"

#include <expected>
#include <string>

struct MainWindowInsets {
    double left = 0;
    double top = 0;
};
ORLINDE_RECORD(MainWindowInsets, left, top)

// How far the main window's content lies from its outer top-left corner, in
// physical pixels.
std::expected<MainWindowInsets, std::string> native_get_main_window_insets(fw::App& app);
