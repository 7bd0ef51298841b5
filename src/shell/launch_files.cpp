/*
 * Picks the files to open out of the program's arguments and hands out the shared pending list one
 * path at a time, oldest first, under that list's mutex.
 */
#include "shell/launch_files.hpp"
#include "shell/program_args.hpp"
#include "common/utf8.hpp"

#include <sys/stat.h>

pending_open_paths::List& pending_open_paths_list() {
    static pending_open_paths::List PENDING_OPEN_PATHS;
    return PENDING_OPEN_PATHS;
}

std::vector<std::string> collect_launch_file_paths(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    // Index 0 is the program's own path, which is itself a regular file and would otherwise be
    // collected.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == AUTOMATION_ARG || !is_valid_utf8(arg)) continue;
        struct stat st{};
        if (stat(arg.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(arg);
    }
    return out;
}

std::vector<std::string> collect_launch_file_paths() { return collect_launch_file_paths(program_args()); }

std::expected<std::optional<std::string>, std::string> native_take_pending_open_path() {
    auto& list = pending_open_paths_list();
    std::lock_guard lock(list.mutex);
    // An empty list is a success that holds no path, not an error.
    if (list.paths.empty()) return std::optional<std::string>();
    std::string first = std::move(list.paths.front());
    list.paths.erase(list.paths.begin());
    return std::optional(std::move(first));
}
