#pragma once
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pending_open_paths {
struct List {
    std::mutex mutex;
    std::vector<std::string> paths;
};
}  // namespace pending_open_paths

// The launch file list, created on first use.
pending_open_paths::List& pending_open_paths_list();

// Arguments after the first that are valid UTF-8 and name an existing regular
// file (links followed), in order and exactly as given.
std::vector<std::string> collect_launch_file_paths(const std::vector<std::string>& args);
std::vector<std::string> collect_launch_file_paths();

std::expected<std::optional<std::string>, std::string> native_take_pending_open_path();
