#pragma once
// Paths taken apart by their text alone: the file system is never consulted
// and no link is resolved. Separators repeat freely, a trailing one means
// nothing, and "." counts only at the very start of a relative path.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "/" for the leading slash of an absolute path, "." for a leading "./" of a
// relative one, then every other component as written ("..", names).
std::vector<std::string_view> path_components(std::string_view path);

// The path without its last component, as a prefix of the original text;
// none for "" and "/" (and any path made of slashes only).
std::optional<std::string_view> path_parent(std::string_view path);

// `tail` below `base`; an absolute tail replaces the base, an empty base
// gives the tail, and an empty tail gives the base with a separator.
std::string path_join(std::string_view base, std::string_view tail);

// The components written back with single separators and no trailing one:
// the path that a system call should act on, so that a trailing "/" never
// makes the kernel follow a link in the last component.
std::string path_normalised(std::string_view path);

// True when the text ends in a separator or "/." (so it can only name a
// directory).
bool path_names_directory(std::string_view path);
