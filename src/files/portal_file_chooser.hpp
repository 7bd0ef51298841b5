#pragma once
// The desktop portal's save dialog (org.freedesktop.portal.FileChooser) over
// the session bus.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A filter as the frontend gives it: its name and its extensions ("txt";
// "*" for any file).
using SaveFilter = std::pair<std::string, std::vector<std::string>>;

// Shows the portal's save dialog and waits, without running the
// application's own event sources, until the user closes it or `limit`
// passes (which closes the dialog and counts as a cancel). Returns the chosen
// path as the file system spells it, none for a cancel, or why the portal
// could not be reached at all.
std::expected<std::optional<std::string>, std::string> portal_save_file(
    const std::string& current_name, const std::optional<std::vector<SaveFilter>>& filters,
    std::chrono::milliseconds limit);
