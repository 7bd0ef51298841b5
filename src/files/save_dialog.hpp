#pragma once
// Saving a text wherever the user chooses, through the desktop's save dialog.
#include "files/portal_file_chooser.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

// The dialog holds the main thread, so even a forgotten one ends: after this
// long it is closed and counts as a cancel.
inline constexpr auto SAVE_DIALOG_LIMIT = std::chrono::minutes(30);

// zenity's arguments for the fallback dialog (program name first).
std::vector<std::string> zenity_save_arguments(const std::string& default_name,
                                               const std::optional<std::vector<SaveFilter>>& filters);

// The portal's dialog, else zenity's; none when the user cancelled or no
// dialog could be shown.
std::optional<std::string> choose_save_path(const std::string& default_name,
                                            const std::optional<std::vector<SaveFilter>>& filters,
                                            std::chrono::milliseconds limit);

std::expected<std::optional<std::string>, std::string> native_save_file_dialog(
    const std::string& defaultName, const std::string& content, const std::optional<std::vector<SaveFilter>>& filters);
