/*
 * Asks the user for a destination and writes the text there. The portal comes first, and zenity is
 * started only when the portal reports an error, so cancelling the first dialog does not bring up
 * a second. A cancel gives an empty result; a failed write gives an error.
 */
#include "files/save_dialog.hpp"

#include "common/process.hpp"
#include "common/utf8.hpp"
#include "files/atomic_write.hpp"

std::vector<std::string> zenity_save_arguments(const std::string& default_name,
                                               const std::optional<std::vector<SaveFilter>>& filters) {
    std::vector<std::string> argv = {"zenity", "--file-selection", "--save", "--confirm-overwrite"};
    if (filters) {
        for (const auto& [name, extensions] : *filters) {
            // A filter named Text with "txt" and "md" becomes "Text | *.txt *.md".
            std::string filter = name + " | ";
            for (std::size_t i = 0; i < extensions.size(); ++i) {
                if (i) filter += ' ';
                filter += "*." + extensions[i];
            }
            argv.push_back("--file-filter");
            argv.push_back(std::move(filter));
        }
    }
    argv.push_back("--filename");
    argv.push_back(default_name);
    return argv;
}

std::optional<std::string> choose_save_path(const std::string& default_name,
                                            const std::optional<std::vector<SaveFilter>>& filters,
                                            std::chrono::milliseconds limit) {
    // The outer result says whether the portal worked; the inner one may be none, for a cancel,
    // and is returned as it is.
    if (auto chosen = portal_save_file(default_name, filters, limit)) return *chosen;
    // No portal: zenity, whose failure to run counts as a cancel.
    const auto run = run_process(zenity_save_arguments(default_name, filters), {.timeout = limit});
    if (!run || !run->success()) return std::nullopt;
    std::string path = run->out;
    // Removes just the one newline that ends zenity's output, since a file name may itself end in
    // one.
    if (path.ends_with('\n')) path.pop_back();
    if (path.empty()) return std::nullopt;
    return path;
}

std::expected<std::optional<std::string>, std::string> native_save_file_dialog(
    const std::string& defaultName, const std::string& content, const std::optional<std::vector<SaveFilter>>& filters) {
    const auto chosen = choose_save_path(defaultName, filters, SAVE_DIALOG_LIMIT);
    if (!chosen) return std::optional<std::string>();
    // For display and the return value only. The write uses the original bytes, which differ when
    // the name is not valid UTF-8.
    const std::string shown = lossy_utf8(*chosen);
    if (auto r = replace_file_contents(*chosen, content, FileMode::KeepOrDefault); !r)
        return std::unexpected("Failed to write file " + shown + ": " + r.error().text);
    return std::optional<std::string>(shown);
}
