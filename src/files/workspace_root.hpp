#pragma once
// Where the home directory and the workspace root come from, and how a write
// command's path is held inside the root.
#include <expected>
#include <string>

// HOME (even when empty), else USERPROFILE; a value that is not UTF-8 counts
// as unset. Read afresh on every call.
std::expected<std::string, std::string> resolve_home_dir();

// OW_WORKSPACE_ROOT trimmed when it is not blank, else the home directory.
std::expected<std::string, std::string> workspace_root();

// Maps a write command's path argument into the root (creating the root
// first) by a test on path components alone, or refuses it. The result is
// the candidate path as built, not normalised.
std::expected<std::string, std::string> resolve_workspace_path(const std::string& path);

// The same test for a path that is already built (the target of a rename,
// beside its source): joining it to the root a second time would move a
// relative root's path down into the root again.
std::expected<void, std::string> confine_resolved_path(const std::string& candidate);

// Whether the last component of a resolved path is looked through when
// checking where the path really leads: a write lands in what a link names,
// while a delete or rename acts on the link itself.
enum class LastLink { Followed, NotFollowed };

// Refuses a resolved path that leaves the root through a symbolic link: the
// deepest existing ancestor of the path (with links resolved) must lie inside
// the root's real location.
std::expected<void, std::string> confine_through_links(const std::string& resolved, LastLink last);

// resolve_workspace_path followed by confine_through_links.
std::expected<std::string, std::string> resolve_workspace_target(const std::string& path, LastLink last);

// True when a resolved path names the root itself ("", ".", the root with or
// without a trailing "/" or "/.").
bool is_workspace_root(const std::string& resolved, const std::string& root);

std::expected<std::string, std::string> native_get_workspace_root();
