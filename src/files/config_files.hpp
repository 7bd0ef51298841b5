#pragma once
// Named settings files of the frontend in the per-user state directory.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view STATE_DIR_NAME = ".orlinde-workspace";

// The per-user state directory below the given home directory.
std::string state_dir_path(const std::string& home);

// Creates the state directory (0700; missing ancestors 0777) if needed.
// Returns the OS cause on failure.
std::expected<void, std::string> create_state_dir(const std::string& dir);

// The path of a configuration file; the name must be bare (checked before
// the home directory is looked up).
std::expected<std::string, std::string> config_file_path(const std::string& name);

std::expected<std::optional<std::string>, std::string> native_read_config_file(const std::string& name);
std::expected<void, std::string> native_write_config_file(const std::string& name, const std::string& content);
