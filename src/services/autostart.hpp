#pragma once
// Starting at login through an XDG autostart desktop entry.
#include "common/json.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

struct NativeAutostartState {
    bool supported = true;
    bool enabled = false;
    std::string source = "xdg-autostart";
};
ORLINDE_RECORD(NativeAutostartState, supported, enabled, source)

// The entry's file name never changes between releases: the state is read
// from the file's existence.
inline constexpr std::string_view AUTOSTART_FILE_NAME = "org.orlinde.razadozaz.autostart.desktop";

std::expected<std::filesystem::path, std::string> autostart_linux_desktop_entry_path();

// The Exec value that starts the program at `path` with no arguments, quoted
// and escaped by the Desktop Entry rules.
std::string desktop_exec_value(std::string_view path);

// The whole entry for the program at `path`.
std::string autostart_desktop_entry(std::string_view path);

std::expected<NativeAutostartState, std::string> native_get_autostart_state();
std::expected<NativeAutostartState, std::string> native_set_autostart_enabled(const bool& enabled);
