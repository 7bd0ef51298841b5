/*
 * Turns a write command's path into a place inside the workspace root, in two stages. The lexical
 * stage joins the path to the root and compares components; the second walks the same components
 * with descriptors and asks the kernel where each one landed. A path has to pass the first stage
 * before open_confined_target gets it, since the walk drops as many leading components as the root
 * has without comparing them. The resulting ConfinedTarget can then be moved on by entering its
 * folder or following its link, and it changes only once the new place has passed the containment
 * test.
 */
#include "files/workspace_root.hpp"

#include "common/utf8.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/unicode_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

std::optional<std::string> utf8_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    // Copied at once, because a later change to the environment may overwrite the memory that
    // getenv points at.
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

// Both paths are as the kernel spells them, so a prefix test is enough once the next character is
// checked: with the root /home/a/ws, /home/a/ws/x passes and /home/a/ws2 fails at the "2". The
// root "/" stands apart because it already ends in the slash that the last test looks for.
bool lies_within(const std::string& real, const std::string& real_root) {
    if (real == real_root || real_root == "/") return true;
    return real.size() > real_root.size() && real.starts_with(real_root) && real[real_root.size()] == '/';
}

// Where an open descriptor really is, as the kernel names it.
std::optional<std::string> location_of(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string out(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), out.data(), out.size());
    // readlink cuts a long result without saying so. One that fills the whole buffer may be
    // incomplete and counts as unknown, which the callers treat as a refusal or as outside the
    // root.
    if (n <= 0 || static_cast<std::size_t>(n) >= out.size()) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::unexpected<ConfineError> refused(const std::string& root) {
    return std::unexpected(ConfineError{confined_message(root), {}});
}
std::unexpected<ConfineError> failed(FsError cause) { return std::unexpected(ConfineError{std::nullopt, std::move(cause)}); }

// Opens the folder `name` in `folder` (following a link) and proves that it
// lies inside the root.
std::expected<UniqueFd, ConfineError> step_into(int folder, std::string_view name, Missing missing,
                                                const std::string& real_root, const std::string& root) {
    const std::string part(name);
    if (auto p = c_path(part); !p) return failed(p.error());
    // O_PATH needs no read permission on the folder, and O_DIRECTORY turns anything else into
    // ENOTDIR. Links are followed here on purpose; where they led is judged afterwards on the
    // opened descriptor.
    const auto open_it = [&] { return UniqueFd(::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); };
    UniqueFd next = open_it();
    if (!next && errno == ENOENT && missing == Missing::Create) {
        // EEXIST is no failure yet: another process may have made the folder since the first open,
        // so the second open decides.
        if (::mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) return failed(FsError::os(errno));
        next = open_it();
        if (!next && errno == ENOENT) errno = EEXIST;  // a link to nothing is in the way
    }
    if (!next) {
        // Making a folder where something else is fails as mkdir would.
        const int err = errno == ENOTDIR && missing == Missing::Create ? EEXIST : errno;
        return failed(FsError::os(err));
    }
    const auto where = location_of(next.get());
    if (!where || !lies_within(*where, real_root)) return refused(root);
    return next;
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
        // The view points into `configured`, which ends with this block, so the text is copied
        // out.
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

// Any ".." is refused before the comparison, because /ws/../etc does begin with the components of
// /ws. Comparing whole components also keeps /ws2/x from passing for a path under /ws.
std::expected<void, std::string> check_components(const std::string& candidate, const std::string& root) {
    const auto parts = path_components(candidate);
    if (std::ranges::find(parts, std::string_view("..")) != parts.end())
        return std::unexpected("Path traversal ('..') is not allowed in local mode");
    const auto root_parts = path_components(root);
    // The size test has to come first: this form of std::equal reads as many parts as the root
    // has, whether or not they exist.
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

std::expected<ConfinedTarget, ConfineError> open_confined_target(const std::string& resolved, Missing missing) {
    const auto root = workspace_root();
    if (!root) return std::unexpected(ConfineError{root.error(), {}});
    // The root is not created here, so a missing one fails with the open's own error. It may
    // itself be a link; all later tests use its real location, not the configured spelling.
    UniqueFd folder(::open(root->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return failed(FsError::os(errno));
    auto real_root = location_of(folder.get());
    if (!real_root) return refused(*root);

    // The lexical test has shown that the path begins with the root's components.
    const auto parts = path_components(resolved);
    // With the root /ws and the path /ws/a/./b, `below` becomes a, b. The loop steps into a, while
    // b is left as the name without being opened, so it need not exist yet.
    const std::size_t skip = path_components(*root).size();
    std::vector<std::string_view> below;
    for (std::size_t i = skip; i < parts.size(); ++i)
        if (parts[i] != ".") below.push_back(parts[i]);
    ConfinedTarget target{std::move(folder), "", *root, std::move(*real_root)};
    if (below.empty()) return target;
    for (std::size_t i = 0; i + 1 < below.size(); ++i) {
        auto next = step_into(target.folder.get(), below[i], missing, target.real_root, target.root);
        if (!next) return std::unexpected(std::move(next.error()));
        target.folder = std::move(*next);
    }
    target.name = std::string(below.back());
    return target;
}

std::expected<void, ConfineError> enter_confined_folder(ConfinedTarget& target, Missing missing) {
    // An empty name means the target is already its own folder, so a repeated call changes
    // nothing.
    if (target.name.empty()) return {};
    auto next = step_into(target.folder.get(), target.name, missing, target.real_root, target.root);
    if (!next) return std::unexpected(std::move(next.error()));
    target.folder = std::move(*next);
    target.name.clear();
    return {};
}

std::expected<void, ConfineError> follow_confined_link(ConfinedTarget& target) {
    // A name that is empty or not usable as a C string, one that cannot be examined and one that
    // is no link all count as nothing to follow: success, with the target unchanged.
    if (auto p = c_path(target.name); !p || target.name.empty()) return {};
    struct stat st {};
    if (::fstatat(target.folder.get(), target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return {};
    UniqueFd linked(::openat(target.folder.get(), target.name.c_str(), O_PATH | O_CLOEXEC));
    if (!linked) {
        if (errno == ENOENT) return {};
        return failed(FsError::os(errno));
    }
    const auto where = location_of(linked.get());
    if (!where || !lies_within(*where, target.real_root)) return refused(target.root);
    // The folder is opened by the path the kernel gave, so its location is tested again. A link to
    // the root itself is refused by that test, since the root's parent lies outside.
    const auto parent = path_parent(*where);
    if (!parent) return failed(FsError::os(EISDIR));  // the link names "/"
    UniqueFd folder(::open(std::string(*parent).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return failed(FsError::os(errno));
    const auto folder_at = location_of(folder.get());
    if (!folder_at || !lies_within(*folder_at, target.real_root)) return refused(target.root);
    target.folder = std::move(folder);
    // For /ws/a/f the parent /ws/a has 5 characters, and one more for the slash makes the name
    // start at 6: "f". For /f the parent "/" already ends in the slash, so the name starts at 1.
    target.name = where->substr(parent->size() + (parent->ends_with('/') ? 0 : 1));
    return {};
}

// Compares spelling only: a link inside the root that leads back to it is not recognised here.
bool is_workspace_root(const std::string& resolved, const std::string& root) {
    return path_components(resolved) == path_components(root);
}

std::expected<std::string, std::string> native_get_workspace_root() {
    auto root = workspace_root();
    if (!root) return root;
    if (auto r = create_root(*root); !r) return std::unexpected(r.error());
    return root;
}
