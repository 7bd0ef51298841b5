#include "files/workspace_root.hpp"

#include "common/utf8.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/unicode_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

std::optional<std::string> utf8_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::string confined_message(const std::string& root) {
    return "Local-mode writes are confined to the workspace root: " + root;
}

std::expected<void, std::string> create_root(const std::string& root) {
    if (auto r = create_dir_all(root); !r)
        return std::unexpected("Failed to create workspace root " + root + ": " + r.error().text);
    return {};
}

bool lies_within(const std::string& real, const std::string& real_root) {
    if (real == real_root || real_root == "/") return true;
    return real.size() > real_root.size() && real.starts_with(real_root) && real[real_root.size()] == '/';
}

// Resolves the deepest part of `path` that exists, links included.
std::optional<std::string> deepest_existing_real(std::string path) {
    for (;;) {
        if (auto real = real_path(path.empty() ? std::string(".") : path)) return *real;
        if (path.empty()) return std::nullopt;
        const auto parent = path_parent(path);
        if (!parent) return std::nullopt;
        path = std::string(*parent);
    }
}

}  // namespace

std::expected<std::string, std::string> resolve_home_dir() {
    if (auto home = utf8_env("HOME")) return *home;
    if (auto profile = utf8_env("USERPROFILE")) return *profile;
    return std::unexpected("Neither HOME nor USERPROFILE is set");
}

std::expected<std::string, std::string> workspace_root() {
    if (auto configured = utf8_env("OW_WORKSPACE_ROOT")) {
        const std::string_view trimmed = trim_white_space(*configured);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return resolve_home_dir();
}

namespace {

// The root as write commands use it: never empty, and created if missing.
std::expected<std::string, std::string> root_for_writes() {
    auto root = workspace_root();
    if (!root) return root;
    // An empty root has no components, so the component test would let every
    // path through.
    if (root->empty()) return std::unexpected("Local-mode writes are refused: the workspace root is empty");
    if (auto r = create_root(*root); !r) return std::unexpected(r.error());
    return root;
}

std::expected<void, std::string> check_components(const std::string& candidate, const std::string& root) {
    const auto parts = path_components(candidate);
    if (std::ranges::find(parts, std::string_view("..")) != parts.end())
        return std::unexpected("Path traversal ('..') is not allowed in local mode");
    const auto root_parts = path_components(root);
    if (parts.size() < root_parts.size() || !std::equal(root_parts.begin(), root_parts.end(), parts.begin()))
        return std::unexpected(confined_message(root));
    return {};
}

}  // namespace

std::expected<std::string, std::string> resolve_workspace_path(const std::string& path) {
    const auto root = root_for_writes();
    if (!root) return root;
    std::string candidate = path_join(*root, path);
    if (auto r = check_components(candidate, *root); !r) return std::unexpected(r.error());
    return candidate;
}

std::expected<void, std::string> confine_resolved_path(const std::string& candidate) {
    const auto root = root_for_writes();
    if (!root) return std::unexpected(root.error());
    return check_components(candidate, *root);
}

std::expected<void, std::string> confine_through_links(const std::string& resolved, LastLink last) {
    const auto root = workspace_root();
    if (!root) return std::unexpected(root.error());
    const auto real_root = real_path(*root);
    if (!real_root) return std::unexpected(confined_message(*root));

    std::string start = path_normalised(resolved);
    if (last == LastLink::NotFollowed) {
        if (const auto parent = path_parent(start)) start = std::string(*parent);
    }
    const auto real = deepest_existing_real(start);
    if (!real || !lies_within(*real, *real_root)) return std::unexpected(confined_message(*root));
    return {};
}

std::expected<std::string, std::string> resolve_workspace_target(const std::string& path, LastLink last) {
    auto resolved = resolve_workspace_path(path);
    if (!resolved) return resolved;
    if (auto r = confine_through_links(*resolved, last); !r) return std::unexpected(r.error());
    return resolved;
}

bool is_workspace_root(const std::string& resolved, const std::string& root) {
    return path_components(resolved) == path_components(root);
}

std::expected<std::string, std::string> native_get_workspace_root() {
    auto root = workspace_root();
    if (!root) return root;
    if (auto r = create_root(*root); !r) return std::unexpected(r.error());
    return root;
}
