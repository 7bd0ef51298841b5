#include "files/file_access.hpp"

#include "files/atomic_write.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/unicode_text.hpp"
#include "files/workspace_root.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

std::expected<void, std::string> write_confined(const std::string& path, std::string_view bytes) {
    auto resolved = resolve_workspace_target(path, LastLink::Followed);
    if (!resolved) return std::unexpected(resolved.error());
    if (const auto parent = path_parent(*resolved); parent && !parent->empty()) {
        const std::string dir(*parent);
        if (auto r = create_dir_all(dir); !r)
            return std::unexpected("Failed to create parent dir " + dir + ": " + r.error().text);
    }
    if (auto r = replace_file_contents(*resolved, bytes, FileMode::KeepOrDefault); !r)
        return std::unexpected("Failed to write " + *resolved + ": " + r.error().text);
    return {};
}

bool is_bare_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Renames without ever replacing what is at the target.
FsResult<void> rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(FsError::os(errno));
    // The file system cannot rename exclusively: check, then rename.
    if (lstat_path(to)) return std::unexpected(FsError::os(EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(FsError::os(errno));
    return {};
}

}  // namespace

std::expected<std::string, std::string> native_read_text_file(const std::string& path) {
    auto text = read_file_text(path);
    if (!text) return std::unexpected("Failed to read file " + path + ": " + text.error().text);
    return std::move(*text);
}

std::expected<std::vector<std::uint8_t>, std::string> native_read_binary_file(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::unexpected("Failed to read binary file " + path + ": " + bytes.error().text);
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::expected<void, std::string> native_write_file(const std::string& path, const std::string& content) {
    return write_confined(path, content);
}

std::expected<void, std::string> native_write_binary_file(const std::string& path,
                                                          const std::vector<std::uint8_t>& bytes) {
    return write_confined(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<void, std::string> native_make_dir(const std::string& path) {
    auto resolved = resolve_workspace_target(path, LastLink::Followed);
    if (!resolved) return std::unexpected(resolved.error());
    if (auto r = create_dir_all(*resolved); !r)
        return std::unexpected("Failed to create directory " + *resolved + ": " + r.error().text);
    return {};
}

std::expected<void, std::string> native_delete_path(const std::string& path) {
    auto resolved = resolve_workspace_path(path);
    if (!resolved) return std::unexpected(resolved.error());
    if (const auto root = workspace_root(); root && is_workspace_root(*resolved, *root))
        return std::unexpected("Cannot delete the workspace root");
    if (auto r = confine_through_links(*resolved, LastLink::NotFollowed); !r) return std::unexpected(r.error());
    // Acting on the normalised path keeps a trailing "/" from making the
    // kernel look through a link in the last component.
    const std::string target = path_normalised(*resolved);
    const auto st = lstat_path(target);
    if (!st) return std::unexpected("Failed to stat " + *resolved + ": " + st.error().text);
    if (S_ISDIR(st->st_mode)) {
        if (auto r = remove_tree(target); !r)
            return std::unexpected("Failed to delete directory " + *resolved + ": " + r.error().text);
        return {};
    }
    if (::unlink(target.c_str()) != 0)
        return std::unexpected("Failed to delete file " + *resolved + ": " + FsError::os(errno).text);
    return {};
}

std::expected<void, std::string> native_rename_path(const std::string& path, const std::string& newName) {
    const std::string_view name = trim_white_space(newName);
    if (!is_bare_name(name)) return std::unexpected("Rename target must be a non-empty bare name");
    auto source = resolve_workspace_path(path);
    if (!source) return std::unexpected(source.error());
    const auto parent = path_parent(*source);
    if (!parent) return std::unexpected("Cannot rename the workspace root");
    const std::string target = path_join(*parent, name);
    if (auto r = confine_resolved_path(target); !r) return std::unexpected(r.error());
    // Both live in the same folder, so one check of that folder covers both.
    if (auto r = confine_through_links(*source, LastLink::NotFollowed); !r) return std::unexpected(r.error());

    const std::string from = path_normalised(*source);
    const std::string to = path_normalised(target);
    auto c_from = c_path(from);
    auto c_to = c_path(to);
    if (!c_from || !c_to)
        return std::unexpected("Failed to rename " + *source + ": " + (c_from ? c_to : c_from).error().text);
    if (from == to) {
        // Renaming to its own name changes nothing, as long as it exists.
        if (const auto st = lstat_path(from); !st)
            return std::unexpected("Failed to rename " + *source + ": " + st.error().text);
        return {};
    }
    if (auto r = rename_no_replace(from, to); !r) {
        if (r.error().code == EEXIST)
            return std::unexpected("Failed to rename " + *source + ": the target " + target + " already exists");
        return std::unexpected("Failed to rename " + *source + ": " + r.error().text);
    }
    return {};
}
