#pragma once
// Where the home directory and the workspace root come from, and how a write
// command's path is held inside the root.
#include "files/file_system.hpp"

#include <expected>
#include <optional>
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

// Where a write command acts, with the folder that holds it held open. That
// folder was reached from the root one component at a time, each step
// relative to the descriptor of the last and proven, on the new descriptor
// itself, to lie inside the root's real location: a name swapped for a link
// to the outside while the command runs cannot carry it there, because
// nothing is looked up by a path again.
struct ConfinedTarget {
    UniqueFd folder;        // opened with O_PATH
    std::string name;       // the last component; "" when the path is the root itself
    std::string root;       // the root as configured, for messages
    std::string real_root;  // where the root really lies
};

// Why a target could not be opened: the confinement message, or the cause of
// the step that failed (the command puts its own prefix before it).
struct ConfineError {
    std::optional<std::string> refused;
    FsError cause;
};

// Folders on the way that do not exist: a failure, or made (0777 before the
// file-creation mask).
enum class Missing { Fail, Create };

// Opens the folder of a path that resolve_workspace_path accepted. Links
// inside the root are followed as long as each step stays inside it.
std::expected<ConfinedTarget, ConfineError> open_confined_target(const std::string& resolved, Missing missing);

// Steps from the target's folder into the target itself, which must be (or,
// with Missing::Create, become) a folder inside the root; it is then the
// target's folder, and the name is "".
std::expected<void, ConfineError> enter_confined_folder(ConfinedTarget& target, Missing missing);

// When the target's name is a link to a file, makes the target that file (in
// its own folder), which must lie inside the root. A link to nothing stays:
// a write replaces it.
std::expected<void, ConfineError> follow_confined_link(ConfinedTarget& target);

// True when a resolved path names the root itself ("", ".", the root with or
// without a trailing "/" or "/.").
bool is_workspace_root(const std::string& resolved, const std::string& root);

std::expected<std::string, std::string> native_get_workspace_root();
