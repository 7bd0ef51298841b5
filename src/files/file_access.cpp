/*
 * Reads and changes files, and turns failures into one message for the caller. Reads take the path
 * as given, with no tie to the workspace root. Changes follow one sequence: resolve the path, open
 * its folder as a confined target, then act on a name relative to that folder's descriptor, so
 * later steps do not walk the path again. The target owns the descriptor and must outlive the
 * calls that use it.
 */
#include "files/file_access.hpp"

#include "common/utf8.hpp"
#include "files/atomic_write.hpp"
#include "files/file_system.hpp"
#include "files/lexical_path.hpp"
#include "files/unicode_text.hpp"
#include "files/workspace_root.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// The command's message for a target that could not be opened.
std::string confine_failure(const ConfineError& e, std::string_view prefix, std::string_view path) {
    // A refusal is already a complete message and is passed on as it is; other causes get the
    // prefix and the path.
    if (e.refused) return *e.refused;
    return std::string(prefix) + std::string(path) + ": " + e.cause.text;
}

// Shared by the text and binary writes. Missing parent folders are created first, so a write that
// fails later can leave them behind.
std::expected<void, std::string> write_confined(const std::string& path, std::string_view bytes) {
    auto resolved = resolve_workspace_path(path);
    if (!resolved) return std::unexpected(resolved.error());
    const std::string parent(path_parent(*resolved).value_or(""));
    auto target = open_confined_target(*resolved, Missing::Create);
    if (!target) return std::unexpected(confine_failure(target.error(), "Failed to create parent dir ", parent));
    // Opening "x/" for writing fails the same way.
    if (target->name.empty() || path_names_directory(*resolved))
        return std::unexpected("Failed to write " + *resolved + ": " + FsError::os(EISDIR).text);
    // The write below takes folder and name from target only after this call, so a link is dealt
    // with before contents are replaced.
    if (auto r = follow_confined_link(*target); !r)
        return std::unexpected(confine_failure(r.error(), "Failed to write ", *resolved));
    if (auto r = replace_file_contents_at(target->folder.get(), target->name, bytes, FileMode::KeepOrDefault); !r)
        return std::unexpected("Failed to write " + *resolved + ": " + r.error().text);
    return {};
}

// Refuses ".." anywhere, so "a..b" is turned down along with "../x"; ".env" passes.
bool is_bare_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Renames within one folder without ever replacing what is at the target.
FsResult<void> rename_no_replace(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // EINVAL and ENOSYS are taken to mean that the flag or the call is unsupported; any other
    // error, EEXIST included, is final and goes to the caller.
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(FsError::os(errno));
    // The file system cannot rename exclusively: check, then rename.
    struct stat st {};
    // Links are not followed, so even a dangling link counts as an existing target.
    if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::unexpected(FsError::os(EEXIST));
    if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0) return std::unexpected(FsError::os(errno));
    return {};
}

}  // namespace

std::expected<std::string, std::string> native_read_text_file(const std::string& path) {
    auto text = read_file_text(path);
    if (!text) return std::unexpected("Failed to read file " + path + ": " + text.error().text);
    return std::move(*text);
}

