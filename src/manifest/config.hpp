#pragma once
// The compiled-in application configuration handed to the framework.
#include "framework/app.hpp"

#include <expected>
#include <string>

namespace manifest {

inline constexpr std::string_view MAIN_WINDOW = "main";

// Builds the application context: product identity, the main window, the
// page security settings, the default icon, the grant of built-in
// operations and the embedded asset table. Fails only on a fault of the build.
std::expected<fw::Context, std::string> generate_context();

// The main window as configured.
fw::WindowConfig main_window_config();

}  // namespace manifest
