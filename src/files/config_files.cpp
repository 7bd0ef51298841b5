/*
 * Reads and writes text files by name in one directory below the user's home. Both directions get
 * their path from config_file_path, which refuses names that could lead elsewhere. A write creates
 * the directory if needed and swaps in the whole file; a read creates nothing.
 */
#include "files/config_files.hpp"

#include "files/atomic_write.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/workspace_root.hpp"

#include <cerrno>

std::string state_dir_path(const std::string& home) { return path_join(home, STATE_DIR_NAME); }

std::expected<void, std::string> create_state_dir(const std::string& dir) {
    // Private from the start: it holds the device identity and the accounts.
    if (auto r = create_dir_all(dir, 0700); !r) return std::unexpected(r.error().text);
    return {};
}

std::expected<std::string, std::string> config_file_path(const std::string& name) {
    // ".." is refused anywhere in the name, so "a..b" fails too, though it would not leave the
    // directory.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos)
        return std::unexpected("Config file name must be a bare filename");
    auto home = resolve_home_dir();
    if (!home) return home;
    return path_join(state_dir_path(*home), name);
}

std::expected<std::optional<std::string>, std::string> native_read_config_file(const std::string& name) {
    auto path = config_file_path(name);
    if (!path) return std::unexpected(path.error());
    auto text = read_file_text(*path);
    if (!text) {
        // ENOENT also covers a missing state directory, so before the first write a read gives an
        // empty optional, not an error.
        if (text.error().code == ENOENT) return std::nullopt;
        return std::unexpected("Failed to read config " + *path + ": " + text.error().text);
    }
    return std::optional<std::string>(std::move(*text));
}

std::expected<void, std::string> native_write_config_file(const std::string& name, const std::string& content) {
    auto path = config_file_path(name);
    if (!path) return std::unexpected(path.error());
    const std::string dir(path_parent(*path).value_or(""));
    if (auto r = create_state_dir(dir); !r)
        return std::unexpected("Failed to create config dir " + dir + ": " + r.error());
    // OwnerOnly applies to existing files as well: one that had 0644 is 0600 after the next write.
    if (auto r = replace_file_contents(*path, content, FileMode::OwnerOnly); !r)
        return std::unexpected("Failed to write config " + *path + ": " + r.error().text);
    return {};
}