// To read a whole file, start at offset 0 and pass each returned `next` as the following offset
// until it reaches `size`. An offset inside a character fails, as the piece then begins with a
// continuation byte.
std::expected<NativeTextFilePart, std::string> native_read_text_file_part(const std::string& path,
                                                                          std::uint64_t offset,
                                                                          std::uint64_t length) {
    const auto failure = [&](const std::string& cause) { return std::unexpected("Failed to read file " + path + ": " + cause); };
    // Four bytes hold any character, so every piece but the last moves on.
    auto part = read_file_part(path, offset, std::clamp<std::uint64_t>(length, 4, MAX_TEXT_PART_BYTES));
    if (!part) return failure(part.error().text);
    std::string_view bytes = part->bytes;
    const bool at_end = offset + bytes.size() >= part->size;
    // Take a five-byte file of "abc" and one two-byte character: a read of four ends inside that
    // character, so three bytes are kept and `next` is 3; the second read takes the remaining two.
    // The last piece is not trimmed, so a file that ends in half a character fails the check below
    // instead of returning the same `next` forever.
    if (!at_end) bytes = bytes.substr(0, utf8_complete_prefix(bytes));
    if (!is_valid_utf8(bytes)) return failure("stream did not contain valid UTF-8");
    NativeTextFilePart out;
    // An offset at or past the end yields empty text and `next` equal to the offset.
    out.next = offset + bytes.size();
    out.size = part->size;
    out.text.assign(bytes);
    return out;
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
    auto resolved = resolve_workspace_path(path);
    if (!resolved) return std::unexpected(resolved.error());
    const auto failure = [&](const ConfineError& e) {
        return std::unexpected(confine_failure(e, "Failed to create directory ", *resolved));
    };
    auto target = open_confined_target(*resolved, Missing::Create);
    if (!target) return failure(target.error());
    if (auto r = enter_confined_folder(*target, Missing::Create); !r) return failure(r.error());
    return {};
}

std::expected<void, std::string> native_delete_path(const std::string& path) {
    auto resolved = resolve_workspace_path(path);
    if (!resolved) return std::unexpected(resolved.error());
    // Checked before anything is opened, because the recursive removal below would empty the root.
    if (const auto root = workspace_root(); root && is_workspace_root(*resolved, *root))
        return std::unexpected("Cannot delete the workspace root");
    auto target = open_confined_target(*resolved, Missing::Fail);
    if (!target) return std::unexpected(confine_failure(target.error(), "Failed to stat ", *resolved));
    // The last component is the entry itself, never what a link names.
    const int folder = target->folder.get();
    const std::string& name = target->name;
    if (auto p = c_path(name); !p) return std::unexpected("Failed to stat " + *resolved + ": " + p.error().text);
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected("Failed to stat " + *resolved + ": " + FsError::os(errno).text);
    // A link to a folder is not S_ISDIR here, so it takes the unlink branch and the folder it
    // names keeps its contents.
    if (S_ISDIR(st.st_mode)) {
        if (auto r = remove_tree_at(folder, name); !r)
            return std::unexpected("Failed to delete directory " + *resolved + ": " + r.error().text);
        return {};
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0)
        return std::unexpected("Failed to delete file " + *resolved + ": " + FsError::os(errno).text);
    return {};
}

std::expected<void, std::string> native_rename_path(const std::string& path, const std::string& newName) {
    const std::string_view name = trim_white_space(newName);
    // Without separators the new name stays in the source's folder, which is why one descriptor
    // serves both names.
    if (!is_bare_name(name)) return std::unexpected("Rename target must be a non-empty bare name");
    auto source = resolve_workspace_path(path);
    if (!source) return std::unexpected(source.error());
    const auto parent = path_parent(*source);
    if (!parent) return std::unexpected("Cannot rename the workspace root");
    const std::string target_path = path_join(*parent, name);
    if (auto r = confine_resolved_path(target_path); !r) return std::unexpected(r.error());

    const auto failed = [&](const std::string& cause) { return std::unexpected("Failed to rename " + *source + ": " + cause); };
    // Both live in the same folder, opened once for both.
    auto target = open_confined_target(*source, Missing::Fail);
    if (!target) return std::unexpected(confine_failure(target.error(), "Failed to rename ", *source));
    const int folder = target->folder.get();
    const std::string& from = target->name;
    // A separate copy, because `name` is a view into newName and the system calls need text that
    // ends in a NUL.
    const std::string to(name);
    if (auto p = c_path(from); !p) return failed(p.error().text);
    if (auto p = c_path(to); !p) return failed(p.error().text);
    // An exclusive rename would find the source itself at the target and report it as existing.
    if (from == to) {
        // Renaming to its own name changes nothing, as long as it exists.
        struct stat st {};
        if (::fstatat(folder, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return failed(FsError::os(errno).text);
        return {};
    }
    if (auto r = rename_no_replace(folder, from, to); !r) {
        if (r.error().code == EEXIST) return failed("the target " + target_path + " already exists");
        return failed(r.error().text);
    }
    return {};
}
